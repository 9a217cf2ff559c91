// The application object: command-line parsing, the message pump on Qt's event loop and idle time.
#include "AfxApp.h"
#include "NativePaths.h"
#include "RecentFileList.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>

#include "Menus.h"
#include "NumberLocale.h"
#include "Resources.h"

namespace {
// The application pointer is set by each CWinApp constructor. The destructor clears it only if it
// still points to that object.
CWinApp* g_app = nullptr;
// Called by OnIdle on the first step of each idle period.
AfxIdleUpdateHandler g_idleUpdate = nullptr;

bool EqualsNoCase(const wchar_t* a, const wchar_t* b) { return CString(a).CompareNoCase(b) == 0; }
constexpr UINT kSystemTimer = 0x0118;
}  // namespace

// Input that Qt hands to widgets directly is activity too.
class CWinAppInputFilter : public QObject {
 public:
  // An application-wide Qt event filter. Any mouse, key or wheel event resets the idle count. It
  // never consumes the event, because the base eventFilter returns false.
  explicit CWinAppInputFilter(CWinApp* app) : m_app(app) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Wheel:
        m_app->NoteActivity();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  CWinApp* m_app;
};

struct CWinAppPump {
  // Installed as the thread's message pump in Run. Thread messages without a window, other than
  // WM_QUIT and timer messages carrying a procedure in lParam, only reach PreTranslateMessage, and
  // its answer says whether they were taken. An exception there counts as taken. Everything else
  // goes through DispatchFromQueue.
  static bool Pump(MSG& msg) {
    if (!g_app) return false;
    // Thread messages without a timer procedure go on to the thread's own handler unless the
    // application takes them.
    if (!msg.hwnd && msg.message != WM_QUIT && !(msg.message == WM_TIMER && msg.lParam)) {
      try {
        return g_app->PreTranslateMessage(&msg) != FALSE;
      } catch (...) {
        return true;
      }
    }
    g_app->DispatchFromQueue(msg);
    return true;
  }
};

// ---- CCommandLineInfo ----

void CCommandLineInfo::ParseParam(const wchar_t* param, BOOL isSwitch, BOOL isLast) {
  // The switch or value is handled first, then ParseLast finishes once the final parameter has
  // been seen.
  if (isSwitch) ParseParamFlag(param);
  else ParseParamNotFlag(param);
  ParseLast(isLast);
}

void CCommandLineInfo::ParseParam(const char* param, BOOL isSwitch, BOOL isLast) {
  const CString wide(param);
  ParseParam(wide.GetString(), isSwitch, isLast);
}

void CCommandLineInfo::ParseParamFlag(const wchar_t* param) {
  // Shell verbs are case-sensitive, the registration and automation switches are not.
  const CString p(param);
  // pt, p and dde compare case-sensitively; the other switches use EqualsNoCase.
  if (p == L"pt") {
    m_nShellCommand = FilePrintTo;
  } else if (p == L"p") {
    m_nShellCommand = FilePrint;
  } else if (EqualsNoCase(param, L"Register") || EqualsNoCase(param, L"Regserver")) {
    m_nShellCommand = AppRegister;
  } else if (EqualsNoCase(param, L"Unregister") || EqualsNoCase(param, L"Unregserver")) {
    m_nShellCommand = AppUnregister;
  } else if (p == L"dde") {
    m_nShellCommand = FileDDE;
  } else if (EqualsNoCase(param, L"Embedding")) {
    m_bRunEmbedded = TRUE;
    m_bShowSplash = FALSE;
  } else if (EqualsNoCase(param, L"Automation")) {
    m_bRunAutomated = TRUE;
    m_bShowSplash = FALSE;
  }
}

void CCommandLineInfo::ParseParamNotFlag(const wchar_t* param) {
  // The first plain argument is the file name. With print-to, the next three fill printer, driver
  // and port in that order; any further arguments are dropped.
  if (m_strFileName.IsEmpty()) m_strFileName = param;
  else if (m_nShellCommand == FilePrintTo && m_strPrinterName.IsEmpty()) m_strPrinterName = param;
  else if (m_nShellCommand == FilePrintTo && m_strDriverName.IsEmpty()) m_strDriverName = param;
  else if (m_nShellCommand == FilePrintTo && m_strPortName.IsEmpty()) m_strPortName = param;
}

void CCommandLineInfo::ParseLast(BOOL isLast) {
  if (!isLast) return;
  // A file name given without a shell verb turns FileNew into FileOpen. The splash flag is
  // recomputed here, overriding any earlier value.
  if (m_nShellCommand == FileNew && !m_strFileName.IsEmpty()) m_nShellCommand = FileOpen;
  m_bShowSplash = !m_bRunEmbedded && !m_bRunAutomated;
}

// ---- CWinApp ----

CWinApp::CWinApp(const wchar_t* appName) {
  // The name is copied into m_appName so that m_pszAppName points to storage the object owns.
  if (appName) {
    m_appName = appName;
    m_pszAppName = m_appName.GetString();
  }
  g_app = this;
}

CWinApp::~CWinApp() {
  delete m_pRecentFileList;
  if (g_app == this) g_app = nullptr;
}

// Replaces any earlier list. A maxMru of 0 leaves no list, and AddToRecentFileList then does
// nothing.
void CWinApp::LoadStdProfileSettings(UINT maxMru) {
  delete m_pRecentFileList;
  m_pRecentFileList = nullptr;
  if (maxMru == 0) return;
  m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d", static_cast<int>(maxMru));
  m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(const wchar_t* path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

BOOL CWinApp::InitInstance() { return TRUE; }

// The exit code is WM_QUIT's wParam when that was the last message, otherwise 0.
int CWinApp::ExitInstance() { return static_cast<int>(m_msgCur.message == WM_QUIT ? m_msgCur.wParam : 0); }

void CWinApp::SetRegistryKey(const wchar_t* key) {
  m_registryKey = key ? key : L"";
  m_pszRegistryKey = m_registryKey.GetString();
  // The profile name follows the application name when one was given.
  if (m_pszAppName) m_pszProfileName = m_pszAppName;
}

// argv[0] is kept in m_argv but left out of m_lpCmdLine. The rest are joined with single spaces:
// prog a b gives "a b".
void CWinApp::SetArguments(int argc, char** argv) {
  m_argv.clear();
  m_lpCmdLine.Empty();
  for (int i = 0; i < argc; ++i) {
    m_argv.emplace_back(qlw::TextFromNativeName(argv[i]).c_str());
    if (i == 0) continue;
    if (i > 1) m_lpCmdLine += L' ';
    m_lpCmdLine += m_argv.back();
  }
}

// "-x" is always a switch, and arguments shorter than two characters never are. "/x" is a switch
// only if the text between the slash and any '=' has no further slash and no file of that name
// exists. So "/p" becomes a switch, and "/home/f" stays a file.
bool CWinApp::IsSwitchArgument(const CString& argument) {
  if (argument.GetLength() < 2) return false;
  if (argument[0] == L'-') return true;
  if (argument[0] != L'/') return false;
  int end = argument.Find(L'=');
  if (end < 0) end = argument.GetLength();
  if (argument.Mid(1, end - 1).Find(L'/') >= 0) return false;
  struct stat st;
  return stat(qlw::NativeName(argument.GetString()).c_str(), &st) != 0;
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info) {
  std::vector<std::pair<CString, bool>> params;
  bool switchesEnded = false;
  // All arguments are gathered before parsing so that the final one gets isLast. A switch loses
  // its leading character.
  for (size_t i = 1; i < m_argv.size(); ++i) {
    const CString& argument = m_argv[i];
    // After "--" every argument is a file, whatever it starts with.
    if (!switchesEnded && argument == L"--") {
      switchesEnded = true;
      continue;
    }
    const bool isSwitch = !switchesEnded && IsSwitchArgument(argument);
    params.emplace_back(isSwitch ? argument.Mid(1) : argument, isSwitch);
  }
  for (size_t i = 0; i < params.size(); ++i)
    info.ParseParam(params[i].first.GetString(), params[i].second, i + 1 == params.size());
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& info) {
  // Printing, registering and unregistering return FALSE so that start-up ends. Unlisted verbs
  // such as FileDDE return TRUE.
  switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
      OnFileNew();
      return m_pMainWnd != nullptr;
    case CCommandLineInfo::FileOpen:
      return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FilePrint:
    case CCommandLineInfo::FilePrintTo:
      // Printing belongs to the views; the program ends after it.
      m_nCmdShow = SW_HIDE;
      OpenDocumentFile(info.m_strFileName);
      return FALSE;
    case CCommandLineInfo::AppRegister:
      RegisterShellFileTypes(TRUE);
      return FALSE;
    case CCommandLineInfo::AppUnregister:
      UnregisterShellFileTypes();
      return FALSE;
    default:
      return TRUE;
  }
}

// These base versions do nothing. With them, FileNew succeeds only if m_pMainWnd is already set.
void CWinApp::OnFileNew() {}
CDocument* CWinApp::OpenDocumentFile(const wchar_t*) { return nullptr; }
void CWinApp::RegisterShellFileTypes(BOOL) {}
void CWinApp::UnregisterShellFileTypes() {}

BOOL CWinApp::PumpMessage() {
  // FALSE on WM_QUIT makes DispatchFromQueue leave the event loop.
  if (m_msgCur.message == WM_QUIT) return FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    TranslateMessage(&m_msgCur);
    DispatchMessageW(&m_msgCur);
  }
  return TRUE;
}

BOOL CWinApp::OnIdle(LONG count) {
  // Only the first step of an idle period calls the idle handler. It returns TRUE to ask for one
  // more step, and that step returns FALSE, stopping the timer.
  if (count <= 0) {
    if (g_idleUpdate && m_pMainWnd) g_idleUpdate(m_pMainWnd);
    return TRUE;
  }
  return FALSE;
}

BOOL CWinApp::IsIdleMessage(MSG* msg) {
  // A repaint, the system's own timer or a mouse move that did not move start no idle period.
  if (msg->message == WM_PAINT || msg->message == kSystemTimer) return FALSE;
  if (msg->message == WM_MOUSEMOVE) {
    // A repeated mouse move to the same position is not activity. Every mouse move updates the
    // remembered message and position.
    const bool same = m_lastMouseMessage == WM_MOUSEMOVE && m_lastMouseLParam == msg->lParam;
    m_lastMouseMessage = msg->message;
    m_lastMouseLParam = msg->lParam;
    return same ? FALSE : TRUE;
  }
  return TRUE;
}

BOOL CWinApp::PreTranslateMessage(MSG* msg) { return ProcessMessageFilter(0, msg); }

BOOL CWinApp::ProcessMessageFilter(int, LPMSG) { return FALSE; }

namespace {
// With nobody to ask, the first button answers; a question that may also be cancelled (the save
// question) answers No: it neither writes a file nobody chose nor keeps anything from going.
int FirstButton(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNOCANCEL: return 7;  // IDNO
    case MB_YESNO: return 6;        // IDYES
    default: return 1;              // IDOK
  }
}
}  // namespace

int CWinApp::DoMessageBox(const wchar_t* prompt, UINT type, UINT) {
  // With no dialog, the prompt goes to standard error and FirstButton supplies the answer.
  std::fprintf(stderr, "%s\n", qlw::ToUtf8(prompt ? prompt : L"").c_str());
  return FirstButton(type);
}

BOOL CWinApp::SaveAllModified() { return TRUE; }

int AfxMessageBox(const wchar_t* text, UINT type, UINT helpId) {
  if (CWinApp* app = AfxGetApp()) return app->DoMessageBox(text, type, helpId);
  std::fprintf(stderr, "%s\n", qlw::ToUtf8(text ? text : L"").c_str());
  return FirstButton(type);
}

void CWinApp::NoteActivity() {
  // Resets the step count and restarts the idle timer if it had stopped.
  m_idleCount = 0;
  if (!m_idle) StartIdle();
}

void CWinApp::StartIdle() {
  m_idle = true;
  if (m_idleTimer) static_cast<QTimer*>(m_idleTimer)->start();
}

// An exception in OnIdle ends the idle period as if it had returned FALSE.
void CWinApp::RunIdleStep() {
  bool more = false;
  try {
    more = OnIdle(m_idleCount++) != FALSE;
  } catch (...) {
    more = false;
  }
  if (!more) {
    m_idle = false;
    if (m_idleTimer) static_cast<QTimer*>(m_idleTimer)->stop();
  }
}

void CWinApp::DispatchFromQueue(MSG& msg) {
  // The message is copied into m_msgCur because PumpMessage and ExitInstance read it from there.
  m_msgCur = msg;
  bool goOn;
  try {
    goOn = PumpMessage() != FALSE;
  } catch (...) {
    goOn = false;  // an exception the application did not handle ends the loop
  }
  if (!goOn) {
    if (m_loop) static_cast<QEventLoop*>(m_loop)->exit(0);
    return;
  }
  // Only messages that count as activity restart idle processing.
  if (IsIdleMessage(&m_msgCur)) NoteActivity();
}

int CWinApp::Run() {
  // Without a Qt application the loop is skipped and ExitInstance answers at once.
  if (QCoreApplication::instance()) {
    qlw::AttachQueueToQtEventLoop();
    const qlw::MessagePump previous = qlw::SetThreadMessagePump(&CWinAppPump::Pump);
    QEventLoop loop;
    QTimer idleTimer;
    // An interval of 0 makes the timer fire once the loop has no other events, so idle steps run
    // between messages.
    idleTimer.setInterval(0);  // fires once the event loop has nothing else to do
    QObject::connect(&idleTimer, &QTimer::timeout, [this] { RunIdleStep(); });
    CWinAppInputFilter filter(this);
    QCoreApplication::instance()->installEventFilter(&filter);
    m_loop = &loop;
    m_idleTimer = &idleTimer;
    m_inputFilter = &filter;
    m_idleCount = 0;
    StartIdle();
    loop.exec();
    QCoreApplication::instance()->removeEventFilter(&filter);
    // These pointers refer to locals of this block, so they are cleared before the block ends. The
    // previous pump is then put back.
    m_loop = m_idleTimer = m_inputFilter = nullptr;
    qlw::SetThreadMessagePump(previous);
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

const wchar_t* AfxGetAppName() { return g_app ? g_app->m_pszAppName : nullptr; }

void AfxSetIdleUpdateHandler(AfxIdleUpdateHandler handler) { g_idleUpdate = handler; }

int AfxWinMain(int argc, char** argv) {
  // QApplication keeps a reference to argc, so it is held in a static that outlives the
  // application object.
  static int s_argc;
  s_argc = argc;
  QApplication* owned = nullptr;
  // Only a QApplication created here is deleted here.
  if (!QCoreApplication::instance()) owned = new QApplication(s_argc, argv);
  qlw::ResetNumericLocale();
  qlw::DeferMenuBarOverflowIcon();
  int result = -1;
  if (CWinApp* app = AfxGetApp()) {
    app->SetArguments(argc, argv);
    // When InitInstance fails, ExitInstance supplies the result. Without an application object the
    // result stays -1.
    result = app->InitInstance() ? app->Run() : app->ExitInstance();
  }
  delete owned;
  return result;
}
