// Process launch, process handles, the executable's path and its version resource.
#include "Process.h"
#include "TestSupport.h"
#include "VersionInfo.h"
#include "testing/ProcessRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

std::wstring SelfPath() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  return n > 0 ? Wide(std::string(buf, static_cast<size_t>(n))) : std::wstring();
}

}  // namespace

// The id is kept once asked; a forked child must not answer with its parent's.
TEST(Process, AForkedChildKnowsItsOwnId) {
  // Asking in the parent first means the id is already known when the child is forked, so the
  // child's answer shows whether that kept value follows it across the fork.
  ASSERT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // In the child, gtest cannot report, so the result leaves as the exit status: 0 for a match, 1
  // otherwise. _exit skips the atexit handlers and buffered output inherited from the parent.
  if (child == 0) _exit(GetCurrentProcessId() == static_cast<DWORD>(getpid()) ? 0 : 1);
  int status = 0;
  // waitpid answers the child's pid once it has ended; WIFEXITED rules out death by a signal
  // before WEXITSTATUS is read.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The cases cover several rules. Runs of spaces and tabs separate arguments, and quotes group
// words. Backslashes are literal unless a quote follows: then each pair gives one backslash and an
// odd last one escapes the quote, so e\\\"f becomes e\"f while a\\b stays a\\b. A doubled quote
// inside quotes gives one quote, and blanks alone give no arguments.
TEST(Process, CommandLineSplitsWithWindowsQuoting) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> args;
  };
  const Case cases[] = {
      {L"prog a  b\tc", {L"prog", L"a", L"b", L"c"}},
      {L"\"C:\\Program Files\\q.exe\" /p \"my file.cif\"", {L"C:\\Program Files\\q.exe", L"/p", L"my file.cif"}},
      {L"x a\\\\b \"c\\\"d\" e\\\\\\\"f", {L"x", L"a\\\\b", L"c\"d", L"e\\\"f"}},
      {L"x \"a\\\\\" b", {L"x", L"a\\", L"b"}},
      {L"x \"\" y", {L"x", L"", L"y"}},
      {L"x \"say \"\"hi\"\"\"", {L"x", L"say \"hi\""}},
      {L"  ", {}},
  };
  // The failure message narrows the wide line character by character so gtest can print it.
  for (const Case& c : cases) EXPECT_EQ(qlw::SplitCommandLine(c.line), c.args) << std::string(c.line, c.line + wcslen(c.line));
}

TEST(Process, CreateProcessRunsTheCommandAndReportsItsExit) {
  // The shell runs the command, so the exit code 7 comes from the child itself. CreateProcessW
  // takes a writable command buffer, hence a std::wstring and data().
  std::wstring command = L"/bin/sh -c \"exit 7\"";
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.dwProcessId, 0u);
  // The 10 s bound turns a hung child into a failed expectation instead of a blocked test.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 7u);
  // CreateProcessW hands back two handles, and each is closed on its own.
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));

  // A program that does not exist fails the call itself with ERROR_FILE_NOT_FOUND as the last
  // error, rather than starting a process that exits later.
  std::wstring missing = L"/no/such/program --flag";
  EXPECT_FALSE(CreateProcessW(nullptr, missing.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Process, LaunchProgramGivesEachArgumentAsItStands) {
  const std::string out = qlwtest::ScratchDir() + "/launched-args.txt";
  std::remove(out.c_str());
  // The names hold embedded quotes, a run of two spaces, text that looks like switches, a
  // backslash before a quote, and an empty string. Any re-quoting or splitting on the way to the
  // child would change what the shell prints.
  const std::vector<std::wstring> names = {L"q\" -Unregister \"z.cif", L"a  b", L"-x", L"/Register", L"back\\\"slash", L""};
  // With sh -c, the first word after the script becomes $0 (here the output path) and the names
  // become "$@". Each is printed in brackets so empty and blank arguments stay visible. The text
  // goes to a .tmp file renamed at the end, so the checked file only ever appears complete.
  std::vector<std::wstring> args = {L"-c", L"for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.tmp\" && mv \"$0.tmp\" \"$0\"",
                                    Wide(out)};
  args.insert(args.end(), names.begin(), names.end());
  ASSERT_TRUE(qlw::LaunchProgram(L"/bin/sh", args));
  std::string text;
  // LaunchProgram does not wait for the child, so the test polls until the renamed file exists.
  qlwtest::WaitUntil([&out] { return std::filesystem::exists(out); });
  std::ifstream in(out);
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "[q\" -Unregister \"z.cif]\n[a  b]\n[-x]\n[/Register]\n[back\\\"slash]\n[]\n");

  // As with CreateProcessW, a missing program fails at launch with ERROR_FILE_NOT_FOUND.
  EXPECT_FALSE(qlw::LaunchProgram(L"/no/such/program", {L"a"}));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST(Process, ImagePathsOfThisProcessAndOfAChild) {
  wchar_t path[PATH_MAX];
  // A null module names this executable, and its path must equal the /proc/self/exe link.
  const DWORD n = GetModuleFileNameW(nullptr, path, PATH_MAX);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::wstring(path, n), SelfPath());
  wchar_t tiny[4];
  EXPECT_EQ(GetModuleFileNameW(nullptr, tiny, 4), 4u);  // cut, terminated, buffer size back
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  // The nul sits in the last slot, index 3, so only three characters of the path were kept.
  EXPECT_EQ(tiny[3], L'\0');

  // sleep stays alive long enough to be inspected; it is killed below.
  std::wstring command = L"sleep 30";
  PROCESS_INFORMATION pi{};
  // STARTUPINFO is passed as null here, and the call is expected to accept it.
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  DWORD size = PATH_MAX;
  // The child may still be between spawn and exec for a moment.
  std::wstring image;
  qlwtest::WaitUntil([&] {
    // The call writes the length back into size, so size is reset before every try.
    size = PATH_MAX;
    if (QueryFullProcessImageNameW(pi.hProcess, 0, path, &size)) image.assign(path, size);
    return image.find(L"sleep") != std::wstring::npos;
  });
  // canonical resolves /proc/<pid>/exe to the real binary. The image name must therefore be the
  // full resolved path, not the word "sleep" given on the command line.
  EXPECT_EQ(std::filesystem::path(image), std::filesystem::canonical(std::filesystem::path("/proc") / std::to_string(pi.dwProcessId) / "exe"));
  EXPECT_NE(image.find(L"sleep"), std::wstring::npos);
  DWORD code = 0;
  GetExitCodeProcess(pi.hProcess, &code);
  // STILL_ACTIVE is the exit code reported for a process that has not ended.
  EXPECT_EQ(code, STILL_ACTIVE);
  // SIGTERM ends the sleep, and the wait then shows the process handle becoming signalled.
  kill(static_cast<pid_t>(pi.dwProcessId), SIGTERM);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 10000), WAIT_OBJECT_0);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}

TEST(Process, ShellExecuteRunsProgramsAndOpensDocuments) {
  const std::string dir = qlwtest::ScratchDir();
  const std::string document = dir + "/My Structure.cif";
  // The document name holds a space, so it must reach the opener as one argument.
  std::ofstream(document) << "data_x\n";
  const std::string script = dir + "/tool.sh";
  std::ofstream(script) << "#!/bin/sh\n";
  // The script is made executable, so runas launches it directly as the program
  // (records[1].program).
  chmod(script.c_str(), 0755);

  // The recorder keeps each launch that ShellExecuteExW makes while it lives. The three successful
  // calls below leave three records, in call order.
  qlw::testing::ProcessRecorder recorder;
  const std::wstring wideDocument = Wide(document), wideScript = Wide(script);
  SHELLEXECUTEINFOW open{};
  open.cbSize = sizeof open;
  open.lpVerb = L"open";
  open.lpFile = wideDocument.c_str();
  ASSERT_TRUE(ShellExecuteExW(&open));
  // An hInstApp above 32 is the ShellExecute sign of success.
  EXPECT_GT(reinterpret_cast<intptr_t>(open.hInstApp), 32);

  SHELLEXECUTEINFOW runas{};
  runas.cbSize = sizeof runas;
  runas.lpVerb = L"runas";
  runas.lpFile = wideScript.c_str();
  // lpParameters is split like a command line: the quoted part joins 1 2 3 into one argument and
  // loses its quotes.
  runas.lpParameters = L"/Register /DefTypes=\"1 2 3\"";
  runas.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&runas));

  // With no verb, a URL goes out as a single argument, query string included.
  SHELLEXECUTEINFOW url{};
  url.cbSize = sizeof url;
  url.lpFile = L"https://example.org/help?x=1";
  ASSERT_TRUE(ShellExecuteExW(&url));

  const auto records = recorder.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].program, L"xdg-open");
  EXPECT_EQ(records[0].arguments, std::vector<std::wstring>{wideDocument});
  EXPECT_EQ(records[1].program, wideScript);
  EXPECT_EQ(records[1].arguments, (std::vector<std::wstring>{L"/Register", L"/DefTypes=1 2 3"}));
  EXPECT_EQ(records[1].verb, L"runas");
  EXPECT_EQ(records[2].arguments, std::vector<std::wstring>{L"https://example.org/help?x=1"});

  // A file that does not exist fails with ERROR_FILE_NOT_FOUND before anything is launched.
  SHELLEXECUTEINFOW missing{};
  missing.cbSize = sizeof missing;
  const std::wstring gone = Wide(dir + "/gone.cif");
  missing.lpFile = gone.c_str();
  EXPECT_FALSE(ShellExecuteExW(&missing));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  SHELLEXECUTEINFOW print{};
  print.cbSize = sizeof print;
  // The print verb has no handler for the document here, so the call fails with
  // ERROR_NO_ASSOCIATION.
  print.lpVerb = L"print";
  print.lpFile = wideDocument.c_str();
  EXPECT_FALSE(ShellExecuteExW(&print));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NO_ASSOCIATION));
  EXPECT_EQ(recorder.Records().size(), 3u);  // failures launch nothing
}

TEST(ProcessVersion, OwnExecutableHasTheVersionResource) {
  const std::wstring self = SelfPath();
  const std::wstring asExe = self + L".exe";  // callers name the module with ".exe"
  DWORD handle = 1;
  // The size call comes first; a buffer of that size is then filled from the same path and
  // queried.
  const DWORD size = GetFileVersionInfoSizeW(asExe.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(asExe.c_str(), handle, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root path "\\" yields the fixed-size VS_FIXEDFILEINFO, and its signature marks the block
  // as a version resource.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);

  wchar_t* text = nullptr;
  // String values sit under a language and code-page key. The length reported counts the
  // terminating nul, one more than the name's characters.
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080904b0\\ProductName", reinterpret_cast<void**>(&text),
                             &length));
  EXPECT_EQ(std::wstring(text), L"Quillonographic");
  EXPECT_EQ(length, 16u);
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080904b0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  // The text and the fixed numbers tell the same version.
  int major = -1, minor = -1, bugfix = -1, fourth = -1;
  // The text form is four numbers separated by commas. The fixed info packs the first two into the
  // high DWORD and the last two into the low DWORD, 16 bits each: 1, 2, 3, 4 gives 0x00010002 and
  // 0x00030004.
  ASSERT_EQ(swscanf(text, L"%d, %d, %d, %d", &major, &minor, &bugfix, &fourth), 4);
  EXPECT_EQ(fixed->dwProductVersionMS, DWORD(major << 16 | minor));
  EXPECT_EQ(fixed->dwProductVersionLS, DWORD(bugfix << 16 | fourth));
  EXPECT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080904b0\\LegalCopyRight",
                             reinterpret_cast<void**>(&text), &length));
  // A name that the resource lacks answers false.
  EXPECT_FALSE(VerQueryValueW(block.data(), L"\\StringFileInfo\\080904b0\\NoSuchName", reinterpret_cast<void**>(&text),
                              &length));

  // A file with no version resource answers size 0 and sets ERROR_RESOURCE_TYPE_NOT_FOUND.
  EXPECT_EQ(GetFileVersionInfoSizeW(L"/usr/bin/env", &handle), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(ProcessVersion, NamesMatchUnderATurkishLocale) {
  // setlocale returns a pointer that a later call may overwrite, so the current name is copied
  // before switching.
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  if (!std::setlocale(LC_ALL, "tr_TR.UTF-8")) GTEST_SKIP() << "locale tr_TR.UTF-8 is not installed";
  const std::wstring self = SelfPath();
  DWORD handle = 0;
  // When the size is 0 the block is empty, and the && chain below stops before reading from it.
  std::vector<BYTE> block(GetFileVersionInfoSizeW(self.c_str(), &handle));
  wchar_t* text = nullptr;
  UINT length = 0;
  const bool found = !block.empty() && GetFileVersionInfoW(self.c_str(), handle, static_cast<DWORD>(block.size()), block.data()) &&
                     VerQueryValueW(block.data(), L"\\StringFileInfo\\080904b0\\InternalName",
                                    reinterpret_cast<void**>(&text), &length);
  // The locale is restored before any assertion can end the test, so later tests never run in the
  // Turkish locale.
  std::setlocale(LC_ALL, saved.c_str());
  ASSERT_TRUE(found);  // towlower there makes 'I' a dotless i, so "FileInfo" would not match
  EXPECT_EQ(std::wstring(text), L"Quillonographic");
}

// A caller that waits for the hand-over learns when nothing opens a document: the desktop is asked
// for the type's default application, and without one the opener's exit decides. Stand-ins for
// both desktop tools come first on PATH.
TEST(Process, ShellOpenThatWaitsFailsWhenNothingOpensTheDocument) {
  const std::string dir = qlwtest::ScratchDir() + "/shell-open";
  std::filesystem::create_directories(dir);
  const std::string document = dir + "/Guide.pdf";
  std::ofstream(document) << "%PDF-1.4\n";
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  // Prepending the scratch directory makes PATH find the scripts named xdg-mime and xdg-open
  // written there before any installed ones.
  setenv("PATH", (dir + ":" + path).c_str(), 1);
  // Each script first writes its arguments to <name>.args, then runs the case's body, which
  // decides what it prints and how it exits.
  auto script = [&](const std::string& name, const std::string& body) {
    // Written aside and renamed, so that the test never reads a file half written.
    const std::string args = dir + "/" + name + ".args";
    std::ofstream(dir + "/" + name) << "#!/bin/sh\necho \"$@\" > '" << args << ".new' && mv '" << args << ".new' '"
                                    << args << "'\n"
                                    << body << "\n";
    chmod((dir + "/" + name).c_str(), 0755);
  };
  // defaultApp is what xdg-mime prints, and empty means the type has no default application.
  // opener is the body of the xdg-open script.
  const struct {
    const char* defaultApp;
    const char* opener;
    bool opened;
    DWORD error;
  } cases[] = {
      {"", "exit 3", false, ERROR_NO_ASSOCIATION},  // no program for the type
      {"", "exit 4", false, ERROR_NO_ASSOCIATION},  // the program chosen failed
      {"", "exit 0", true, 0},                      // opened by some other means
      {"viewer.desktop", "sleep 2", true, 0},       // a viewer that stays open
  };
  // What a stand-in was asked, once it has written it down.
  auto asked = [&](const std::string& name) {
    // asked waits for the file, reads it, then deletes it, so the next case's wait can only see
    // that case's own file.
    const std::string file = dir + "/" + name + ".args";
    qlwtest::WaitUntil([&file] { return std::filesystem::exists(file); });
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(file);
    return text;
  };
  const std::wstring wide = Wide(document);
  for (const auto& c : cases) {
    // Both scripts are rewritten before each call, so a case never runs the previous case's
    // bodies.
    script("xdg-mime", std::string("echo ") + c.defaultApp);
    script("xdg-open", c.opener);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    // SEE_MASK_NOASYNC makes the call wait for the hand-over, so the opener's exit status can
    // decide the result. SEE_MASK_FLAG_NO_UI suppresses error dialogs.
    open.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    open.lpVerb = L"open";
    open.lpFile = wide.c_str();
    // Traced cases: with no default application, an opener exiting 3 or 4 gives false and
    // ERROR_NO_ASSOCIATION, while one exiting 0 gives true. With a default application, true comes
    // back even though the opener is still sleeping.
    EXPECT_EQ(ShellExecuteExW(&open) != FALSE, c.opened) << c.opener;
    if (!c.opened) {
      EXPECT_EQ(GetLastError(), c.error) << c.opener;
    }
    // Every case consults both scripts: xdg-mime with the document's MIME type, xdg-open with its
    // path.
    EXPECT_EQ(asked("xdg-mime"), "query default application/pdf\n") << c.opener;
    EXPECT_EQ(asked("xdg-open"), document + "\n") << c.opener;
  }
  setenv("PATH", path.c_str(), 1);
}
