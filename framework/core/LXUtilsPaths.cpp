// CUtils paths with folder macros, file filters, URLs, processes and registry copies.
#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <memory>
#include <set>

#include "LXUtils.h"
#include "LXXUtilities.h"
#include "NativePaths.h"

namespace {

// Pairs the text written between angle brackets in a portable path with the shell folder it stands
// for; the order of the table below sets which folder MakeFolderMacroPath tries first.
struct FolderMacro {
  LPCWSTR name;
  int csidl;
};
const FolderMacro kFolderMacros[] = {
    {L"CSIDL_PERSONAL", CSIDL_PERSONAL},
    {L"CSIDL_MYDOCUMENTS", CSIDL_MYDOCUMENTS},
    {L"CSIDL_PROFILE", CSIDL_PROFILE},
    {L"CSIDL_COMMON_DOCUMENTS", CSIDL_COMMON_DOCUMENTS},
};

// Fails both when the shell call does not return S_OK and when it succeeds with an empty string,
// so callers never build a path on an empty folder.
bool GetFolder(int csidl, CString& folder) {
  wchar_t buffer[MAX_PATH + 1] = {};
  if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK) return false;
  folder = buffer;
  return !folder.IsEmpty();
}

// Returns -1 for any character that is not a hexadecimal digit, so callers can test both digits of
// an escape before combining them.
int HexDigit(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

}  // namespace

// ---- Paths and folders ----

void CUtils::CanonicalizePath(CString& path) {
  wchar_t buffer[MAX_PATH + 1] = {};
  // On failure the path is left exactly as it was given.
  if (PathCanonicalizeW(buffer, path)) path = buffer;
}

void CUtils::CanonicalizePathCopy(CString& path) {
  CString copy = path;
  CanonicalizePath(copy);
  path = copy;
}

void CUtils::GetLongPath(CString& path) {
  wchar_t buffer[MAX_PATH + 1] = {};
  // The call returns 0 on error, or the size needed when the buffer is too small; in both cases
  // the path stays unchanged.
  const DWORD n = GetLongPathNameW(path, buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) path = buffer;
}

// A path such as "<CSIDL_PERSONAL>\sub\a.txt" gives name "CSIDL_PERSONAL" (Mid from 1, length
// close - 1 = 14) and rest "\sub\a.txt", which is appended to that folder; any other path is only
// canonicalized, in place, and copied to out.
bool CUtils::ExpandFolderMacros(CString& path, CString& out) {
  if (path.Find(L"<CSIDL") != 0) {
    CanonicalizePath(path);
    out = path;
    return true;
  }
  const int close = path.Find(L'>');
  if (close < 0) return false;
  const CString name = path.Mid(1, close - 1);
  const CString rest = path.Mid(close + 1);
  // From here the caller's path holds only the part after the macro, even when expansion then
  // fails.
  path = rest;
  // Both "<>x" and "<CSIDL_PROFILE>" are rejected: a macro needs a name and something after it.
  if (name.IsEmpty() || rest.IsEmpty()) return false;
  for (const FolderMacro& macro : kFolderMacros) {
    if (name.CompareNoCase(macro.name) != 0) continue;
    CString folder;
    if (!GetFolder(macro.csidl, folder)) return false;
    wchar_t buffer[MAX_PATH + 1] = {};
    wcsncpy(buffer, folder, MAX_PATH);
    if (!PathAppendW(buffer, rest)) return false;
    out = buffer;
    return true;
  }
  return false;
}

// Returns the first table folder, in table order, for which a relative path can be computed, as
// "<" + macro name + ">" + relative path; out is emptied when none fits.
bool CUtils::MakeFolderMacroPath(const CString& path, bool requirePrefix, CString& out) {
  out = path;
  std::error_code ignored;
  // The flag tells PathRelativePathToW whether the target is a folder or a file; a path that does
  // not exist counts as a file.
  const bool isFolder = std::filesystem::is_directory(qlw::PathFromText(path.GetString()), ignored);
  for (const FolderMacro& macro : kFolderMacros) {
    CString folder;
    if (!GetFolder(macro.csidl, folder)) continue;
    // With requirePrefix, a folder is tried only when the path literally starts with it, so the
    // result stays inside that folder.
    if (requirePrefix && out.Find(folder) != 0) continue;
    wchar_t relative[MAX_PATH + 1] = {};
    if (!PathRelativePathToW(relative, folder, FILE_ATTRIBUTE_DIRECTORY, path,
                             isFolder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL))
      continue;
    out = CString(L"<") + macro.name + L">" + relative;
    return true;
  }
  out.Empty();
  return false;
}

void CUtils::MakePortablePath(const CString& path, CString& out) {
  CString canonical = path;
  CanonicalizePath(canonical);
  // The first pass only accepts a folder that contains the path; the second also accepts one
  // reached by climbing out of a folder, and otherwise the original, uncanonicalized path is
  // returned.
  if (MakeFolderMacroPath(canonical, true, out)) return;
  if (MakeFolderMacroPath(canonical, false, out)) return;
  out = path;
}

// Keeps the last component after either slash kind and drops its last extension: "C:\dir/a.b.txt"
// becomes "a.b", while ".profile" keeps its leading dot because dot must be above 0.
void CUtils::GetFileTitle(CString& path) {
  int start = 0;
  for (int i = 0; i < path.GetLength(); ++i)
    if (path[i] == L'/' || path[i] == L'\\') start = i + 1;
  CString name = path.Mid(start);
  const int dot = name.ReverseFind(L'.');
  if (dot > 0) name.Truncate(dot);
  path = name;
}

bool CUtils::DeleteFileSilently(LPCWSTR path) {
  // Null, empty and MAX_PATH-long paths are refused before touching the file system.
  if (!path || wcslen(path) >= MAX_PATH || !*path) return false;
  std::error_code error;
  const auto removed = std::filesystem::remove_all(qlw::PathFromText(path), error);
  // remove_all counts what it removed, so a path that does not exist gives 0 and returns false.
  return !error && removed > 0;
}

bool CUtils::IsShortcut(const CString& path) {
  std::error_code error;
  return std::filesystem::is_symlink(qlw::PathFromText(path.GetString()), error);
}

bool CUtils::ResolveShortcut(const CString& path, CString& target) {
  if (!IsShortcut(path)) return false;
  std::error_code error;
  // canonical follows every link in the chain and fails when the final target does not exist.
  const auto resolved = std::filesystem::canonical(qlw::PathFromText(path.GetString()), error);
  if (error) return false;
  target = CString(qlw::TextFromPath(resolved));
  return true;
}

namespace {

// visited holds the folders already walked, so that a link back to an enclosing folder ends.
void CollectFilesOnce(const CString& path, std::list<CString>& names, std::set<std::filesystem::path>& visited) {
  CString target = path;
  // A link whose target cannot be resolved adds nothing.
  if (CUtils::IsShortcut(path) && !CUtils::ResolveShortcut(path, target)) return;
  std::error_code error;
  const std::filesystem::path p = qlw::PathFromText(target.GetString());
  // Anything that is not a directory, including a path that does not exist, is added as a name.
  if (!std::filesystem::is_directory(p, error)) {
    names.push_back(target);
    return;
  }
  const auto canonical = std::filesystem::canonical(p, error);
  // The canonical form makes two routes to the same folder compare equal, so each folder is listed
  // once.
  if (error || !visited.insert(canonical).second) return;
  // Sorted, so that the order does not depend on the file system.
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(p, error)) {
    const std::string name = entry.path().filename().native();
    // Names starting with a dot are skipped, and so is all they contain.
    if (!name.empty() && name[0] != '.') entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) CollectFilesOnce(CString(qlw::TextFromPath(entry)), names, visited);
}

}  // namespace

// A fresh visited set per call, so two calls on the same folder each list it in full.
void CUtils::CollectFiles(const CString& path, std::list<CString>& names) {
  std::set<std::filesystem::path> visited;
  CollectFilesOnce(path, names, visited);
}

bool CUtils::GetFilterPattern(const CString& filters, int index, CString& pattern) {
  pattern.Empty();
  if (index < 1) return false;
  // Fields alternate description, pattern, description, pattern ...
  int field = 0, start = 0;
  // Index 1 selects field 1, the first pattern: for "Text|*.txt|All|*.*", index 1 gives "*.txt"
  // and index 2 gives "*.*", which is refused.
  const int wanted = 2 * index - 1;
  while (start <= filters.GetLength()) {
    int bar = filters.Find(L'|', start);
    if (bar < 0) bar = filters.GetLength();
    if (field == wanted) {
      const CString candidate = filters.Mid(start, bar - start);
      // An empty or catch-all pattern counts as no specific pattern.
      if (candidate.IsEmpty() || candidate == L"*.*") return false;
      pattern = candidate;
      return true;
    }
    ++field;
    start = bar + 1;
  }
  return false;
}

bool CUtils::FilterHasExtension(const CString& extension, const CString& filter) {
  // A catch-all filter accepts every extension.
  if (filter.Find(L"*.*") >= 0) return true;
  CString ext = extension;
  // "*.TXT", ".txt" and "txt" all reduce to "txt".
  ext.Remove(L'*');
  ext.Remove(L'.');
  ext.MakeLower();
  if (ext.IsEmpty()) return false;
  CString lower = filter;
  lower.MakeLower();
  int position = 0;
  // Each of ';', '|', '*' and '.' separates tokens, so "Text|*.txt;*.log" yields "text", "txt" and
  // "log"; Tokenize sets position to -1 once no token is left.
  for (CString token = lower.Tokenize(L";|*.", position); position >= 0; token = lower.Tokenize(L";|*.", position))
    if (token == ext) return true;
  return false;
}

bool CUtils::FilterHasExtension(const CString& extension, const std::vector<CString>& filterList) {
  CString joined;
  MultiStringToString(filterList, joined);
  return FilterHasExtension(extension, joined);
}

// {"Text", "*.txt"} becomes "Text|*.txt||"; strings after the first empty one are dropped.
void CUtils::MultiStringToString(const std::vector<CString>& strings, CString& out) {
  out.Empty();
  for (const CString& s : strings) {
    if (s.IsEmpty()) break;
    out += s;
    out += L'|';
  }
  out += L'|';
}

bool CUtils::FileURLToPath(const CString& text, CString& path) {
  if (text.Left(7).CompareNoCase(L"file://") != 0) return false;
  CString rest = text.Mid(7);
  if (rest.Left(9).CompareNoCase(L"localhost") == 0) rest = rest.Mid(9);
  if (rest.IsEmpty() || rest[0] != L'/') return false;
  // Percent escapes are UTF-8 bytes.
  std::string utf8;
  for (int i = 0; i < rest.GetLength(); ++i) {
    const wchar_t c = rest[i];
    // A '%' that is not followed by two hexadecimal digits is kept as a literal character.
    if (c == L'%' && i + 2 < rest.GetLength() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
      utf8.push_back(char(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2])));
      i += 2;
    } else {
      utf8 += qlw::ToUtf8(std::wstring_view(&c, 1));
    }
  }
  path = CString(utf8.c_str());
  return true;
}

bool CUtils::PathToURL(const CString& path, CString& url) {
  wchar_t buffer[2084] = {};
  // The count is passed in as the buffer size and updated by the call.
  DWORD chars = 2084;
  if (UrlCreateFromPathW(path, buffer, &chars, 0) != S_OK) {
    url.Empty();
    return false;
  }
  url = buffer;
  return true;
}

// ---- Processes and the registry ----

bool CUtils::ComposeURL(const URLParts& parts, CString& out) {
  out.Empty();
  if (parts.scheme.IsEmpty()) return false;
  CString scheme = parts.scheme;
  scheme.MakeLower();
  // The port is written only when it is non-zero and differs from the scheme's default: "http"
  // with 80 gives no port, with 8080 gives ":8080"; the scheme keeps its original case in the
  // output.
  const int defaultPort = scheme == L"http" ? 80 : scheme == L"https" ? 443 : scheme == L"ftp" ? 21 : 0;
  out = parts.scheme + L"://" + parts.host;
  if (parts.port != 0 && parts.port != defaultPort) {
    CString port;
    port.Format(L":%d", parts.port);
    out += port;
  }
  out += parts.path + parts.extra;
  return true;
}

bool CUtils::GetProcessImagePath(HANDLE process, CString& out) {
  wchar_t buffer[MAX_PATH + 1] = {};
  DWORD size = MAX_PATH;
  if (QueryFullProcessImageNameW(process, 0, buffer, &size)) {
    out = buffer;
    return true;
  }
  // Used when the full image name cannot be queried for the handle.
  if (GetModuleFileNameExW(process, nullptr, buffer, MAX_PATH) > 0) {
    out = buffer;
    return true;
  }
  return false;
}

CUtils::EntryPoint CUtils::GetProcAddressByName(const char* functionName, LPCWSTR libraryName) {
  if (!functionName || !libraryName || !*libraryName) return nullptr;
  const std::string library = qlw::ToUtf8(libraryName);
  // RTLD_NOW resolves all of the library's symbols at load, so an incomplete library fails here
  // rather than on a later call.
  void* handle = dlopen(library.c_str(), RTLD_NOW);
  // The library stays loaded: the entry point must remain valid for the caller.
  return handle ? std::bit_cast<EntryPoint>(dlsym(handle, functionName)) : nullptr;
}

// The program is always quoted; with quoteArguments the whole argument text is quoted as one, so
// "a b" stays a single argument.
bool CUtils::RunProgram(const CString& program, const CString& arguments, bool quoteArguments) {
  if (!PathFileExistsW(program)) return false;
  CString commandLine = CString(L"\"") + program + L"\" ";
  if (quoteArguments)
    commandLine += CString(L"\"") + arguments + L"\"";
  else
    commandLine += arguments;
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info = {};
  // A writable copy, because CreateProcessW may modify the command line it is given.
  std::vector<wchar_t> buffer(commandLine.GetString(), commandLine.GetString() + commandLine.GetLength() + 1);
  if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Both handles are closed at once: the call returns as soon as the process starts, without
  // waiting for it.
  if (info.hThread) CloseHandle(info.hThread);
  if (info.hProcess) CloseHandle(info.hProcess);
  return true;
}

bool CUtils::RunProgram(const CString& program, const std::vector<CString>& arguments) {
  if (!PathFileExistsW(program)) return false;
  std::vector<std::wstring> list;
  list.reserve(arguments.size());
  for (const CString& a : arguments) list.emplace_back(a.GetString());
  // Each argument is handed over as its own item, so no quoting of the command line is needed.
  return qlw::LaunchProgram(program.GetString(), list);
}

bool CUtils::OpenWithShell(const CString& pathOrURL, bool report) {
  // Text with "://" after at least one character, or starting with "mailto:", is a URL and is not
  // canonicalized as a path.
  const bool isURL = pathOrURL.Find(L"://") > 0 || pathOrURL.Left(7).CompareNoCase(L"mailto:") == 0;
  CString target = pathOrURL;
  if (!isURL) CanonicalizePath(target);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof info;
  // No error dialogs are shown, and the call does not return before the execute has finished, so
  // GetLastError below belongs to it.
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpVerb = L"open";
  info.lpFile = target;
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return true;
  if (report) {
    const DWORD error = GetLastError();
    // With report, failure becomes an exception carrying the error code and the target instead of
    // a false return.
    if (isURL) throw CLXXBadURL(kLXSeverityMessage, error, __LINE__, target);
    throw CLXXBadPath(kLXSeverityMessage, error, __LINE__, target);
  }
  return false;
}

// Copies every value, then each subkey recursively, depth first; values already in the destination
// are overwritten and others kept, and a failure part way leaves what was already copied.
bool CUtils::CopyRegistryKey(HKEY source, HKEY destination) {
  DWORD maxName = 0, maxData = 0, maxSubKey = 0;
  if (RegQueryInfoKeyW(source, nullptr, nullptr, nullptr, nullptr, &maxSubKey, nullptr, nullptr, &maxName, &maxData,
                       nullptr, nullptr) != ERROR_SUCCESS)
    return false;
  // The sizes reported by the query exclude the terminating null, hence the extra room.
  std::vector<wchar_t> name(maxName + 2);
  std::vector<BYTE> data(maxData + 2);
  LSTATUS status = ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    // Both sizes are reset on each pass because each call overwrites them with the lengths it
    // returned.
    DWORD nameChars = static_cast<DWORD>(name.size()), type = 0, bytes = static_cast<DWORD>(data.size());
    status = RegEnumValueW(source, index, name.data(), &nameChars, nullptr, &type, data.data(), &bytes);
    if (status != ERROR_SUCCESS) break;
    if (RegSetValueExW(destination, name.data(), 0, type, data.data(), bytes) != ERROR_SUCCESS) return false;
  }
  // Only running out of values ends the loop normally; any other status fails the copy.
  if (status != ERROR_NO_MORE_ITEMS) return false;

  std::vector<wchar_t> subName(maxSubKey + 2);
  for (DWORD index = 0;; ++index) {
    DWORD nameChars = static_cast<DWORD>(subName.size());
    status = RegEnumKeyExW(source, index, subName.data(), &nameChars, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) break;
    HKEY from = nullptr, to = nullptr;
    if (RegOpenKeyExW(source, subName.data(), 0, KEY_READ, &from) != ERROR_SUCCESS) return false;
    if (RegCreateKeyExW(destination, subName.data(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &to, nullptr) != ERROR_SUCCESS) {
      RegCloseKey(from);
      return false;
    }
    const bool copied = CopyRegistryKey(from, to);
    RegCloseKey(from);
    RegCloseKey(to);
    if (!copied) return false;
  }
  return status == ERROR_NO_MORE_ITEMS;
}

// All three strings must be present, and the packed number and version text come from
// ParseVersionResource on the product version.
bool CUtils::GetAppVersionInfo(CString& product, CString& legalNotice, CString& versionText, uint32_t* packed) {
  wchar_t exe[MAX_PATH + 1] = {};
  if (GetModuleFileNameW(nullptr, exe, MAX_PATH) == 0) return false;
  const CString file = CString(exe) + L".exe";
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &handle);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfoW(file, handle, size, block.data())) return false;
  auto query = [&](LPCWSTR sub, CString& out) {
    LPVOID value = nullptr;
    UINT length = 0;
    // A query that succeeds without a value counts as missing.
    if (!VerQueryValueW(block.data(), sub, &value, &length) || !value) return false;
    out = static_cast<const wchar_t*>(value);
    return true;
  };
  CString version;
  if (!query(L"\\StringFileInfo\\080904b0\\ProductName", product) ||
      !query(L"\\StringFileInfo\\080904b0\\LegalCopyRight", legalNotice) ||
      !query(L"\\StringFileInfo\\080904b0\\ProductVersion", version))
    return false;
  return ParseVersionResource(version, packed, versionText);
}
