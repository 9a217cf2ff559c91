// The alert's window: buttons, default, hidden parts and the "Don't show this again" choice.
#include "LXAlertDialog.h"
#include "AfxApp.h"
#include "Frame.h"
#include "LXMessage.h"
#include "WidgetApp.h"

#include "WndQt.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {
// Called before any widget or dialog is made, so the shared widget application exists; ShownAlerts
// calls it itself, so tests that only use ShownAlerts need not.
void EnsureApp() { qlwtest::EnsureWidgetApp("test_windows"); }

// Looks up the control with this id in the dialog's window and returns its Qt widget; callers
// dereference the result unchecked, so a control the dialog lacks ends the test with a crash
// rather than a failed expectation.
QWidget* Item(CDialog* d, int id) { return qlw::WidgetOf(::GetDlgItem(d->m_hWnd, id)); }

// Shows alerts as a person would see them, for the scope.
class ShownAlerts {
 public:
  // Each test that wants to see the dialog holds one of these; while it lives, every DoModal shows
  // a real CLXAlertDialog and hands it to `answer`, which must end it by clicking a button or
  // calling EndDialog so DoModal can return.
  explicit ShownAlerts(std::function<void(CLXAlertDialog*)> answer) {
    EnsureApp();
    // The value is copied into m_quiet before unsetenv, because the pointer getenv returns need
    // not stay valid once the variable is removed.
    const char* quiet = std::getenv("QLW_QUIET");
    if (quiet) m_quiet = quiet;
    // With QLW_QUIET set, DoModal prints one line and answers without a window (see
    // QuietModeAnswersOKOnOneLine), so it is removed for the scope.
    unsetenv("QLW_QUIET");
    // The current presenter is kept so the destructor can put it back; nullptr plus Install makes
    // the alert use the dialog class.
    m_saved = CLXAlert::SetPresenter(nullptr);
    CLXAlertDialog::Install();
    qlw::SetModalAnswer([answer](CDialog* d) { answer(static_cast<CLXAlertDialog*>(d)); });
  }
  // Undoes the constructor in reverse: the answer hook goes first, so no dialog shown after this
  // point reaches a lambda whose captures are gone.
  ~ShownAlerts() {
    qlw::SetModalAnswer(nullptr);
    CLXAlert::SetPresenter(m_saved);
    if (!m_quiet.empty()) setenv("QLW_QUIET", m_quiet.c_str(), 1);
  }

 private:
  // QLW_QUIET's value when the scope began; empty means it is not restored.
  std::string m_quiet;
  CLXAlert::Presenter m_saved = nullptr;
};

// The parts fill the alert's texts in order, as the tests use them: title, message, explanation,
// first caption, second caption, default caption; entries not given stay empty. Every alert gets
// the same code string, and a null flag means no check box.
CLXAlert Make(UINT kind, std::initializer_list<const wchar_t*> parts, bool* flag = nullptr) {
  CLXAlert alert;
  CString texts[CLXAlert::kPartCount];
  int i = 0;
  for (const wchar_t* p : parts) texts[i++] = p;
  alert.SetMessage(kind, texts, L"0005:0001:0042");
  alert.SetDontShowAgain(flag);
  return alert;
}
}  // namespace

// Worked through the rows: the first names "Continue" as its sixth part, so OK is default; the
// second has no sixth part and Cancel is default; information and error alerts give no captions,
// show "OK" and hide Cancel, whose text is still "Cancel".
TEST(AlertDialog, ButtonsAndDefaultFollowTheKindAndCaptions) {
  const struct {
    UINT kind;
    std::initializer_list<const wchar_t*> parts;
    bool cancelShown;
    UINT defaultId;
    QString first, second;
  } cases[] = {
      {CLXAlert::kQuestion, {L"Many Files", L"Open 40 files?", L"It may take a while.", L"Continue", L"Cancel", L"Continue"},
       true, IDOK, "Continue", "Cancel"},
      {CLXAlert::kQuestion, {L"Many Files", L"Open 40 files?", L"It may take a while.", L"Continue", L"Stop"},
       true, IDCANCEL, "Continue", "Stop"},
      {CLXAlert::kInformation, {L"Note", L"Saved.", L""}, false, IDOK, "OK", "Cancel"},
      {CLXAlert::kError, {L"Error", L"Failed.", L"Because."}, false, IDOK, "OK", "Cancel"},
  };
  // A fresh ShownAlerts for each row, so the callback sees this row's `c` and the hooks are reset
  // between rows.
  for (const auto& c : cases) {
    bool seen = false;
    ShownAlerts shown([&](CLXAlertDialog* d) {
      seen = true;
      EXPECT_EQ(Item(d, IDCANCEL)->isVisible(), c.cancelShown);
      EXPECT_EQ(d->GetDefaultButton(), c.defaultId);
      EXPECT_TRUE(qobject_cast<QPushButton*>(Item(d, c.defaultId))->isDefault());
      EXPECT_EQ(qobject_cast<QPushButton*>(Item(d, IDOK))->text(), c.first);
      EXPECT_EQ(qobject_cast<QPushButton*>(Item(d, IDCANCEL))->text(), c.second);
      EXPECT_FALSE(Item(d, CLXAlertDialog::kIdDontShow)->isVisible()) << "no flag, no check box";
      EXPECT_FALSE(Item(d, IDNO)->isVisible()) << "no third choice";
      // The explanation label shows only when the third part is not empty; the information row
      // passes L"" and expects it hidden.
      EXPECT_EQ(Item(d, CLXAlertDialog::kIdExplanation)->isVisible(), std::wstring(c.parts.begin()[2]) != L"");
      EXPECT_TRUE(Item(d, CLXAlertDialog::kIdMessage)->font().bold());
      EXPECT_EQ(qobject_cast<QLabel*>(Item(d, CLXAlertDialog::kIdCode))->text(), "0005:0001:0042");
      // The window title is the first part: its length is compared, so "Many Files" must give 10.
      EXPECT_EQ(::GetWindowTextLengthW(d->m_hWnd), static_cast<int>(wcslen(c.parts.begin()[0])));
      // Clicking the default button is what makes DoModal return defaultId below.
      QTest::mouseClick(Item(d, c.defaultId), Qt::LeftButton);
    });
    CLXAlert alert = Make(c.kind, c.parts);
    EXPECT_EQ(alert.DoModal(), c.defaultId);
    // Guards against DoModal returning the expected id without ever showing the dialog.
    EXPECT_TRUE(seen);
  }
}

TEST(AlertDialog, DontShowAgainIsKeptOnlyThroughOK) {
  bool flag = false;
  int shownCount = 0;
  {
    ShownAlerts shown([&](CLXAlertDialog* d) {
      ++shownCount;
      EXPECT_TRUE(Item(d, CLXAlertDialog::kIdDontShow)->isVisible());
      // The check box is clicked at (4, 6) in its own coordinates rather than at its centre, which
      // QTest uses when no point is given.
      QTest::mouseClick(Item(d, CLXAlertDialog::kIdDontShow), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
      QTest::mouseClick(Item(d, IDCANCEL), Qt::LeftButton);
    });
    CLXAlert cancelled = Make(CLXAlert::kQuestion, {L"Q", L"Go on?", L"", L"Yes", L"No"}, &flag);
    EXPECT_EQ(cancelled.DoModal(), static_cast<UINT>(IDCANCEL));
    // The box was ticked, but leaving through Cancel must leave `flag` false.
    EXPECT_FALSE(flag) << "Cancel leaves the choice as it was";
  }
  {
    ShownAlerts shown([&](CLXAlertDialog* d) {
      ++shownCount;
      QTest::mouseClick(Item(d, CLXAlertDialog::kIdDontShow), Qt::LeftButton, Qt::NoModifier, QPoint(4, 6));
      QTest::mouseClick(Item(d, IDOK), Qt::LeftButton);
    });
    CLXAlert accepted = Make(CLXAlert::kQuestion, {L"Q", L"Go on?", L"", L"Yes", L"No"}, &flag);
    EXPECT_EQ(accepted.DoModal(), static_cast<UINT>(IDOK));
    EXPECT_TRUE(flag);
    // Once chosen, the alert answers its first button without showing.
    CLXAlert suppressed = Make(CLXAlert::kQuestion, {L"Q", L"Go on?", L"", L"Yes", L"No"}, &flag);
    EXPECT_EQ(suppressed.DoModal(), static_cast<UINT>(IDOK));
  }
  // Only the first two alerts reach the callback; the suppressed one returns without a window.
  EXPECT_EQ(shownCount, 2);
}

// Save, Don't Save and Cancel: each button answers its own, Escape cancels, Enter saves.
TEST(AlertDialog, AQuestionWithAThirdChoice) {
  // Each row names the action, the lambda that performs it on the shown dialog and the id DoModal
  // must return.
  const struct {
    const char* what;
    std::function<void(CLXAlertDialog*)> act;
    UINT answer;
  } cases[] = {
      {"Save", [](CLXAlertDialog* d) { QTest::mouseClick(Item(d, IDOK), Qt::LeftButton); }, IDOK},
      {"Don't Save", [](CLXAlertDialog* d) { QTest::mouseClick(Item(d, IDNO), Qt::LeftButton); }, IDNO},
      {"Cancel", [](CLXAlertDialog* d) { QTest::mouseClick(Item(d, IDCANCEL), Qt::LeftButton); }, IDCANCEL},
      {"Escape", [](CLXAlertDialog* d) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : qlw::WidgetOf(d->m_hWnd), Qt::Key_Escape); }, IDCANCEL},
      {"Enter", [](CLXAlertDialog* d) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : qlw::WidgetOf(d->m_hWnd), Qt::Key_Return); }, IDOK},
  };
  for (const auto& c : cases) {
    bool seen = false;
    ShownAlerts shown([&](CLXAlertDialog* d) {
      seen = true;
      for (int id : {IDOK, IDNO, IDCANCEL}) EXPECT_TRUE(Item(d, id)->isVisible()) << id;
      EXPECT_EQ(qobject_cast<QPushButton*>(Item(d, IDOK))->text(), "Save");
      EXPECT_EQ(qobject_cast<QPushButton*>(Item(d, IDNO))->text(), "Don't Save");
      EXPECT_EQ(qobject_cast<QPushButton*>(Item(d, IDCANCEL))->text(), "Cancel");
      EXPECT_EQ(d->GetDefaultButton(), static_cast<UINT>(IDOK));
      c.act(d);
    });
    // "Save" as the sixth part makes OK the default; SetThirdButton adds the IDNO button that is
    // otherwise hidden.
    CLXAlert alert = Make(CLXAlert::kQuestion, {L"Quillonographic", L"Save changes to Untitled?", L"", L"Save", L"Cancel", L"Save"});
    alert.SetThirdButton(L"Don't Save");
    EXPECT_EQ(alert.DoModal(), c.answer) << c.what;
    EXPECT_TRUE(seen) << c.what;
  }
}

// Work that follows the answer runs without the event loop: the window the box covered has been
// painted again by then, so the box's picture does not stay over it.
TEST(AlertDialog, TheWindowUnderABoxIsPaintedAgainBeforeTheAnswerReturns) {
  EnsureApp();
  // Counts paint events only; it draws nothing.
  struct Counted : QWidget {
    int paints = 0;
    void paintEvent(QPaintEvent*) override { ++paints; }
  } window;
  window.resize(400, 300);
  window.show();
  // The window's first paints are handled here so they are not counted as paints caused by the
  // box.
  QApplication::processEvents();
  // Stays -1 if the callback never runs, which the ASSERT below reports.
  int paintsWhileUp = -1;
  {
    ShownAlerts shown([&](CLXAlertDialog* d) {
      paintsWhileUp = window.paints;
      // Ends the dialog directly, with no click, right after reading the count.
      d->EndDialog(IDOK);
    });
    Make(CLXAlert::kQuestion, {L"Many Reflexions", L"Go on?", L"", L"Continue", L"Truncate"}).DoModal();
  }
  ASSERT_GE(paintsWhileUp, 0) << "the box was not shown";
  // The window must have been painted after the moment the count was read, and this count is taken
  // with no processEvents after DoModal, so that paint happened inside DoModal.
  EXPECT_GT(window.paints, paintsWhileUp);
}

// While the box goes, the caller has not yet taken the answer (Save on closing has not saved): the
// program's messages and timers that come meanwhile wait until the answer has returned, and are
// handled then.
TEST(AlertDialog, WorkThatComesWhileTheBoxGoesWaitsForTheAnswer) {
  EnsureApp();
  // Static, because the window procedure is a capture-less lambda converted to a function pointer
  // and can reach only such variables.
  static int handled = 0;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    // Killing the timer on its first tick makes it count once, as the final check expects.
    if (message == WM_TIMER) KillTimer(hwnd, wParam);
    if (message == WM_USER || message == WM_TIMER) {
      ++handled;
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  };
  wc.lpszClassName = L"Qlw Alert Work";
  RegisterClassExW(&wc);
  // HWND_MESSAGE makes a message-only window that is never shown and only receives the posted
  // message and timer.
  const HWND target = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(target, nullptr);
  QTimer timer;
  timer.setSingleShot(true);
  // The Qt timer bumps the same counter, so the three cases share one check.
  QObject::connect(&timer, &QTimer::timeout, [] { ++handled; });

  const struct {
    const char* what;
    std::function<void()> arrive;
  } cases[] = {
      {"a posted message", [&] { PostMessageW(target, WM_USER, 0, 0); }},
      {"a window's timer", [&] { SetTimer(target, 1, 0, nullptr); }},
      {"a Qt timer", [&] { timer.start(0); }},
  };
  for (const auto& c : cases) {
    // Reset per case so each source of work is judged alone.
    handled = 0;
    {
      ShownAlerts shown([&](CLXAlertDialog* d) {
        // The work arrives while the dialog is still up, just before it is ended.
        c.arrive();
        d->EndDialog(IDOK);
      });
      EXPECT_EQ(Make(CLXAlert::kQuestion, {L"Quillonographic", L"Save changes to Untitled?", L"", L"Save", L"Cancel", L"Save"})
                    .DoModal(),
                static_cast<UINT>(IDOK));
    }
    // Read straight after DoModal returns: the work must not have run inside it.
    EXPECT_EQ(handled, 0) << c.what << " was handled before the answer returned";
    // Up to 1000 turns of the event loop, stopping as soon as the work runs, so late delivery
    // passes but a lost one fails.
    for (int turn = 0; turn < 1000 && handled == 0; ++turn) QCoreApplication::processEvents();
    EXPECT_EQ(handled, 1) << c.what << " was not handled after the answer";
  }
  DestroyWindow(target);
}

TEST(AlertDialog, QuietModeAnswersOKOnOneLine) {
  // The runner must set QLW_QUIET; no ShownAlerts is made here, so quiet mode stays in force.
  ASSERT_NE(std::getenv("QLW_QUIET"), nullptr);
  CLXAlert question = Make(CLXAlert::kQuestion, {L"Q", L"Go on?", L"It is late.", L"Yes", L"No"});
  testing::internal::CaptureStderr();
  // IDOK is 1, so any kind, even a question with Yes and No, answers OK.
  EXPECT_EQ(question.DoModal(), 1u);
  // The line holds the program's name, the code in brackets, the message and the explanation in
  // parentheses; title and captions are not printed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quillonographic : [0005:0001:0042] : Go on? (It is late.)\n");
}

TEST(AlertDialog, WrappedTextsGetTheirWholeHeight) {
  const wchar_t* message =
      L"The file \"rutile-anatase-brookite mixture, measured at 300 K.cif\" could not be read, "
      L"because a typing error in it stopped the reader at line 42 before the atom sites; every glyph "
      L"with a descender (g, j, p, q, y) on the last line must show.";
  const wchar_t* explanation =
      L"Check the file in a text editor: the reader stops at the first line it cannot parse, and a "
      L"missing quote or a stray semicolon there is the usual cause, typically.";
  bool seen = false;
  ShownAlerts shown([&](CLXAlertDialog* d) {
    seen = true;
    // Lets the dialog lay itself out before its labels are measured.
    QApplication::processEvents();
    for (int id : {CLXAlertDialog::kIdMessage, CLXAlertDialog::kIdExplanation}) {
      auto* label = qobject_cast<QLabel*>(Item(d, id));
      ASSERT_NE(label, nullptr);
      // The height the text needs when wrapped to the label's content width.
      const QRect text = label->fontMetrics().boundingRect(label->contentsRect(), Qt::TextWordWrap, label->text());
      EXPECT_GE(label->contentsRect().height(), text.height()) << "label " << id;
      // Makes the first check meaningful: the text must wrap to more than two lines.
      EXPECT_GT(text.height(), 2 * label->fontMetrics().height()) << "the text wraps";
    }
    // With QLW_SHOTS naming a folder, the shown dialog is saved there as alert.png.
    if (const char* dir = std::getenv("QLW_SHOTS")) qlw::WidgetOf(d->m_hWnd)->grab().save(QString(dir) + "/alert.png");
    QTest::mouseClick(Item(d, IDOK), Qt::LeftButton);
  });
  CLXAlert alert = Make(CLXAlert::kError, {L"Error", message, explanation});
  alert.DoModal();
  EXPECT_TRUE(seen);
}

TEST(AlertDialog, AnAlertBeforeTheMainWindowIsAnnouncedStaysAboveIt) {
  EnsureApp();
  // The application's frame exists, but the message bus does not know it as the main window yet.
  CWinApp app(L"alerttest");
  auto* frame = new CFrameWnd;  // deletes itself with its window
  ASSERT_TRUE(frame->Create(nullptr, L"main", WS_OVERLAPPEDWINDOW, RECT{0, 0, 600, 400}));
  app.m_pMainWnd = frame;
  // Confirms the precondition: the frame is only the application's m_pMainWnd.
  ASSERT_EQ(LXAppWindows::GetMainWindow(), nullptr);
  QWindow* transientParent = nullptr;
  ShownAlerts shown([&](CLXAlertDialog* d) {
    // Stays nullptr if the dialog has no native window, which then fails the comparison below.
    if (QWindow* w = qlw::WidgetOf(d->m_hWnd)->windowHandle()) transientParent = w->transientParent();
    QTest::mouseClick(Item(d, IDOK), Qt::LeftButton);
  });
  CLXAlert alert = Make(CLXAlert::kError, {L"Error", L"The file could not be read.", L""});
  alert.DoModal();
  ASSERT_NE(qlw::WidgetOf(frame->m_hWnd)->windowHandle(), nullptr);
  // The alert's window is transient for the frame found through the application, not through
  // LXAppWindows.
  EXPECT_EQ(transientParent, qlw::WidgetOf(frame->m_hWnd)->windowHandle());
  frame->DestroyWindow();
}
