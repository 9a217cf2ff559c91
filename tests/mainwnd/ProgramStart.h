// The program started in a test's own process: its application object, its command line, its
// document, and its message loop run until a condition holds.
#pragma once
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DiffractWnd.h"
#include "GraphicsPane.h"
#include "QlwApp.h"
#include "QlwDoc.h"
#include "Win.h"

namespace apptest {
inline std::string Rutile() { return std::string(QLW_SOURCE_DIR) + "/examples/rutile.cif"; }

// A copy of the example structure under the scratch folder.
inline std::string CopyOfRutile(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::copy_file(Rutile(), path, std::filesystem::copy_options::overwrite_existing);
  return path.string();
}

// The application object as the program makes it: its windows are the diffraction window with
// the graphics pane.
class CProgramApp : public CQlwApp {
 public:
  CProgramApp() { SetWindowClasses(RUNTIME_CLASS(CDiffractWnd), RUNTIME_CLASS(CGraphicsPane)); }
  // While set, the end of a message loop does not end the application, so that a test can go on
  // with it after RunUntil.
  bool m_deferExit = false;
  int ExitInstance() override { return m_deferExit ? 0 : CQlwApp::ExitInstance(); }
};

// The command line: the program's name, then args.
inline void SetArguments(CWinApp& app, std::vector<std::string> args) {
  args.insert(args.begin(), "quillonographic");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  app.SetArguments(static_cast<int>(argv.size()), argv.data());
}

inline CQlwDoc* Document(CQlwApp& app) {
  auto* frame = dynamic_cast<CFrameWnd*>(app.GetDocWindow());
  return frame ? dynamic_cast<CQlwDoc*>(frame->GetActiveDocument()) : nullptr;
}

inline size_t PatternCount(CQlwApp& app) {
  CQlwDoc* doc = Document(app);
  return doc ? doc->GetPatterns().size() : 0;
}

// Runs the message loop until done answers true or the time is up.
template <class App>
void RunUntil(App& app, const std::function<bool()>& done, int timeoutMs) {
  QTimer poll;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // One quit only: on a loaded machine a second tick can come before the loop ends, and its quit
  // would end the next run at once.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done() || std::chrono::steady_clock::now() > end) {
      poll.stop();
      PostQuitMessage(0);
    }
  });
  poll.start(20);
  app.Run();
  EXPECT_FALSE(poll.isActive()) << "the loop was ended by a quit other than this wait's";
}
}  // namespace apptest
