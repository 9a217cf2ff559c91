// Folders and files named in the user's language on every road into and out of the program: the
// command line, a hand-over, the window's dialogs, drops, sessions, exports, the recent files,
// stored preferences, the help folder, the registration and a home folder so named.
#include <gtest/gtest.h>


#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../app/ChildProcess.h"
#include "../tools/ProbeRun.h"
#include "DiffractWnd.h"
#include "GraphicsPane.h"
#include "LXMessage.h"
#include "Preferences.h"
#include "QlwApp.h"
#include "QlwDoc.h"
#include "ProgramStart.h"
#include "TestSupport.h"
#include "Utf16.h"
#include "WidgetApp.h"

namespace fs = std::filesystem;

namespace {
using apptest::CopyOfRutile;
using apptest::PatternCount;
using apptest::RunUntil;

// The program started with args as its command line, run until its window holds a pattern; then,
// when dropOnPlot is given, that is dropped on the plot. The count of patterns in the end.
size_t PatternsOpened(const std::vector<std::string>& args, const std::string& dropOnPlot = "") {
  qlwtest::EnsureWidgetApp("quillonographic");
  delete g_pPreferences;  // a start reads the stored preferences afresh
  apptest::CProgramApp app;
  app.m_deferExit = true;
  apptest::SetArguments(app, args);
  if (!app.InitInstance()) return 0;
  RunUntil(app, [&] { return PatternCount(app) > 0; }, apptest::kChildWaitMs);
  auto* frame = dynamic_cast<CDiffractWnd*>(app.GetDocWindow());
  if (!dropOnPlot.empty() && frame && frame->GetGraphicsPane()) {
    CGraphicsPane* pane = frame->GetGraphicsPane();
    const size_t before = PatternCount(app);
    std::vector<CString> files{CString(dropOnPlot.c_str())};
    CLXDropData data(files);
    CGraphicsPaneDrop drop(pane);
    const CPoint at(200, 200);
    EXPECT_EQ(drop.OnDragEnter(pane, &data, 0, at), static_cast<DWORD>(DROPEFFECT_COPY)) << "refused";
    drop.OnDragOver(pane, &data, 0, at);
    EXPECT_TRUE(drop.OnDrop(pane, &data, DROPEFFECT_COPY, at));
    RunUntil(app, [&] { return PatternCount(app) > before; }, apptest::kChildWaitMs);
  }
  const size_t count = PatternCount(app);
  if (frame) frame->DestroyWindow();
  app.CQlwApp::ExitInstance();
  LXAppWindows::SetMainWindow(nullptr, false);
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  return count;
}

// A path as the preference store holds it: zero-terminated UTF-16LE, in hex.
std::string StoredPathHex(const std::string& path) {
  std::string hex;
  char byte[3];
  for (uint8_t b : qlw::ToUtf16LE(qlw::FromUtf8(path) + L'\0')) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return hex;
}
}  // namespace

TEST(NamesInAnyLanguage, EveryRoadTakesThem) {
  const fs::path scratch = fs::path(qlwtest::ScratchDir()) / "names";
  fs::remove_all(scratch);
  const fs::path root = scratch / "Übungen é" / "dü ß" / "Ž 中文";
  const fs::path home = scratch / "Téléchargements ü";
  const fs::path help = root / "Hilfe ß";
  fs::create_directories(help);
  fs::create_directories(home);
  std::ofstream(help / "index.html") << "<html><body>Hilfe</body></html>";
  const std::string cif = CopyOfRutile(root / "é rutile.cif");
  const std::string dropped = CopyOfRutile(root / "ü drop.cif");
  const std::string handed = CopyOfRutile(root / "中文 handed.cif");
  const std::string data = (root / "ß messung.dat").string();
  fs::copy_file(std::string(QLW_SOURCE_DIR) + "/examples/rutile-anatase-measured.dat", data);
  const std::string session = (root / "Sitzung é.diffract").string();
  const std::string exported = (root / "export ü.cif").string(), listing = (root / "liste 中文.txt").string();

  // The command line, as the desktop's double-click starts the program, then a folder so named
  // dropped on the plot.
  const fs::path folder = root / "Ordner für Drops";
  CopyOfRutile(folder / "ß anatase.cif");
  EXPECT_EQ(PatternsOpened({cif}, folder.string()), 2u);

  // A second start hands its file over to the running instance.
  {
    auto first = apptest::Start("AppStartChild.Jobs", "first");
    ASSERT_EQ(apptest::ReadUntil(first, "ready\n"), "ready\n");
    auto second = apptest::Start("AppStartChild.Jobs", "hand-over", {"QLW_HANDED_FILE=" + handed});
    EXPECT_EQ(apptest::Wait(second), 0) << "the second start kept the file";
    EXPECT_EQ(apptest::ReadUntil(first, "\n"), "patterns 1\n");
    EXPECT_EQ(apptest::Wait(first), 0);
  }

  // The window in a home folder so named, with a stored folder so named to start its dialogs in.
  const std::string env = "env -u QLW_REGISTRY_DIR -u QLW_RUNTIME_DIR -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME='" +
                          home.string() + "' QLW_HELP_DIR='" + help.string() + "'";
  auto probe = [&](const std::string& args) { return qlwtest::RunShell(env + " " + qlwtest::ProbeCommand(args) + " 2>&1"); };
  ASSERT_EQ(probe("prefs-create").status, 0);
  ASSERT_EQ(probe("prefs-set LastVisitedFolder " + StoredPathHex(root.string())).status, 0);
  qlwtest::ProbeRun run = probe("prefs-create");
  EXPECT_EQ(run.status, 0) << run.out;

  run = qlwtest::RunUiScript(scratch / "window",
                             "open \"" + cif + "\"\n"
                             "files \"" + data + "\"\ncommand 34368\n"
                             "drop-files end \"" + dropped + "\"\n"
                             "rows 3606\n"
                             "save \"" + session + "\"\n"
                             "select 0\nfiles \"" + exported + "\"\ncommand 33271\n"
                             "files \"" + listing + "\"\ncommand 33273\n"
                             "key F1\nprint 1155\n"
                             "answer no\nquit\n",
                             "", "", env);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("> rows 3606\n. | crystal | rutile | [x] #FF000000 *\n. | observed | ß messung | [x] #FFCC0000\n"
                         ". | crystal | rutile | [x] #FF00CC00 *\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("1155: file://" + scratch.string() +
                         "/%C3%9Cbungen%20%C3%A9/d%C3%BC%20%C3%9F/%C5%BD%20%E4%B8%AD%E6%96%87/Hilfe%20%C3%9F/index.html\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("alert: ", run.out.find("> quit")), run.out.find("alert: Save changes")) << run.out;
  EXPECT_EQ(run.out.find("alert: "), run.out.find("alert: Save changes")) << run.out;
  EXPECT_NE(qlwtest::Slurp(exported).find("_cell_length_a"), std::string::npos);
  EXPECT_NE(qlwtest::Slurp(listing).find("Generated by Quillonographic"), std::string::npos);

  // The session read back finds its patterns by the paths it stores.
  run = qlwtest::RunUiScript(scratch / "session", "open \"" + session + "\"\nrows 3606\nquit\n", "", "", env);
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find(". | observed | ß messung | [x] #FFCC0000\n"), std::string::npos) << run.out;

  // The preferences of those runs are kept, and the desktop's recent list names every file.
  run = probe("prefs-get LastVisitedFolder");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.out.size() > root.string().size() && run.out.ends_with("\n" + root.string() + "\n")) << run.out;
  const std::string recent = qlwtest::Slurp((home / ".local/share/recently-used.xbel").string());
  for (const char* name : {"%C3%A9%20rutile.cif", "%C3%9F%20messung.dat", "Sitzung%20%C3%A9.diffract", "export%20%C3%BC.cif",
                           "liste%20%E4%B8%AD%E6%96%87.txt"})
    EXPECT_NE(recent.find(std::string(name) + "\""), std::string::npos) << name << "\n" << recent;

  // Registration of the program installed in such a folder, without a display.
  const fs::path program = root / "Programme ü" / "quillonographic";
  fs::create_directories(program.parent_path());
  fs::copy_file(std::string(QLW_BIN_DIR) + "/quillonographic", program);
  auto reg = apptest::StartProgram(program.string(), {"/Register"},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QLW_REGISTRY_DIR", "XDG_CONFIG_HOME",
                                    "XDG_DATA_HOME", "HOME=" + home.string()});
  const std::string said = apptest::ReadUntil(reg, "");
  EXPECT_EQ(apptest::Wait(reg), 0) << said;
  EXPECT_NE(qlwtest::Slurp((home / ".local/share/applications/quillonographic.desktop").string())
                .find("Exec=\"" + program.string() + "\" %F"),
            std::string::npos);
}

// A name whose bytes are not UTF-8 (Latin-1, from an old disk) opens by the name it was given.
TEST(NamesInAnyLanguage, ALatin1NameOpensFromTheCommandLine) {
  const fs::path folder = fs::path(qlwtest::ScratchDir()) / "latin1";
  fs::remove_all(folder);
  const std::string cif = CopyOfRutile(folder / "caf\xE9 rutile.cif");
  // The temporary folder under such a name too: the one a run makes is gone when it ends.
  const fs::path temp = folder / "tmp caf\xE9";
  fs::create_directories(temp);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedTemp = saved ? saved : "";
  setenv("TMPDIR", temp.c_str(), 1);
  EXPECT_EQ(PatternsOpened({cif}), 1u);
  if (saved)
    setenv("TMPDIR", savedTemp.c_str(), 1);
  else
    unsetenv("TMPDIR");
  size_t made = 0;
  for (const auto& entry : fs::recursive_directory_iterator(temp)) {
    ++made;
    EXPECT_NE(entry.path().filename(), std::to_string(getpid())) << "left behind: " << entry.path();
  }
  EXPECT_GT(made, 0u) << "the run made no folder there";
}
