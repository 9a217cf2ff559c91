// Files dropped on the graphics pane: which are accepted, the question before many, and their
// addition to the document once the drop ends.
#include "GraphicsPane.h"

#include "FileTypes.h"
#include "GraphicsPaneBand.h"
#include "LXGdiplus.h"
#include "NativePaths.h"
#include "QlwDoc.h"
#include "Resources.h"

#include <algorithm>
#include <filesystem>

namespace {
// The types a drop may add to the document: crystals, text crystals, sessions, data and profiles.
constexpr std::uint32_t kDroppableTypes[] = {kFileTypeCrystal,  kFileTypeLXTX,        kFileTypeCrystal5, kFileTypeCrystalPre5,
                                             kFileTypeSession,  kFileTypeSessionPre6, kFileTypeDataset,  kFileTypeProfile,
                                             kFileTypeCIF,      kFileTypeRigaku,      kFileTypeStruplo};
}  // namespace

CGraphicsPaneDrop::~CGraphicsPaneDrop() = default;

// Any existing folder is accepted; a file only when its identified type is in kDroppableTypes. The
// error_code overloads make an unreadable path count as missing instead of throwing.
bool CGraphicsPaneDrop::IsAcceptablePath(const CString& path) {
  std::error_code error;
  const std::filesystem::path p = qlw::PathFromText(path.GetString());
  if (path.IsEmpty() || !std::filesystem::exists(p, error)) return false;
  if (std::filesystem::is_directory(p, error)) return true;
  const std::uint32_t type = IdentifyFileType(path.GetString(), true);
  return std::find(std::begin(kDroppableTypes), std::end(kDroppableTypes), type) != std::end(kDroppableTypes);
}

bool CGraphicsPaneDrop::IsAcceptableFile(CWnd*, const CString& path) { return IsAcceptablePath(path); }

// Paths are only collected here. EndDragTracking hands them to the document in one call once the
// drop ends.
bool CGraphicsPaneDrop::OpenFile(CWnd*, CPoint, const CString& path) {
  m_dropped.push_back(path);
  return true;
}

// Above kLotsOfFiles files the user is asked first, and a refusal cancels the whole drop before
// the base class sees the list. The frame is repainted whatever the answer, so the area the
// question covered is redrawn.
bool CGraphicsPaneDrop::BeginDrop(CWnd* window, FileList& list) {
  if (list.size() > kLotsOfFiles) {
    CLXXFileLotsOfFiles question(kLXSeverityUser, 0, 0, static_cast<long>(list.size()));
    const bool goOn = question.Report();
    if (CWnd* frame = m_pPane ? m_pPane->GetParentFrame() : nullptr) frame->UpdateWindow();
    if (!goOn) return false;
  }
  return CLXDropTarget::BeginDrop(window, list);
}

void CGraphicsPaneDrop::EndDragTracking(CWnd* window) {
  CQlwDoc* doc = m_pPane ? m_pPane->GetDocument() : nullptr;
  if (!m_dropped.empty() && doc) {
    // The dropped files come selected, alone.
    for (const CQLPatternPtr& p : CollectPatterns(doc->GetPatterns(), false, true, true)) p->SetSelected(false);
    // The list is moved out before AddFilesFromDrop runs. A moved-from vector is valid but
    // unspecified, so it is then cleared.
    const std::vector<CString> paths = std::move(m_dropped);
    m_dropped.clear();
    doc->AddFilesFromDrop(paths);
  }
  // This also clears when there is no document, so paths from a drop that could not be added never
  // reach the next drop.
  m_dropped.clear();
  CLXDropTarget::EndDragTracking(window);
}

void CGraphicsPaneDrop::DrawDropFeedback(CWnd*, CPoint, bool show) {
  if (!m_pPane || !m_pPane->IsInitialised()) return;
  CImagingPane& canvas = m_pPane->GetCanvas();
  if (!canvas.m_hWnd) return;
  if (show) {
    // While shown, the frame is the plot rectangle when printing. Otherwise it is the canvas
    // rectangle mapped into the canvas's client coordinates.
    CRect frame;
    if (m_pPane->m_bPrinting) {
      LXGraphics::CSyncRect plot;
      canvas.GetPlotRect(plot);
      plot.Sync();
      frame = plot.m_rect;
    } else {
      m_pPane->GetCanvasRect(frame);
      m_pPane->MapWindowPoints(&canvas, &frame);
    }
    frame.NormalizeRect();
    qlwplot::ShowDropFrame(&canvas, frame);
  } else {
    // Hiding removes the frame and invalidates the canvas layers, so the area beneath it is drawn
    // again.
    qlwplot::ShowDropFrame(&canvas, nullptr);
    canvas.InvalidateLayers(0, true);
  }
}
