// The structures pane: layout and title band, rows from the document, selection both ways,
// hints, and the pane's commands.
#include "StructuresPane.h"

#include "LXApp.h"
#include "LXGdiplus.h"
#include "LXMessage.h"
#include "LXText.h"
#include "LXUtils.h"
#include "MenuXP.h"
#include "NativePaths.h"
#include "QLCrystalPattern.h"
#include "QLMixturePattern.h"
#include "FileTypes.h"
#include "Preferences.h"
#include "QlwDoc.h"
#include "RedrawLock.h"
#include "WndQt.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <filesystem>

IMPLEMENT_DYNCREATE(CStructuresPane, CFormView)

namespace {
// Posted after a chosen reflexion's hint, so the other panes hear of the new selection.
constexpr UINT kMsgPostedSelection = WM_USER + 0x325;
}  // namespace

// The two dataset-read messages, sync and async, share one handler, and so do the two alpha-button
// messages. The posted-selection message is private to this pane and comes back through
// PostMessageW from OnUpdate.
BEGIN_MESSAGE_MAP(CStructuresPane, CFormView)
  ON_WM_SIZE()
  ON_WM_SETFOCUS()
  ON_WM_CONTEXTMENU()
  ON_WM_KEYDOWN()
  ON_REGISTERED_MESSAGE(g_msgDatasetReadSync, &CStructuresPane::OnDatasetRead)
  ON_REGISTERED_MESSAGE(g_msgDatasetReadAsync, &CStructuresPane::OnDatasetRead)
  ON_REGISTERED_MESSAGE(g_msgAlphaButtonChangedSync, &CStructuresPane::OnAlphaButtonMenuItem)
  ON_REGISTERED_MESSAGE(g_msgAlphaButtonChangedAsync, &CStructuresPane::OnAlphaButtonMenuItem)
  ON_MESSAGE(kMsgPostedSelection, &CStructuresPane::OnPostedSelection)
END_MESSAGE_MAP()

namespace {
// ARGB value handed to Gdiplus::Color for the title band's fill in OnDraw.
constexpr DWORD kBandColour = 0xFFFBFBFBu;
// ARGB text colour handed to DrawTextBox for the title in OnDraw.
constexpr DWORD kTitleGrey = 0xFF888888u;
// The file types "+" offers, in order.
const std::vector<uint32_t> kAddFileTypes = {10, 11, 4, 4, 6, 12, 22, 3, 34, 37, 13};

// Depth-first search for target among the components of any pattern in list, at any depth.
// Top-level entries themselves never match. For example, with list [M], where M holds [A, N] and N
// holds [B], target B is found on the recursive call over [A, N], but target M returns false.
// Patterns whose GetComponents gives null are skipped.
bool HoldsComponent(const CQLPatternList& list, const CQLPattern* target) {
  for (const CQLPatternPtr& p : list)
    if (const CQLPatternList* components = p->GetComponents()) {
      for (const CQLPatternPtr& c : *components)
        if (c.get() == target) return true;
      if (HoldsComponent(*components, target)) return true;
    }
  return false;
}

// Clears the selected flag of every component at every depth and leaves the mixture's own flag
// alone. A pattern without a component list is a no-op.
void DeselectComponents(CQLPattern& mixture) {
  if (CQLPatternList* components = mixture.GetComponents())
    for (const CQLPatternPtr& c : *components) {
      c->SetSelected(false);
      DeselectComponents(*c);
    }
}

// Appends, without clearing out first, each descendant component and its current flag in
// depth-first order, so OnListStateChanged can put the flags back afterwards.
void CollectComponentFlags(CQLPattern& mixture, std::vector<std::pair<CQLPattern*, bool>>& out) {
  if (CQLPatternList* components = mixture.GetComponents())
    for (const CQLPatternPtr& c : *components) {
      out.emplace_back(c.get(), c->IsSelected());
      CollectComponentFlags(*c, out);
    }
}

// Raises the flag for the guard's lifetime and then restores the earlier value rather than false,
// so a nested scope leaves an outer scope's true in place. The value is also restored when an
// exception unwinds through the scope.
struct UpdatingScope {
  bool& flag;
  bool before;
  explicit UpdatingScope(bool& f) : flag(f), before(f) { flag = true; }
  ~UpdatingScope() { flag = before; }
};
}  // namespace

// Both buttons start as flat image push buttons. Their images and menus are only given in
// OnInitialUpdate.
CStructuresPane::CStructuresPane()
    : CFormView(kTemplateId),
      m_addButton(CAlphaButton::kPush, CAlphaButton::kImage, CAlphaButton::kFlat, 0),
      m_actionButton(CAlphaButton::kPush, CAlphaButton::kImage, CAlphaButton::kFlat, 0) {}

// Hands both buttons a null menu and owner before m_actionMenu and m_addMenu, attached in
// OnInitialUpdate, are destroyed with the pane.
CStructuresPane::~CStructuresPane() {
  m_addButton.AttachMenu(nullptr, nullptr, true, 0);
  m_actionButton.AttachMenu(nullptr, nullptr, true, 0);
}

// Null when the attached document is not a CQlwDoc; the callers below that use it test for null
// first.
CQlwDoc* CStructuresPane::GetDocument() const { return dynamic_cast<CQlwDoc*>(m_pDocument); }

// Failing to register the private class throws instead of returning FALSE. WS_CLIPCHILDREN keeps
// OnDraw's fills from painting over the buttons and the list.
BOOL CStructuresPane::PreCreateWindow(CREATESTRUCTW& cs) {
  if (!CUtils::UseOwnWindowClass(cs, L"Quillonographic-CStructuresPane"))
    throw CLXXMFC(L"Unable to register the patterns pane's window class.", kLXSeverityMessage, 0, __LINE__);
  cs.style |= WS_CLIPCHILDREN;
  return CFormView::PreCreateWindow(cs);
}

void CStructuresPane::DoDataExchange(CDataExchange* dx) {
  CFormView::DoDataExchange(dx);
  DDX_Control(dx, kActionButtonId, m_actionButton);
  DDX_Control(dx, kAddButtonId, m_addButton);
  DDX_Control(dx, kStaticId, m_static);
  DDX_Control(dx, kTitleId, m_title);
  DDX_Control(dx, kListId, m_list);
}

// Before initialisation the controls have no usable rectangles, so the stored preferred width (200
// without preferences) by 150 is returned. Afterwards, with 24-pixel buttons, m_separatorY 30 and
// rows 18 high, the minimum is 128 by 30+1+54 = 85. The max with 1 keeps three pixels below the
// band even if the row height reads as zero.
void CStructuresPane::GetMinSize(SIZE& out) const {
  if (m_bNotInitialised) {
    out.cx = g_pPreferences ? g_pPreferences->m_StructuresWinWidth.Get() : 200;
    out.cy = 150;
    return;
  }
  CRect add, action;
  m_addButton.GetWindowRect(&add);
  m_actionButton.GetWindowRect(&action);
  // The title, both buttons and a few rows of the list.
  out.cx = add.Width() + action.Width() + 80;
  out.cy = m_separatorY + 1 + 3 * std::max(m_list.GetRowHeight(), 1);
}

// Setup runs only on the first call; later calls just reach CFormView. m_bNotInitialised stays set
// until CFormView::OnInitialUpdate has returned, so notifications and hints that arrive during
// setup are ignored. Refresh and LayOut, which return early while it is set, are therefore called
// last.
void CStructuresPane::OnInitialUpdate() {
  if (m_bNotInitialised) {
    CMenuXP::SetWindowMenuProp(this);
    // The pane places its children itself.
    if (QWidget* host = qlw::WidgetOf(m_hWnd)) delete host->layout();
    m_list.Initialise(this, 4, nullptr);
    m_actionButton.LoadImages(2002, 2002);
    m_addButton.LoadImages(2003, 2003);
    // Both menu resources must load; failing either one is fatal.
    if (!m_actionMenu.LoadMenu(144) || !m_addMenu.LoadMenu(145)) throw CLXXCantLoadResource(kLXSeverityFatal, 0, __LINE__);
    // Menu commands go to the frame, whose routing reaches this pane and the document.
    m_actionButton.AttachMenu(&m_actionMenu, GetParentFrame(), true, 0);
    m_actionButton.SetMenuKind(CAlphaButton::kMenuOnPress);
    m_addButton.AttachMenu(&m_addMenu, GetParentFrame(), true, 0);
    m_addButton.SetMenuKind(CAlphaButton::kMenuOnHold);
    if (CFont* font = m_title.GetFont()) {
      LOGFONTW lf{};
      font->GetLogFont(&lf);
      // Weight 700 is bold. m_boldFont is a member because the label keeps using the font after
      // this block ends.
      lf.lfWeight = 700;
      m_boldFont.CreateFontIndirect(&lf);
      m_title.SetFont(&m_boldFont);
    }
    // The band's own drawing shows the title: the label keeps its place for the layout only.
    m_title.ShowWindow(SW_HIDE);
    // The static shares the list's rectangle in LayOut and stays hidden.
    m_static.ShowWindow(SW_HIDE);
    if (!m_bToolTipsEnabled) m_bToolTipsEnabled = true;
    CFormView::OnInitialUpdate();
    m_bNotInitialised = false;
    Refresh();
    LayOut();
    return;
  }
  CFormView::OnInitialUpdate();
}

// The band is 1.5 times the menu-bar height: SM_CYMENU 20 gives a 30-pixel band, with 24-pixel
// buttons at y 3. With client.right 300, the action button sits at x 272, the add button at 244,
// and the title spans 4 to 240. The list fills everything below the separator. Buttons never go
// below 12 pixels, and the max(0, …) terms keep widths and heights non-negative in a tiny pane.
// m_separatorY is kept for OnDraw and GetMinSize.
void CStructuresPane::LayOut() {
  if (m_bNotInitialised) return;
  CRect client;
  GetClientRect(&client);
  const int band = (3 * GetSystemMetrics(SM_CYMENU)) / 2;
  m_separatorY = band;
  const int button = std::max(band - 6, 12);
  const int top = (band - button) / 2;
  m_actionButton.MoveWindow(client.right - 4 - button, top, button, button);
  m_addButton.MoveWindow(client.right - 8 - 2 * button, top, button, button);
  m_title.MoveWindow(4, 0, std::max(0, static_cast<int>(client.right) - 16 - 2 * button), band);
  m_static.MoveWindow(0, band + 1, client.Width(), std::max(0, static_cast<int>(client.bottom) - band - 1));
  m_list.MoveWindow(0, band + 1, client.Width(), std::max(0, static_cast<int>(client.bottom) - band - 1));
  m_list.FitColumnsToWidth();
}

void CStructuresPane::OnSize(UINT, int, int) {
  // Default runs the base size handling first. Invalidate(FALSE) skips erasing because OnDraw
  // fills the whole client area itself.
  Default();
  LayOut();
  Invalidate(FALSE);
}

void CStructuresPane::OnSetFocus(CWnd*) {
  Default();
  // Keyboard focus is passed on to the list once it exists.
  if (!m_bNotInitialised && m_list.m_hWnd) m_list.SetFocus();
}

void CStructuresPane::OnDraw(CDC* dc) {
  if (!dc) return;
  CRect client;
  GetClientRect(&client);
  Gdiplus::Graphics g(dc->m_hDC);
  Gdiplus::SolidBrush band{Gdiplus::Color(kBandColour)};
  // Band fill above the separator.
  g.FillRectangle(&band, 0, 0, client.Width(), m_separatorY);
  Gdiplus::SolidBrush below{Gdiplus::Color(CStructuresList::kBackground)};
  // The area below the separator gets the list's background colour, behind the list.
  g.FillRectangle(&below, 0, m_separatorY, client.Width(), std::max(0, static_cast<int>(client.bottom) - m_separatorY));
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  // The separator uses the system button-shadow colour, made fully opaque.
  Gdiplus::Pen line(Gdiplus::Color(0xFF, GetRValue(shadow), GetGValue(shadow), GetBValue(shadow)), 1.0f);
  g.DrawLine(&line, 0.0f, static_cast<float>(m_separatorY), static_cast<float>(client.right), static_cast<float>(m_separatorY));
  if (!m_title.m_hWnd) return;
  CString text;
  m_title.GetWindowText(text);
  LOGFONTW lf{};
  CString face = L"Liberation Sans";
  float size = 9.0f;
  UINT style = 0x48601;
  // The label's font gives the face and size. A pixel height is turned into points through the
  // screen DPI: lfHeight -16 at 96 dpi gives 12 pt, drawn at 13 because of the +1 below. Without a
  // font, 9 pt is drawn at 10.
  if (CFont* font = m_title.GetFont(); font && font->GetLogFont(&lf)) {
    face = lf.lfFaceName;
    if (lf.lfHeight != 0) size = std::abs(static_cast<float>(lf.lfHeight)) * 72.0f / static_cast<float>(g_screenDpi);
    if (lf.lfItalic) style |= 0x2;
  }
  CRect label;
  // The text goes into the hidden label's rectangle, converted to client coordinates, so LayOut
  // alone decides where the title appears.
  m_title.GetWindowRect(&label);
  ScreenToClient(&label);
  DrawTextBox(&g, text.GetString(), face, size + 1.0f, style, kTitleGrey,
              LXGraphics::CSyncRect(static_cast<float>(label.left), static_cast<float>(label.top),
                                    static_cast<float>(label.right), static_cast<float>(label.bottom)));
}

// ---- Rows --------------------------------------------------------------------------------
void CStructuresPane::Refresh() {
  // Does nothing before initialisation. Otherwise it rebuilds the rows and re-enables all four
  // controls.
  if (m_bNotInitialised) return;
  RebuildRows();
  m_title.EnableWindow(TRUE);
  m_list.EnableWindow(TRUE);
  m_addButton.EnableWindow(TRUE);
  m_actionButton.EnableWindow(TRUE);
}

void CStructuresPane::RebuildRows() {
  {
    // The redraw lock holds painting back during the rebuild. m_bUpdating makes OnNotify ignore
    // the list notifications raised by the count change and SyncSelection, so they are not written
    // back into the patterns.
    CRedrawLock lock(&m_list);
    UpdatingScope updating(m_bUpdating);
    // The top row is remembered so the scroll position can be restored after the rebuild.
    const int top = m_list.GetTopIndex();
    m_list.BuildRows();
    const int count = static_cast<int>(m_list.GetRows().size());
    // The row count changes without a reset of the view, so the selection is set from the flags.
    if (!m_list.SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOINVALIDATEALL) && count > 0)
      throw CLXXStructuresMemErr(kLXSeverityMessage, count, __LINE__);
    m_list.SyncSelection();
    // The scroll is restored only if the old top row still exists and the list has moved away from
    // it.
    if (top > 0 && top < count && m_list.GetTopIndex() != top) m_list.ScrollRowToTop(top);
  }
  // This runs after the inner scope, so the redraw lock is already released when the list
  // repaints.
  m_list.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The rows follow the document; only a change the pane made itself is announced, so reading a
// saved session does not leave it modified.
void CStructuresPane::NotifyListChanged() {
  Refresh();
  SendHint(kHintPatternTree, true);
  if (m_list.m_hWnd) m_list.SetFocus();
}

// With fromPane the hint names this pane as its sender, otherwise nobody. Without a document
// nothing is sent.
void CStructuresPane::SendHint(std::int32_t code, bool fromPane) {
  CQlwDoc* doc = GetDocument();
  if (!doc) return;
  CUpdateHint hint(code, doc, fromPane ? this : nullptr, false);
  doc->DispatchUpdateHint(hint);
}

// ---- Selection ---------------------------------------------------------------------------
BOOL CStructuresPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Only the list's notifications are turned into pattern flags, and only outside setup and
  // outside the pane's own update scopes. Exceptions are reported here so none escapes the window
  // procedure.
  if (hdr && hdr->idFrom == kListId && !m_bNotInitialised && !m_bUpdating) {
    try {
      if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
        if (nm->uChanged & LVIF_STATE) {
          const int count = static_cast<int>(m_list.GetRows().size());
          // An iItem below zero means the change applies to every item. With no rows the range is
          // 0..-1, which OnListStateChanged reduces to an empty loop.
          if (nm->iItem < 0) OnListStateChanged(0, count - 1, nm->uOldState, nm->uNewState);
          else OnListStateChanged(nm->iItem, nm->iItem, nm->uOldState, nm->uNewState);
        }
      } else if (hdr->code == LVN_ODSTATECHANGED) {
        auto* nm = reinterpret_cast<NMLVODSTATECHANGE*>(lParam);
        OnListStateChanged(nm->iFrom, nm->iTo, nm->uOldState, nm->uNewState);
      }
    } catch (CLXException& e) {
      e.Report();
    }
  }
  BOOL answer = FALSE;
  // Tooltip notifications are answered before the base class sees the message.
  if (AnswerToolTipNotify(lParam, result, answer)) return answer;
  return CFormView::OnNotify(wParam, lParam, result);
}

void CStructuresPane::OnListStateChanged(int first, int last, UINT oldState, UINT newState) {
  // Changes that leave the selected bit alone, such as focus-only changes, are dropped.
  if (((oldState ^ newState) & LVIS_SELECTED) == 0) return;
  const bool selected = (newState & LVIS_SELECTED) != 0;
  // A negative GetKeyState means the key was down when the message was generated.
  const bool modifiers = ::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_SHIFT) < 0;
  const auto& rows = m_list.GetRows();
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(rows.size()) - 1);
  // The range is clamped to the rows. Even an empty range still sends the selection hint below.
  for (int r = first; r <= last; ++r) {
    CQLPattern& p = *rows[static_cast<size_t>(r)].pattern;
    // Clearing a mixture's flag clears its components' too; with Ctrl or Shift they keep theirs.
    std::vector<std::pair<CQLPattern*, bool>> kept;
    if (!selected && modifiers) CollectComponentFlags(p, kept);
    p.SetSelected(selected);
    if (!selected && !modifiers && p.GetComponents()) DeselectComponents(p);
    for (const auto& [component, flag] : kept) component->SetSelected(flag);
  }
  SendHint(kHintPaneSelection, true);
}

// Arrives after the reflexion hint has finished its dispatch. It announces the list's new
// selection with this pane as the sender.
LRESULT CStructuresPane::OnPostedSelection(WPARAM, LPARAM) {
  if (!m_bNotInitialised) SendHint(kHintPaneSelection, true);
  return 0;
}

// ---- Hints -------------------------------------------------------------------------------
void CStructuresPane::OnUpdate(CView* sender, LPARAM hint, CObject* hintObject) {
  // The LPARAM carries a CUpdateHint pointer, or zero for a plain update.
  auto* update = reinterpret_cast<CUpdateHint*>(hint);
  if (m_bNotInitialised) return;
  if (!update) {
    // A plain update of every view: a document was just read.
    Refresh();
    CFormView::OnUpdate(sender, hint, hintObject);
    return;
  }
  // Hints about other documents are ignored.
  if (update->document != GetDocument()) return;
  try {
    switch (update->code) {
      // A colour change only needs a repaint.
      case kHintColours: m_list.Invalidate(FALSE); break;
      case kHintPatternTree: Refresh(); break;
      // A reflexion chosen elsewhere selects the matching rows. The update scope stops the list
      // notifications this causes from being turned back into flags. If the cast fails,
      // SelectForReflexion gets null for both arguments.
      case CUHReflexionSelected::kCode: {
        auto* chosen = dynamic_cast<CUHReflexionSelected*>(update);
        bool changed = false;
        {
          UpdatingScope updating(m_bUpdating);
          changed = m_list.SelectForReflexion(chosen ? chosen->pattern : nullptr, chosen ? chosen->reflexion : nullptr);
        }
        // The other panes follow a new selection once this hint has reached them all.
        if (changed) ::PostMessageW(m_hWnd, kMsgPostedSelection, 0, 0);
        break;
      }
      // Copies the patterns' flags into the list. It is skipped when it happens inside one of the
      // pane's own update scopes, and the scope stops the copy from raising a new selection hint.
      case kHintPaneSelection:
        if (!m_bUpdating) {
          UpdatingScope updating(m_bUpdating);
          m_list.SyncSelection();
        }
        break;
      default: break;
    }
  } catch (CLXException& e) {
    e.Report();
  }
}

// ---- Commands ----------------------------------------------------------------------------
BOOL CStructuresPane::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // The numeric range plus Clear and Select All are tried here first. A non-null pHandlerInfo only
  // asks whether a handler exists, so it goes to the base class.
  const bool inRange = (nID >= 32768 && nID <= 34577) || nID == kCmdClear || nID == kCmdSelectAll;
  if (inRange && !m_bNotInitialised && !pHandlerInfo) {
    if (nCode == CN_UPDATE_COMMAND_UI) {
      // When UpdatePaneCommand returns false, the base class decides the state.
      if (UpdatePaneCommand(static_cast<CCmdUI*>(pExtra))) return TRUE;
    } else if (nCode == CN_COMMAND) {
      bool handled = false;
      try {
        // A command that threw is still treated as handled once reported, so it does not run again
        // further along the routing.
        handled = OnPaneCommand(nID);
      } catch (CLXException& e) {
        e.Report();
        handled = true;
      }
      if (handled) {
        auto* app = dynamic_cast<CLXApp*>(AfxGetApp());
        // Focus returns to the pane after a handled command, except while the application is
        // closing.
        if (!(app && app->IsClosing()) && m_hWnd) SetFocus();
        return TRUE;
      }
    }
  }
  return CFormView::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// A single pass over the rows gathers flags from the patterns. selectedRows counts the list's own
// selection. With two rows selected, one of them a crystal, selectedCrystal is true but
// selectedRows is 2, so the case that needs a single crystal stays disabled.
bool CStructuresPane::UpdatePaneCommand(CCmdUI* ui) {
  if (!ui) return false;
  bool selectedShown = false, selectedHidden = false, anyShown = false, anyHidden = false, selectedCrystal = false;
  const auto& rows = m_list.GetRows();
  for (const CStructuresList::Row& row : rows) {
    const CQLPattern& p = *row.pattern;
    (p.IsShown() ? anyShown : anyHidden) = true;
    if (!p.IsSelected()) continue;
    (p.IsShown() ? selectedShown : selectedHidden) = true;
    if (p.GetPatternType() == kPatternCrystal) selectedCrystal = true;
  }
  const int selectedRows = static_cast<int>(m_list.GetSelectedCount());
  const bool anyRows = !rows.empty();
  switch (ui->m_nID) {
    case 33268:
    case 33269:
    case kCmdAddFromFile:
    case 34372: ui->Enable(TRUE); return true;
    case 33737: ui->Enable(selectedCrystal && selectedRows == 1); return true;
    case kCmdShow: ui->Enable(selectedHidden); return true;
    case kCmdHide: ui->Enable(selectedShown); return true;
    case kCmdDuplicate:
    case kCmdNewMixtureWithSelection:
    case kCmdDelete:
    case kCmdClear: ui->Enable(selectedRows > 0); return true;
    case 34370:
    case 34376:
    case 34379:
    case 34380:
    case 34381:
    case 34382:
    case kCmdSelectAll: ui->Enable(anyRows); return true;
    case kCmdSelectHidden: ui->Enable(anyHidden); return true;
    case kCmdSelectVisible: ui->Enable(anyShown); return true;
    // Ids not listed here return false, leaving the state to the base class.
    default: return false;
  }
}

bool CStructuresPane::OnPaneCommand(UINT id) {
  CQlwDoc* doc = GetDocument();
  // Returning false without a document lets OnCmdMsg pass the command on.
  if (!doc) return false;
  switch (id) {
    case kCmdAddFromFile: AddFromFileCommand(); return true;
    case kCmdShow: ShowSelected(); return true;
    case kCmdDuplicate: {
      const CQLPatternList selected = m_list.SelectedPatterns();
      // Duplicate with nothing selected still counts as handled.
      if (!selected.empty()) doc->DuplicatePatterns(selected);
      return true;
    }
    case kCmdNewMixtureWithSelection: NewMixtureWithSelection(); return true;
    case kCmdDelete:
    case kCmdClear: DeleteSelected(); return true;
    case kCmdHide: HideSelected(); return true;
    case kCmdSelectHidden: SelectByShown(false); return true;
    case kCmdSelectVisible: SelectByShown(true); return true;
    // Selects items 0..count-1; with no items the range is 0..-1.
    case kCmdSelectAll: m_list.SelectRange(0, m_list.GetItemCount() - 1, 0, true); return true;
    default: return false;
  }
}

void CStructuresPane::AddFromFileCommand() {
  auto* app = dynamic_cast<CLXApp*>(AfxGetApp());
  if (!app) return;
  // The dialog offers the kAddFileTypes list; a cancelled dialog returns no paths and nothing
  // happens.
  const std::vector<CString> paths = app->ChooseFilesToOpen(kAddFileTypes);
  if (paths.empty()) return;
  AddPatternsFromFiles(paths);
}

// Every file goes through the document's readers, which know every pattern file the dialog
// offers (a CIF among them) and read the patterns in with this document's settings.
int CStructuresPane::AddPatternsFromFiles(const std::vector<CString>& paths) {
  // Paths whose type is identified and is not a molecule type are read in one call. The file names
  // of the others, joined by ", ", go into one message. The result is the growth in pattern count,
  // never negative: with 5 patterns before and 9 after, it returns 4.
  CQlwDoc* doc = GetDocument();
  if (!doc) return 0;
  std::vector<CString> readable;
  CString refused;
  for (const CString& path : paths) {
    const uint32_t type = IdentifyFileType(path.GetString(), true);
    if (type != 0 && !IsMoleculeFileType(type)) {
      readable.push_back(path);
      continue;
    }
    if (!refused.IsEmpty()) refused += L", ";
    refused += CString(qlw::TextFromPath(qlw::PathFromText(path.GetString()).filename()));
  }
  const size_t before = CountPatternsOfType<CQLPattern>(doc->GetPatterns(), false, false, false);
  if (!readable.empty()) doc->AddFilesFromDrop(readable);
  // This runs even when nothing was readable, so the list is current and focused before any
  // refusal message appears.
  NotifyListChanged();
  if (!refused.IsEmpty()) CLXXStructuresNoPattern(kLXSeverityMessage, 0, __LINE__, refused).Report();
  const size_t after = CountPatternsOfType<CQLPattern>(doc->GetPatterns(), false, false, false);
  return static_cast<int>(after > before ? after - before : 0);
}

// Collects the selected patterns that are hidden. More than kLotsToShow need the user's
// confirmation, and a false answer from Report stops.
void CStructuresPane::ShowSelected() {
  CQlwDoc* doc = GetDocument();
  if (!doc) return;
  CQLPatternList hidden;
  for (const CStructuresList::Row& row : m_list.GetRows())
    if (row.pattern->IsSelected() && !row.pattern->IsShown()) hidden.push_back(row.pattern);
  if (hidden.empty()) return;
  if (hidden.size() > kLotsToShow && !CLXXStructuresAddLots(kLXSeverityUser, 0, __LINE__).Report()) return;
  doc->ShowPatterns(hidden);
}

// The shown flags are cleared directly on the patterns. The document's data range is recomputed
// before one hint goes out with no sender.
void CStructuresPane::HideSelected() {
  CQlwDoc* doc = GetDocument();
  if (!doc) return;
  bool any = false;
  for (const CStructuresList::Row& row : m_list.GetRows())
    if (row.pattern->IsSelected() && row.pattern->IsShown()) {
      row.pattern->SetShown(false);
      any = true;
    }
  if (!any) return;
  doc->UpdateDataRange();
  SendHint(kHintPatternsShown, false);
}

void CStructuresPane::DeleteSelected() {
  CQlwDoc* doc = GetDocument();
  if (!doc) return;
  // Confirmation is asked first, even before looking at the selection.
  if (!CLXXStructuresDestroySelected(kLXSeverityUser, 0, __LINE__).Report()) return;
  const CQLPatternList selected = m_list.SelectedPatterns();
  bool removed = false;
  // The call comes before the ||, so every selected pattern is removed even after an earlier one
  // succeeded. Only one tree hint is sent.
  for (const CQLPatternPtr& p : selected) removed = RemovePatternFromTree(p.get(), doc->GetPatterns()) || removed;
  if (removed) SendHint(kHintPatternTree, false);
}

// Refuses if any selected pattern is a mixture or is already a component somewhere in the tree.
// Each refusal reports once and stops the whole command.
void CStructuresPane::NewMixtureWithSelection() {
  CQlwDoc* doc = GetDocument();
  if (!doc) return;
  const CQLPatternList selected = m_list.SelectedPatterns();
  for (const CQLPatternPtr& p : selected) {
    if (p->GetPatternType() == kPatternMixture) {
      CLXXStructuresInvalidMixture(kLXSeverityMessage, 0, __LINE__).Report();
      return;
    }
    if (HoldsComponent(doc->GetPatterns(), p.get())) {
      CLXXStructuresNestedMixture(kLXSeverityMessage, 0, __LINE__).Report();
      return;
    }
  }
  if (selected.empty()) return;
  doc->NewMixtureFromPatterns(selected);
}

void CStructuresPane::SelectByShown(bool shown) {
  // Replaces the whole selection: shown true selects every shown pattern and deselects every
  // hidden one.
  for (const CStructuresList::Row& row : m_list.GetRows()) row.pattern->SetSelected(row.pattern->IsShown() == shown);
  {
    UpdatingScope updating(m_bUpdating);
    // The scope keeps the list's notifications from being fed back into flags. The hint goes out
    // after the scope closes.
    m_list.SyncSelection();
  }
  SendHint(kHintPaneSelection, true);
}

// ---- Input -------------------------------------------------------------------------------
void CStructuresPane::OnContextMenu(CWnd*, CPoint point) {
  CMenu menu;
  // A missing menu resource is fatal. The popup opens at the screen point given, and its commands
  // go to the parent frame like the button menus do.
  if (!menu.LoadMenu(146)) throw CLXXCantLoadResource(kLXSeverityFatal, 0, __LINE__);
  if (CMenu* sub = menu.GetSubMenu(0)) sub->TrackPopupMenu(TPM_RIGHTBUTTON, point.x, point.y, GetParentFrame());
}

void CStructuresPane::OnKeyDown(UINT key, UINT, UINT) {
  Default();
  // Posting the delete command, instead of calling DeleteSelected, sends it through OnCmdMsg once
  // this keystroke has been handled.
  if ((key == VK_BACK || key == VK_DELETE) && m_list.GetSelectedCount() > 0)
    CLXMsgMenuCmd(m_hWnd, kCmdDelete).Post();
}

void CStructuresPane::OnAddButton() { AddFromFileCommand(); }

LRESULT CStructuresPane::OnAlphaButtonMenuItem(WPARAM wParam, LPARAM) {
  // Only the add button's message is acted on; the action button's is ignored.
  if (wParam == kAddButtonId && !m_bNotInitialised) {
    try {
      OnAddButton();
    } catch (CLXException& e) {
      e.Report();
    }
  }
  return 0;
}

LRESULT CStructuresPane::OnDatasetRead(WPARAM, LPARAM) {
  CQlwDoc* doc = GetDocument();
  // Nothing is done while the document is adding several files at once.
  if (m_bNotInitialised || !doc || doc->IsAddingSeveral()) return 0;
  try {
    Refresh();
    // The other panes follow the patterns just read, which is no change of the user's work.
    const BOOL modified = doc->IsModified();
    SendHint(kHintPaneSelection, true);
    if (!modified) doc->SetModifiedFlag(FALSE);
  } catch (CLXException& e) {
    e.Report();
  }
  return 0;
}
