// The drag protocol of a file drop.
#include "LXDropTarget.h"

#include <algorithm>
#include <filesystem>

#include "LXApp.h"
#include "LXGdiplus.h"
#include "LXUtils.h"
#include "NativePaths.h"

// Shared by every drop target; it is true only while a drop of more than one file is being opened
// (see OnDrop).
bool CLXDropTarget::s_droppingSeveral = false;

// Lets the code that opens each file know that it is one of several files in a single drop.
bool CLXDropTarget::IsDroppingSeveralFiles() { return s_droppingSeveral; }

namespace {

// Sorted, hidden entries skipped; links to folders are not followed, so a link back up the
// tree cannot make the walk endless or open a folder twice.
void WalkFolder(const std::filesystem::path& folder, CLXDropTarget::FileList& list) {
  // With an error code, a folder that cannot be opened yields no entries instead of throwing, and
  // the later checks answer false on failure.
  std::error_code error;
  std::vector<std::filesystem::path> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().native();
    if (!name.empty() && name[0] != '.') entries.push_back(entry.path());
  }
  // Paths compare element by element, so the files come in name order whatever order the file
  // system lists them in.
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    // is_directory follows the link, so a link to a folder is skipped; a link to a file is
    // resolved and only added when that succeeds.
    if (std::filesystem::is_symlink(entry, error)) {
      if (std::filesystem::is_directory(entry, error)) continue;
      CString target;
      if (CUtils::ResolveShortcut(CString(qlw::TextFromPath(entry)), target)) list.push_back(target);
      continue;
    }
    if (std::filesystem::is_directory(entry, error)) {
      WalkFolder(entry, list);
    } else {
      list.push_back(CString(qlw::TextFromPath(entry)));
    }
  }
}

}  // namespace

// Detaches the Qt bridge, so drag events that arrive later never reach a destroyed target.
CLXDropTarget::~CLXDropTarget() { Revoke(); }

// A folder adds all of its files, found recursively. A shortcut that cannot be resolved is added
// as its own path, because a failed resolve may have changed target.
void CLXDropTarget::AddDroppedPath(CWnd*, const CString& path, FileList& list) {
  std::error_code error;
  const std::filesystem::path p = qlw::PathFromText(path.GetString());
  if (std::filesystem::is_directory(p, error)) {
    WalkFolder(p, list);
    return;
  }
  CString target = path;
  if (CUtils::IsShortcut(path) && !CUtils::ResolveShortcut(path, target)) target = path;
  list.push_back(target);
}

// Showing draws the focus frame. Hiding invalidates the whole window so that the repaint erases
// the frame. The point is not used.
void CLXDropTarget::DrawDropFeedback(CWnd* window, CPoint, bool show) {
  if (!window || !window->m_hWnd) return;
  if (show) DrawFocusFrame(window, nullptr);
  else window->Invalidate(TRUE);
}

// OpenFile is reached only for a file that IsAcceptableFile passes.
bool CLXDropTarget::OpenDroppedFile(CWnd* window, CPoint point, const CString& path) {
  return IsAcceptableFile(window, path) && OpenFile(window, point, path);
}

// A zero cookie means BeginDrop started no cancellable session, so there is nothing to end.
void CLXDropTarget::EndDragTracking(CWnd* window) {
  if (m_nCancelCookie) CLXApp::EndCancellable(m_nCancelCookie);
  m_nCancelCookie = 0;
  DrawDropFeedback(window, CPoint(0, 0), false);
}

// Only a list of two or more files gets a cancellable session, which can set m_bCancelled. One
// file gets no cookie. The answer is always true, so the drop goes on.
bool CLXDropTarget::BeginDrop(CWnd*, FileList& list) {
  if (list.size() >= 2) m_nCancelCookie = CLXApp::BeginCancellable(nullptr, &m_bCancelled, false);
  return true;
}

// PollCancelInput runs after each file so that a cancel can stop the loop before the next one. The
// result is true when at least one file opened.
bool CLXDropTarget::OpenFiles(CWnd* window, CPoint point, FileList& list) {
  bool opened = false;
  for (const CString& path : list) {
    if (m_bCancelled) break;
    if (OpenDroppedFile(window, point, path)) opened = true;
    CLXApp::PollCancelInput();
  }
  return opened;
}

// Three modes. With only accepted, the loop stops at the first acceptable entry. With only list,
// every entry is added. With both, only acceptable entries are added. A folder is never resolved
// as a shortcut.
void CLXDropTarget::ReadDroppedFiles(CWnd* window, DropHandle drop, FileList* list, bool* accepted) {
  if (!drop || (!list && !accepted)) return;
  if (accepted) *accepted = false;
  for (const CString& name : *drop) {
    if (accepted && !list && *accepted) break;
    CString path = name;
    std::error_code error;
    if (!std::filesystem::is_directory(qlw::PathFromText(path.GetString()), error) && CUtils::IsShortcut(path)) {
      CString target;
      if (CUtils::ResolveShortcut(path, target)) path = target;
    }
    bool acceptable = false;
    if (accepted) {
      acceptable = IsAcceptableFile(window, path);
      if (acceptable) *accepted = true;
    }
    if (list && (!accepted || acceptable)) AddDroppedPath(window, path, *list);
  }
}

// Only checks whether any entry is acceptable, without building a list. DragOver and Drop rely on
// the remembered answer.
DWORD CLXDropTarget::OnDragEnter(CWnd* window, CLXDropData* data, DWORD, CPoint) {
  m_bDragActive = true;
  m_bAccepted = false;
  try {
    if (data && data->HasFiles()) ReadDroppedFiles(window, data->GetDropHandle(), nullptr, &m_bAccepted);
  } catch (...) {
    // A drag that cannot be read is simply refused.
    m_bAccepted = false;
  }
  return m_bAccepted ? DROPEFFECT_COPY : DROPEFFECT_NONE;
}

// The feedback is redrawn on every move, because a repaint of the window may have erased it.
DWORD CLXDropTarget::OnDragOver(CWnd* window, CLXDropData*, DWORD, CPoint point) {
  if (!m_bDragActive || !m_bAccepted) return DROPEFFECT_NONE;
  DrawDropFeedback(window, point, true);
  return DROPEFFECT_COPY;
}

void CLXDropTarget::OnDragLeave(CWnd* window) {
  if (m_bDragActive) DrawDropFeedback(window, CPoint(0, 0), false);
  m_bDragActive = m_bAccepted = false;
}

// A drop is opened only when its drag entered and was accepted. The window is shown, the files are
// listed and opened, and the session is ended. The drag state and file list are always reset
// afterwards.
BOOL CLXDropTarget::OnDrop(CWnd* window, CLXDropData* data, DWORD, CPoint point) {
  BOOL result = FALSE;
  if (m_bDragActive && m_bAccepted) {
    // A cancel of an earlier drop must not keep this one from opening anything.
    m_bCancelled = false;
    DropHandle drop = data ? data->GetDropHandle() : nullptr;
    if (!drop) {
      m_bDragActive = m_bAccepted = false;
      m_files.clear();
      return FALSE;
    }
    try {
      if (window && window->m_hWnd) CUtils::ShowWindowKeepState(window->m_hWnd, true);
      ReadDroppedFiles(window, drop, &m_files, nullptr);
      if (BeginDrop(window, m_files)) {
        // The previous value is restored on both the normal and the throwing path, so a nested
        // drop leaves the outer one's flag unchanged.
        const bool saved = s_droppingSeveral;
        if (m_files.size() > 1) s_droppingSeveral = true;
        try {
          result = OpenFiles(window, point, m_files) ? TRUE : FALSE;
        } catch (...) {
          s_droppingSeveral = saved;
          throw;
        }
        s_droppingSeveral = saved;
        EndDragTracking(window);
      } else {
        DrawDropFeedback(window, point, false);
      }
    } catch (...) {
      // Failures of a drop never reach the file manager: the drop just has no effect.
      EndDragTracking(window);
      result = FALSE;
    }
  }
  // Reset after every drop, accepted or not, so that the next drag starts with no state.
  m_bDragActive = m_bAccepted = false;
  m_files.clear();
  return result;
}
