/*
 * Wraps the platform file dialog with stored preferences and name checks. The constructor makes
 * sure the last visited folder still exists, falling back to the Documents folder. DoModal starts
 * the dialog in that folder with the filter index last used for the same filter text, which is
 * looked up by a hash of the filter. After OK it stores the new folder and index. OnFileNameOK
 * checks a chosen name, adding a missing extension, before the dialog may close. PromptExportFile
 * builds a save dialog's filter, title and proposed name for an export type, and answers the
 * chosen path and file type.
 */
#include "LXFileDialog.h"

#include "GdiPlus.h"
#include "LXDocTypes.h"
#include "LXMessage.h"
#include "Wnd.h"

#include <cwchar>
#include "LXPreferences.h"
#include "LXUtils.h"
#include "NativePaths.h"
#include "ShellFolders.h"

#include <algorithm>
#include <filesystem>

namespace {
std::filesystem::path FsPath(const CString& path) { return qlw::PathFromText(path.GetString()); }

// An empty path is never a directory.
bool IsDirectory(const CString& path) {
  std::error_code ec;
  return !path.IsEmpty() && std::filesystem::is_directory(FsPath(path), ec);
}

// The extension of the path's last component from its last ".", or empty.
CString NameExtension(const CString& path) {
  // For "/x/c.txt" the answer is ".txt". For "/a.b/c" the dot comes before the slash, so the
  // answer is empty.
  const int slash = path.ReverseFind(L'/');
  const int dot = path.ReverseFind(L'.');
  return dot > slash ? path.Mid(dot) : CString();
}

// "Text (*.txt)|*.txt||" gives the two fields "Text (*.txt)" and "*.txt". A last description
// without a pattern is dropped, so the fields always come in pairs.
std::vector<CString> SplitFilter(const CString& filter) {
  std::vector<CString> fields;
  int start = 0;
  while (start < filter.GetLength()) {
    int bar = filter.Find(L'|', start);
    if (bar < 0) bar = filter.GetLength();
    const CString field = filter.Mid(start, bar - start);
    // An empty field ends the list.
    if (field.IsEmpty()) break;
    fields.push_back(field);
    start = bar + 1;
  }
  if (fields.size() % 2) fields.pop_back();
  return fields;
}

CString ProposedName(LPCWSTR fileName) {
  // A proposed name never holds a folder separator.
  CString name = fileName ? fileName : L"";
  // "a/b" becomes "a&b".
  name.Replace(L'/', L'&');
  return name;
}

CWnd* OwnerOrMainWindow(CWnd* parent) {
  if (parent) return parent;
  HWND main = LXAppWindows::GetMainWindow();
  return main ? CWnd::FromHandle(main) : nullptr;
}
}  // namespace

CLXFileDialog::CLXFileDialog(BOOL open, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                             CWnd* parent)
    : CFileDialog(open, defaultExtension, ProposedName(fileName).GetString(),
                  flags | OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | (open ? 0u : OFN_OVERWRITEPROMPT), filter,
                  OwnerOrMainWindow(parent)),
      m_filterText(filter ? filter : L"") {
  // Without the preference store, nothing is checked.
  if (!g_pStore) return;
  const CPath last = g_pStore->m_LastVisitedFolder.Get();
  // The stored folder is replaced by the Documents folder, or by an empty path when that cannot be
  // found.
  if (!IsDirectory(last.m_strPath)) {
    wchar_t documents[MAX_PATH] = {};
    const bool found = SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents));
    g_pStore->m_LastVisitedFolder.Set(CPath(found ? documents : L""));
  }
}

// The title is kept in a member, so the pointer stored in m_ofn stays valid while the dialog
// lives.
void CLXFileDialog::SetTitle(const CString& title) {
  m_titleText = title.GetString();
  m_ofn.lpstrTitle = m_titleText.c_str();
}

// Each description and pattern pair counts as one filter.
int CLXFileDialog::GetFilterCount() const { return static_cast<int>(SplitFilter(m_filterText).size() / 2); }

std::vector<CString> CLXFileDialog::GetPathNames() const {
  std::vector<CString> names;
  for (POSITION p = GetStartPosition(); p;) names.push_back(GetNextPathName(p));
  return names;
}

// Each character updates the key as key × 33 + character, starting from 5381. For a single field
// "a" (97) this gives 5381 × 33 + 97 = 177670. An empty filter gives 0.
uint32_t CLXFileDialog::HashFilter(const CString& filter) {
  if (filter.IsEmpty()) return 0;
  uint32_t key = 5381;
  // The separators are the NULs of the dialog's own form, which are not hashed.
  for (const CString& field : SplitFilter(filter))
    for (int i = 0; i < field.GetLength(); ++i) key = key * 33u + static_cast<uint32_t>(field[i]);
  return key;
}

// 0 when there is no record for this filter, which leaves the dialog's own choice in place.
uint32_t CLXFileDialog::GetLastFilterIndex(const CString& filter) {
  if (!g_pStore) return 0;
  const uint32_t key = HashFilter(filter);
  auto& records = g_pStore->m_LastFileType;
  for (size_t i = 0; i < records.Count(); ++i) {
    const CLXFilterSelRec* rec = records.At(i);
    if (rec->filterKey == key) return rec->filterIndex;
  }
  return 0;
}

// Updates the record for the same key, or else writes a new one at index count.
void CLXFileDialog::SetLastFilterIndex(const CString& filter, uint32_t index) {
  if (!g_pStore) return;
  const uint32_t key = HashFilter(filter);
  auto& records = g_pStore->m_LastFileType;
  const size_t count = records.Count();
  for (size_t i = 0; i < count; ++i) {
    CLXFilterSelRec* rec = records.At(i);
    if (rec->filterKey == key) {
      rec->filterIndex = index;
      return;
    }
  }
  *records.At(count) = CLXFilterSelRec{key, index};
}

INT_PTR CLXFileDialog::DoModal() {
  if (g_pStore) {
    const CPath folder = g_pStore->m_LastVisitedFolder.Get();
    m_initialFolder = folder.m_strPath.GetString();
    m_ofn.lpstrInitialDir = m_initialFolder.empty() ? nullptr : m_initialFolder.c_str();
  }
  // 0 and -1 mean that the caller chose no index, so the stored one is used.
  if (m_ofn.nFilterIndex == 0 || m_ofn.nFilterIndex == static_cast<DWORD>(-1))
    m_ofn.nFilterIndex = GetLastFilterIndex(m_filterText);
  const INT_PTR result = CFileDialog::DoModal();
  // Cancel leaves the stored folder and filter index unchanged.
  if (result != IDOK || !g_pStore) return result;

  const std::vector<CString> names = GetPathNames();
  CString chosen = names.empty() ? CString() : names.front();
  // Falls back to GetPathName when the first listed name does not exist, as with a new save name.
  // An open dialog whose name still does not exist stores nothing.
  if (!PathFileExistsW(chosen)) chosen = GetPathName();
  if (m_bOpenFileDialog && !PathFileExistsW(chosen)) return result;
  // The stored folder is the parent of the chosen file. It is canonicalised and saved only when it
  // is a directory, together with the filter index.
  const CString folder(FsPath(chosen).parent_path().string().c_str());
  if (IsDirectory(folder)) {
    wchar_t canonical[MAX_PATH] = {};
    if (PathCanonicalizeW(canonical, folder.GetString())) g_pStore->m_LastVisitedFolder.Set(CPath(canonical));
    SetLastFilterIndex(m_filterText, m_ofn.nFilterIndex);
  }
  return result;
}

// Answers 0 to let the dialog close and 1 to keep it open. Each check that fails throws, and the
// catch reports the error and keeps the dialog open.
BOOL CLXFileDialog::OnFileNameOK() {
  try {
    const std::vector<CString> names = GetPathNames();
    if (names.empty()) return 1;
    // In a multiple open, every name must exist, and nothing else is checked.
    if (m_bOpenFileDialog && (m_ofn.Flags & OFN_ALLOWMULTISELECT) && names.size() > 1) {
      for (const CString& name : names)
        if (!PathFileExistsW(name)) throw CLXXFileOpenMultiBadName(kLXSeverityMessage, 0, __LINE__);
      return 0;
    }
    CString name = names.front();
    // Writes an amended name back into the file buffer; false when it does not fit.
    auto takeName = [this](const CString& amended) {
      // The amended name and its terminator must fit in nMaxFile characters. The second NUL ends
      // the buffer as a list of names.
      if (static_cast<DWORD>(amended.GetLength()) + 1 > m_ofn.nMaxFile) return false;
      std::wcsncpy(m_ofn.lpstrFile, amended.GetString(), m_ofn.nMaxFile);
      m_ofn.lpstrFile[amended.GetLength() + 1] = L'\0';
      return true;
    };
    // Filter indexes start at 1; 0 is taken as the first filter.
    const int index = static_cast<int>(m_ofn.nFilterIndex ? m_ofn.nFilterIndex : 1);
    CString pattern;
    const bool hasPattern = CUtils::GetFilterPattern(m_filterText, index, pattern);
    // The platform's dialog adds the chosen type's extension to a save name typed without one.
    if (!m_bOpenFileDialog && m_ofn.lpstrDefExt && *m_ofn.lpstrDefExt && NameExtension(name).IsEmpty()) {
      // The default extension is used unless the chosen filter's first pattern has a concrete
      // extension. For "*.jpg;*.jpeg" that is ".jpg".
      CString extension = CString(L".") + m_ofn.lpstrDefExt;
      if (hasPattern) {
        int position = 0;
        const CString candidate = NameExtension(pattern.Tokenize(L";", position));
        if (!candidate.IsEmpty() && candidate.Find(L'*') < 0) extension = candidate;
      }
      if (!takeName(name + extension)) return 1;
      name += extension;
    }
    // A name with an extension must exist when opening; when saving, its extension must appear in
    // the filter.
    const CString extension = NameExtension(name);
    if (!extension.IsEmpty()) {
      if (m_bOpenFileDialog) {
        if (!PathFileExistsW(name)) throw CLXXFileNotFound(kLXSeverityMessage, 0, __LINE__);
      } else if (!CUtils::FilterHasExtension(extension, m_filterText)) {
        throw CLXXFileSaveAsBadExt(kLXSeverityMessage, 0, __LINE__);
      }
      return 0;
    }
    // A save name without an extension reaches this point only when there is no default extension.
    if (!m_bOpenFileDialog) throw CLXXFileSaveAsNeedExt(kLXSeverityMessage, 0, __LINE__);
    if (PathFileExistsW(name)) return 0;
    // Splitting the pattern on "*" and ";" gives the extensions, so "*.txt;*.md" tries "name.txt"
    // and then "name.md". Tokenize sets position to -1 when no token is left.
    if (hasPattern) {
      int position = 0;
      for (CString piece = pattern.Tokenize(L"*;", position); position >= 0; piece = pattern.Tokenize(L"*;", position)) {
        const CString candidate = name + piece;
        if (!PathFileExistsW(candidate)) continue;
        // A name that does not fit the buffer is refused without a message.
        return takeName(candidate) ? 0 : 1;
      }
    }
    throw CLXXFileNotFound(kLXSeverityMessage, 0, __LINE__);
  } catch (CLXException& e) {
    e.Report();
    return 1;
  }
}

// "PNG (*.png)" gives "PNG (*.png)|*.png|". A name without parentheses gives "name||".
bool CLXFileDialog::GetFilterFromName(const CString& filterName, CString& filter) {
  filter.Empty();
  const int open = filterName.ReverseFind(L'('), close = filterName.ReverseFind(L')');
  if (filterName.IsEmpty()) return false;
  filter = filterName + L"|";
  if (open >= 0 && close > open) filter += filterName.Mid(open + 1, close - open - 1);
  filter += L"|";
  return !filter.IsEmpty();
}

// The extension is removed only when its dot follows the last separator. "Report.v2/plan.doc" with
// " Image" becomes "Report.v2&plan Image" after the replacements.
CString CLXFileDialog::MakeExportFileName(const CString& name, const CString& suffix) {
  CString base = name;
  if (base.IsEmpty()) base = L"Untitled";
  const int dot = base.ReverseFind(L'.');
  const int slash = std::max(base.ReverseFind(L'/'), base.ReverseFind(L'\\'));
  if (dot > slash && dot >= 0) base = base.Left(dot);
  if (base.IsEmpty()) base = L"Untitled";
  base += suffix;
  base.Trim();
  static const struct {
    wchar_t from, to;
  } kReplacements[] = {{L'\\', L'&'}, {L'/', L'&'}, {L':', L'-'},  {L'*', L'+'}, {L'?', L'!'},
                       {L'|', L'!'},  {L'"', L'\''}, {L'<', L'['}, {L'>', L']'}};
  for (const auto& r : kReplacements) base.Replace(r.from, r.to);
  return base;
}

namespace {
// Export types the dialog knows by number: their filter, type name and name suffix.
struct ExportType {
  UINT type;
  const wchar_t* filter;
  const wchar_t* typeName;
  const wchar_t* suffix;
};
// Type 49 has no fixed filter; its filter is built from the installed image encoders.
const ExportType kExportTypes[] = {
    {43, L"BMP (*.bmp;*.di;*.rle)|*.bmp;*.dib;*.rle|", L"Image file", L" Image"},
    // The program's vector drawings are written as SVG.
    {45, L"SVG (*.svg)|*.svg|", L"SVG image", L" Image"},
    {46, L"GIF (*.gif)|*.gif|", L"Image file", L" Image"},
    {47, L"HTML File (*.html;*.htm)|*.html;*.htm|", L"Web page", L""},
    {49, nullptr, L"Image file", L" Image"},
    {50, L"JPEG (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|", L"Image file", L" Image"},
    {54, L"PNG (*.png)|*.png|", L"Image file", L" Image"},
    {57, L"Text File (*.txt)|*.txt|", L"Text file", L""},
    {58, L"TIFF (*.tif;*.tiff)|*.tif;*.tiff|", L"Image file", L" Image"},
};

// One description and pattern per image encoder of the drawing layer; patterns in lower case so
// that they match names without regard to case.
CString EncoderFilter() {
  // The first call gives the count and the byte size, and the buffer then holds the codec array
  // together with the strings it points to.
  UINT count = 0, size = 0;
  if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || count == 0) return CString();
  std::vector<BYTE> storage(size);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(storage.data());
  if (Gdiplus::GetImageEncoders(count, size, codecs) != Gdiplus::Ok) return CString();
  CString filter;
  for (UINT i = 0; i < count; ++i) {
    CString patterns = codecs[i].FilenameExtension ? codecs[i].FilenameExtension : L"";
    patterns.MakeLower();
    // Each encoder adds a "description (patterns)|patterns|" pair.
    filter.AppendFormat(L"%s (%s)|%s|", codecs[i].FormatDescription ? codecs[i].FormatDescription : L"",
                        patterns.GetString(), patterns.GetString());
  }
  return filter;
}
}  // namespace

// Returns false on cancel. On OK, the path is written, and the file type too when the chosen
// extension belongs to another type.
bool CLXFileDialog::PromptExportFile(CWnd* parent, const CString& fileName, const CString& suffixIn,
                                     const CString& typeNameIn, bool addAllFiles, UINT* fileType, CString* path) {
  const UINT type = fileType ? *fileType : 0;
  CString defaultExtension;
  GetFileTypeExtension(type, defaultExtension);
  // The default extension is passed on without its dot, since the save check adds the "." itself.
  if (defaultExtension.Left(1) == L".") defaultExtension = defaultExtension.Mid(1);

  CString filter, typeName = typeNameIn, suffix = suffixIn;
  // A table entry gives the filter. The caller's type name and suffix win over the entry's.
  for (const ExportType& e : kExportTypes) {
    if (e.type != type) continue;
    filter = e.filter ? CString(e.filter) : EncoderFilter();
    if (typeName.IsEmpty()) typeName = e.typeName;
    if (suffix.IsEmpty()) suffix = e.suffix;
  }
  // Any other type: the filter and the name of the document template registered for it.
  const CLXDocTypeRow* row = filter.IsEmpty() && type != 0 ? LXDocTypes::FindRowForFileType(type) : nullptr;
  if (row) {
    CString filterName;
    if (LXDocTypes::GetDocString(*row, 3, filterName)) GetFilterFromName(filterName, filter);
    if (typeName.IsEmpty()) LXDocTypes::GetDocString(*row, 2, typeName);
  }
  // The extra "|" makes an empty field, which ends the list.
  if (!filter.IsEmpty()) {
    if (addAllFiles) filter += L"All Files|*.*|";
    filter += L"|";
  }
  CString title;
  title.Format(L"Export to %s:", typeName.GetString());

  CString name = fileName;
  // With no name given, the parent window's title becomes the base of the proposed name.
  if (name.IsEmpty() && parent && parent->m_hWnd) parent->GetWindowText(name);
  const CString proposed = MakeExportFileName(name, suffix);

  CLXFileDialog dialog(FALSE, defaultExtension, proposed, 0, filter, parent);
  dialog.SetTitle(title);
  if (dialog.DoModal() != IDOK) return false;
  if (path) *path = dialog.GetPathName();
  std::vector<uint32_t> types;
  FileTypesFromExtension(NameExtension(dialog.GetPathName()), types);
  // The type changes only when the chosen extension does not map to the requested one; the first
  // matching type is taken.
  if (fileType && !types.empty() && std::find(types.begin(), types.end(), type) == types.end()) *fileType = types.front();
  return true;
}
