// The scattering-factors palette: its one instance, layout, rows and their storage, the commands
// of its menus and buttons, and the record it shares with the palettes of other instances.
#include "ScatteringFactors.h"

#include "ASFTableFile.h"
#include "GraphRenderer.h"
#include "LXApp.h"
#include "LXFileDialog.h"
#include "LXMessage.h"
#include "LXUtils.h"
#include "Preferences.h"
#include "WndQt.h"

#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <cstring>

// Each registered tool and button message is mapped in both its sync and its async form to the
// same handler, so a request is handled alike however it was sent.
IMPLEMENT_DYNAMIC(CScatteringFactors, CLXPalette)

BEGIN_MESSAGE_MAP(CScatteringFactors, CLXPalette)
  ON_WM_SIZE()
  ON_WM_GETMINMAXINFO()
  ON_REGISTERED_MESSAGE(g_msgToolGetPlotRectSync, &CScatteringFactors::OnToolGetPlotRect)
  ON_REGISTERED_MESSAGE(g_msgToolGetPlotRectAsync, &CScatteringFactors::OnToolGetPlotRect)
  ON_REGISTERED_MESSAGE(g_msgToolUpdateRequestSync, &CScatteringFactors::OnToolUpdateRequest)
  ON_REGISTERED_MESSAGE(g_msgToolUpdateRequestAsync, &CScatteringFactors::OnToolUpdateRequest)
  ON_REGISTERED_MESSAGE(g_msgAlphaButtonChangedSync, &CScatteringFactors::OnAlphaButton)
  ON_REGISTERED_MESSAGE(g_msgAlphaButtonChangedAsync, &CScatteringFactors::OnAlphaButton)
  ON_MESSAGE(0x7EC, &CScatteringFactors::OnCursorColour)
  ON_MESSAGE(0x7ED, &CScatteringFactors::OnCursorColour)
END_MESSAGE_MAP()

namespace {
// The one palette of the run. OpenPalette sets it on first use and registers it as the
// preferences' scattering-factors writer; it is cleared, with the writer, by the destructor of
// that same instance or when CreatePalette throws.
CScatteringFactors* g_palette = nullptr;

// The kind of this palette in the record shared between instances.
constexpr UUID kPaletteKind = {0x8c5da8fa, 0x3034, 0x43f5, {0xaa, 0x52, 0xa1, 0x68, 0x2d, 0x17, 0x4d, 0x88}};

// The shared record, 64 bytes.
struct SyncRecord {
  // Compared with m_identity in ReadSyncState: a record of any other kind is ignored.
  UUID identity;
  // The window handle widened to a 64-bit integer, so the field's size does not follow the handle
  // type.
  std::uint64_t window;
  // Screen coordinates from GetWindowRect; a reader moves its own window to them.
  RECT windowRect;
  // The writer's preference for visibility; ReadSyncState copies it into its own preferences
  // before reopening.
  std::uint8_t visiblePreference;
  std::uint8_t shown;
  std::uint8_t gridlines;
  std::uint8_t cursorOn;
  // The bar in the palette's client coordinates; left zero when the splitter has no window, since
  // the record is value-initialised.
  RECT splitterRect;
  // Pads the record to its full size: 16 + 8 + 16 + 4 + 16 + 4 = 64 bytes.
  std::uint8_t reserved[4];
};
// The record is copied byte for byte with memcpy and GetSyncStateSize reports sizeof, so its
// layout must not drift.
static_assert(sizeof(SyncRecord) == 64, "the shared record is 64 bytes");

// The first client size; OnInitDialog adds the frame to it.
constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 600;
constexpr int kBarThickness = 6;
// The least graph height; also the least position of the bar's centre, less half its thickness,
// when the splitter asks for limits.
constexpr int kGraphMinHeight = 120;
constexpr int kMinWidth = 360;
// A fractional count of rows: with rows of 16 pixels it gives 99 pixels (6.2 × 16 = 99.2,
// truncated), plus the header.
constexpr double kMinListRows = 6.2;
// The range of command ids handed to the cursor, in both branches of OnCmdMsg, and only while it
// is active.
constexpr UINT kFirstToolCommand = 32768, kLastToolCommand = 34577;

// A string resource by id, returned by value so that callers can join several.
CString LoadText(UINT id) {
  CString text;
  text.LoadString(id);
  return text;
}

// Windows not yet created are skipped, and negative sizes, which a window smaller than the
// layout's sums would give, are clamped to zero.
void Place(CWnd& window, int x, int y, int width, int height) {
  if (window.m_hWnd) window.MoveWindow(x, y, std::max(0, width), std::max(0, height), TRUE);
}
}  // namespace

// The three buttons are flat image push buttons; the body sets up the graph's axes, titles and
// ranges.
CScatteringFactors::CScatteringFactors()
    : CLXPalette(kTemplateId),
      m_actionButton(CAlphaButton::kPush, CAlphaButton::kImage, CAlphaButton::kFlat, 0),
      m_addButton(CAlphaButton::kPush, CAlphaButton::kImage, CAlphaButton::kFlat, 0),
      m_deleteButton(CAlphaButton::kPush, CAlphaButton::kImage, CAlphaButton::kFlat, 0) {
  m_identity = kPaletteKind;
  m_syncEnabled = true;
  CDiffractionSettings& s = m_graphSettings;
  s.m_unitName = LoadText(3623);
  s.m_unitSymbol = LoadText(1115);
  s.m_yTitle = LoadText(3624);
  // d* is 1/d: the cursor's d-spacing readout then reads true.
  s.m_axisType = LXTypes::kAxisInverseD;
  // The visible x range starts at the default, 0 to 4 on the d* axis; the y range is set to 0 to
  // 1.
  s.m_visibleXMin = s.m_defaultXMin = 0.0;
  s.m_visibleXMax = s.m_defaultXMax = 4.0;
  s.m_visibleYMin = 0.0;
  s.m_visibleYMax = 1.0;
  s.m_showGrid = 1;
  s.m_showPlotTitle = true;
  s.m_filmMode = 0;
  s.m_logarithmicYAxis = 0;
  // The graph area reaches the palette through this pointer for painting and for its mouse.
  m_graph.m_palette = this;
}

// Members are destroyed in reverse order, so m_actionMenu goes before m_actionButton: the button
// is detached from the menu here so that it holds no pointer to it.
CScatteringFactors::~CScatteringFactors() {
  m_actionButton.AttachMenu(nullptr, nullptr, true, 0);
  // Only the registered instance clears the global and the preferences' writer.
  if (g_palette == this) {
    g_palette = nullptr;
    CPreferences::SetScatteringFactorsWriter(nullptr);
  }
}

CScatteringFactors* CScatteringFactors::GetPalette() { return g_palette; }

// mode 0 becomes 1 when the preferences say visible, and 2 when they say hidden or there are no
// preferences.
CScatteringFactors* CScatteringFactors::OpenPalette(int mode) {
  CPreferences* prefs = g_pPreferences;
  if (mode == 0) mode = prefs && prefs->m_ScatteringFactorsVisible.Get() ? 1 : 2;
  if (!g_palette) {
    g_palette = new CScatteringFactors;
    CPreferences::SetScatteringFactorsWriter(g_palette);
  }
  RECT rect{0, 0, 0, 0};
  // Without preferences the palette is created at an empty rectangle.
  if (prefs) rect = prefs->m_ScatteringFactorsWinRect.Get();
  try {
    // Called on every open, not only the first, so the mode shows or hides a palette that already
    // exists.
    g_palette->CreatePalette(&rect, mode);
  } catch (...) {
    // CreatePalette has destroyed the palette.
    g_palette = nullptr;
    CPreferences::SetScatteringFactorsWriter(nullptr);
    // With the global cleared, the next call creates a fresh palette.
    throw;
  }
  return g_palette;
}

void CScatteringFactors::TogglePalette() {
  // A palette not yet created, or without a window, counts as hidden, so the toggle shows it.
  const bool visible = g_palette && g_palette->m_hWnd && g_palette->IsWindowVisible();
  OpenPalette(visible ? 2 : 1);
}

void CScatteringFactors::DoDataExchange(CDataExchange* dx) {
  CLXPalette::DoDataExchange(dx);
  // Binds the list and the status text to their dialog items.
  DDX_Control(dx, kListId, m_list);
  DDX_Control(dx, kStatusId, m_status);
}

// ---- Creation and layout -------------------------------------------------------------------
BOOL CScatteringFactors::OnInitDialog() {
  CLXPalette::OnInitDialog();
  // The palette places its children itself.
  if (QWidget* host = qlw::WidgetOf(m_hWnd)) delete host->layout();
  // The graph and buttons are subclassed on their dialog items so that their own handlers take the
  // controls' messages.
  m_graph.SubclassDlgItem(kGraphId, this);
  m_actionButton.SubclassDlgItem(kActionId, this);
  m_addButton.SubclassDlgItem(kAddId, this);
  m_deleteButton.SubclassDlgItem(kDeleteId, this);

  m_list.Initialise(this, kColumnCount, nullptr);
  // The mask names gridlines, checkboxes and full-row select but the value only full-row select:
  // the first two are turned off, the third on.
  m_list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT,
                     LVS_EX_FULLROWSELECT);
  // The rows start sorted ascending by column 1.
  m_list.ApplySort(1, true);

  // Created at a placeholder size; its real place is set once the client size is known.
  if (!m_splitter.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, kBarThickness), this, kSplitterId))
    throw CLXXScatteringSplitter(kLXSeverityMessage, 0, __LINE__);
  m_splitter.SetStyle(CSplitterControl::kStyleNotify);
  m_splitter.SetCursor(::LoadCursorW(nullptr, IDC_SIZENS));
  m_splitter.SetTrackerColor(RGB(0x78, 0x78, 0x78));
  // Failure to register either side of the splitter is reported like a failed create.
  if (!m_splitter.AddWindow(1, &m_graph) || !m_splitter.AddWindow(0, &m_list))
    throw CLXXScatteringSplitter(kLXSeverityMessage, 0, __LINE__);

  m_actionButton.LoadImages(2002, 2002);
  m_addButton.LoadImages(2003, 2003);
  m_deleteButton.LoadImages(2008, 2008);
  if (!m_actionMenu.LoadMenu(kActionMenuId)) throw CLXXCantLoadResource(kLXSeverityMessage, 0, __LINE__);
  m_actionButton.AttachMenu(&m_actionMenu, this, true, 0);
  m_actionButton.SetMenuKind(CAlphaButton::kMenuOnPress);

  // The first size, and the smallest a user may make it: buttons and status across, the graph
  // above at its least and some rows of the list below.
  m_bottomBand = std::max(24, (3 * GetSystemMetrics(SM_CYMENU)) / 2);
  const int listMin = ListMinHeight();
  CRect window, client;
  GetWindowRect(&window);
  GetClientRect(&client);
  // The frame's share of the window, so that minimums and the first size are in client pixels.
  const int frameX = window.Width() - client.Width(), frameY = window.Height() - client.Height();
  m_minTrackWidth = kMinWidth + frameX;
  // With a header of 24, rows of 16 and a band of 30: 120 + 6 + 123 + 30 = 279, plus the frame.
  m_minTrackHeight = kGraphMinHeight + kBarThickness + listMin + m_bottomBand + frameY;
  SetWindowPos(nullptr, 0, 0, kDefaultWidth + frameX, kDefaultHeight + frameY, SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(&client);
  // With a client height of 600 and a band of 30 the usable height is 564, and the bar starts at
  // 282.
  const int usable = client.Height() - m_bottomBand - kBarThickness;
  Place(m_splitter, 0, usable / 2, client.Width(), kBarThickness);
  // Set before LayOut, which returns early without it; it also lets OnGetMinMaxInfo, OnNotify and
  // the button handlers act.
  m_initialised = true;
  LayOut();

  RefreshControls();
  // The first row is selected so that the graph has a curve to draw.
  if (!m_rows.empty()) SelectOnly(0);
  UpdateControls(false);
  return TRUE;
}

void CScatteringFactors::LayOut() {
  if (!m_initialised) return;
  CRect client;
  GetClientRect(&client);
  const int width = client.Width(), height = client.Height();
  const int band = m_bottomBand;
  CRect bar;
  // The splitter's own window holds the bar's place: the layout reads it back rather than storing
  // it.
  m_splitter.GetWindowRect(&bar);
  ScreenToClient(&bar);
  // The bar keeps its distance from the top, but never comes nearer the bottom than the list needs.
  const int barTop = std::max(std::min(static_cast<int>(bar.top), LowestBarTop()), 0);
  Place(m_graph, 0, 0, width, barTop);
  Place(m_splitter, 0, barTop, width, kBarThickness);
  Place(m_list, 0, barTop + kBarThickness, width, height - band - barTop - kBarThickness);
  // Square buttons 6 pixels shorter than the band, 4 pixels apart: a band of 30 gives 24-pixel
  // buttons.
  const int button = band - 6;
  const int top = height - band + 3;
  Place(m_actionButton, 4, top, button, button);
  Place(m_addButton, 8 + button, top, button, button);
  Place(m_deleteButton, 12 + 2 * button, top, button, button);
  // With 24-pixel buttons the status starts at 92 and is width − 96 wide, ending 4 pixels from the
  // right edge.
  Place(m_status, 20 + 3 * button, top, width - 24 - 3 * button, button);
  m_list.FitColumnsToWidth();
  RepaintGraph();
}

int CScatteringFactors::ListMinHeight() {
  // Rows count as at least 16 pixels high, even when the list reports less.
  const int rows = std::max(m_list.GetRowHeight(), 16);
  return CSubEditList::MeasureListHeaderHeight() + static_cast<int>(kMinListRows * rows);
}

int CScatteringFactors::LowestBarTop() {
  CRect client;
  GetClientRect(&client);
  // A client height of 600, a band of 30, a list minimum of 123 and the bar of 6 give 441.
  return client.Height() - m_bottomBand - ListMinHeight() - kBarThickness;
}

void CScatteringFactors::OnSize(UINT, int, int) {
  Default();
  LayOut();
}

void CScatteringFactors::OnGetMinMaxInfo(MINMAXINFO* info) {
  Default();
  if (!info || !m_initialised) return;
  // Only raises the minimum track size, never lowers one the default handling already made larger.
  info->ptMinTrackSize.x = std::max<LONG>(info->ptMinTrackSize.x, m_minTrackWidth);
  info->ptMinTrackSize.y = std::max<LONG>(info->ptMinTrackSize.y, m_minTrackHeight);
}

// ---- Rows and their storage ----------------------------------------------------------------
void CScatteringFactors::SetItemCount(bool allocation) {
  const int count = static_cast<int>(m_rows.size());
  // A zero return counts as failure only when there are rows to count; the flag chooses which
  // exception is thrown.
  if (!m_list.SendMessage(LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0) && count > 0) {
    if (allocation) throw CLXXAllocationFailed(kLXSeverityMessage, count, __LINE__);
    throw CLXXOutOfMemory(kLXSeverityMessage, count, __LINE__);
  }
}

void CScatteringFactors::LoadList(const std::vector<CLXASF>* source) {
  m_rows.clear();
  // Index −1 clears the selection of every row, since the old indices no longer match.
  if (m_list.m_hWnd) m_list.SetItemState(-1, 0, LVIS_SELECTED);
  auto add = [this](const CLXASF& record) { m_rows.push_back(ASFRec{record, 0, &m_list}); };
  if (source) {
    for (const CLXASF& record : *source) add(record);
  } else {
    CASFPrefArray& table = GetScatteringFactorTable();
    // The stored table stays locked only while it is copied.
    CPrefValue::CMutexLock lock(table);
    const size_t count = table.Count();
    m_rows.reserve(count);
    for (size_t i = 0; i < count; ++i) add(*table.At(i));
  }
  // Without the list window the rows are kept, but no count, mark or scrolling is done.
  if (!m_list.m_hWnd) return;
  SetItemCount(true);
  // The stored table is what the rows now hold: only another source changes anything.
  if (source) MarkTableModified();
  if (!m_rows.empty()) {
    m_list.EnsureVisible(static_cast<int>(m_rows.size()) - 1, FALSE);
    m_list.EnsureVisible(0, FALSE);
  }
  UpdateControls(false);
}

void CScatteringFactors::StoreToPreferences() {
  CPreferences* prefs = g_pPreferences;
  if (!prefs) return;
  if (m_hWnd) {
    RECT rect{};
    GetWindowRect(&rect);
    prefs->m_ScatteringFactorsWinRect.Set(rect);
    prefs->m_ScatteringFactorsVisible.Set(IsWindowVisible() != FALSE);
  }
  // Rectangle and visibility are stored every time; the table only when the rows have changed.
  if (!m_tableModified) return;
  std::vector<CLXASF> table;
  table.reserve(m_rows.size());
  for (const ASFRec& row : m_rows) table.push_back(row.asf);
  {
    CPrefValue::CMutexLock lock(prefs->m_ASF);
    // Swapped under the lock; the vector then holds the old table and is discarded.
    prefs->m_ASF.Swap(table);
  }
  // "ASF" belongs to no group that the palette's own save writes: without this an import would
  // be gone at the next start.
  prefs->m_ASF.Write();
  m_tableModified = false;
}

void CScatteringFactors::RefreshControls() {
  CLXPalette::RefreshControls();
  // Rows edited but not yet stored are the user's work: a refresh never throws them away.
  if (!m_tableModified) LoadList(nullptr);
  UpdateControls(false);
  RepaintGraph();
}

int CScatteringFactors::GetSelectedCount() const {
  if (!m_list.m_hWnd) return 0;
  // The list's count is not const, hence the cast.
  return static_cast<int>(const_cast<CASFList&>(m_list).GetSelectedCount());
}

std::vector<CLXASF> CScatteringFactors::CollectSelected() const {
  std::vector<CLXASF> records;
  if (!m_list.m_hWnd) return records;
  CASFList& list = const_cast<CASFList&>(m_list);
  // Stops at any selected index beyond m_rows, so the list and the rows may differ in count.
  for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0 && row < static_cast<int>(m_rows.size());
       row = list.GetNextItem(row, LVNI_SELECTED))
    records.push_back(m_rows[static_cast<size_t>(row)].asf);
  return records;
}

void CScatteringFactors::SelectOnly(int row) {
  m_list.SetItemState(-1, 0, LVIS_SELECTED);
  // Selected and focused together, so keyboard moves continue from this row.
  m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  // A shift-click then reaches from this row, as from a row the user clicked.
  m_list.SendMessage(LVM_SETSELECTIONMARK, 0, row);
  m_list.EnsureVisible(row, FALSE);
}

void CScatteringFactors::UpdateControls(bool) {
  if (!m_initialised) return;
  const int selected = GetSelectedCount();
  const int count = static_cast<int>(m_rows.size());
  // Removing every row would leave the program with no table at all.
  m_deleteButton.EnableWindow(selected > 0 && selected < count);
  m_addButton.EnableWindow(TRUE);
  m_actionButton.EnableWindow(TRUE);
  CString format = LoadText(3622), status;
  // The format takes the selected count, then the total.
  status.Format(format.GetString(), selected, count);
  m_status.SetWindowText(status);
  m_list.Invalidate(FALSE);
  RepaintGraph();
}

// ---- Commands ------------------------------------------------------------------------------
void CScatteringFactors::OnAddFactor() {
  // A default record is appended; the edit of its column 1 is started by a message to the list,
  // not by a direct call.
  m_rows.push_back(ASFRec{CLXASF(), 0, &m_list});
  SetItemCount(false);
  const int row = static_cast<int>(m_rows.size()) - 1;
  SelectOnly(row);
  CLXMsgTarget(m_list.m_hWnd, g_msgEditStart, row, 1).Post();
  MarkTableModified();
  UpdateControls(false);
}

void CScatteringFactors::OnDeleteFactors() {
  const int count = static_cast<int>(m_rows.size());
  int marked = 0;
  for (int i = 0; i < count; ++i) {
    const bool selected = m_list.GetItemState(i, LVIS_SELECTED) != 0;
    m_rows[static_cast<size_t>(i)].marked = selected ? 1 : 0;
    marked += selected;
  }
  // Nothing is deleted when no rows, or every row, is selected: the same rule that enables the
  // Delete button.
  if (marked == 0 || marked == count) return;
  // Erase-remove keeps the order of the rows left.
  m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [](const ASFRec& r) { return r.marked != 0; }),
               m_rows.end());
  // The indices have shifted, so the old selection is cleared.
  m_list.SetItemState(-1, 0, LVIS_SELECTED);
  SetItemCount(false);
  m_list.Invalidate(FALSE);
  MarkTableModified();
  UpdateControls(false);
}

void CScatteringFactors::OnImport() {
  CString filter = LoadText(1325) + LoadText(1310) + L"|";
  CLXFileDialog dialog(TRUE, nullptr, nullptr, OFN_FILEMUSTEXIST, filter, this);
  dialog.SetTitle(LoadText(3617));
  const INT_PTR answer = dialog.DoModal();
  if (answer != IDOK) return;
  std::vector<CLXASF> records;
  // A failed read has been reported; the rows stay as they are.
  if (!ReadASFFile(dialog.GetPathName(), records)) return;
  // Imported records replace the rows and mark the table modified, since LoadList was given a
  // source.
  LoadList(&records);
}

void CScatteringFactors::OnExport() {
  // The table as stored when Export is chosen: rows still being edited are not the program's
  // table, even if an idle moment stores them while the file dialog is open.
  std::vector<CLXASF> table;
  {
    CASFPrefArray& stored = GetScatteringFactorTable();
    CPrefValue::CMutexLock lock(stored);
    const size_t count = stored.Count();
    table.reserve(count);
    for (size_t i = 0; i < count; ++i) table.push_back(*stored.At(i));
  }
  CString filter = LoadText(1325) + L"|";
  CLXFileDialog dialog(FALSE, L"txt", LoadText(3600), OFN_OVERWRITEPROMPT, filter, this);
  dialog.SetTitle(LoadText(3621));
  const INT_PTR answer = dialog.DoModal();
  if (answer != IDOK) return;
  // Writes the copy taken before the dialog, not the rows.
  WriteASFFile(dialog.GetPathName(), table);
}

void CScatteringFactors::OnFactoryReset() {
  // A copy of the built-in table, loaded as a source, so the reset counts as a modification and is
  // stored at the next save.
  const std::vector<CLXASF> builtIn = g_ElementTable;
  LoadList(&builtIn);
}

BOOL CScatteringFactors::OnCmdMsg(UINT id, int code, void* extra, AFX_CMDHANDLERINFO* info) {
  CCursor* cursor = m_graphSettings.GetCursor(true);
  if (code == CN_UPDATE_COMMAND_UI) {
    auto* ui = static_cast<CCmdUI*>(extra);
    if (!ui) return FALSE;
    switch (id) {
      case kCmdShowGridlines:
        // The label names whichever state a click would bring.
        ui->SetText(LoadText(m_graphSettings.m_showGrid ? 3049 : 3051));
        ui->Enable(TRUE);
        return TRUE;
      case kCmdShowCursor:
        ui->SetText(LoadText(cursor->IsActive() ? 3048 : 3050));
        ui->Enable(TRUE);
        return TRUE;
      case kCmdExport:
        // Enabled only when the palette has rows, although what it writes is the stored table.
        ui->Enable(!m_rows.empty());
        return TRUE;
      case kCmdImport:
      case kCmdFactoryReset:
      case kCmdCopyGraphics:
      case kCmdExportGraphics:
      case kCmdHelp:
        ui->Enable(TRUE);
        return TRUE;
      default:
        if (id >= kFirstToolCommand && id <= kLastToolCommand && cursor->IsActive()) {
          cursor->OnUpdateMenuCommand(ui);
          return TRUE;
        }
        return CLXPalette::OnCmdMsg(id, code, extra, info);
    }
  }
  // Anything other than a command or its update goes straight to the base.
  if (code != CN_COMMAND) return CLXPalette::OnCmdMsg(id, code, extra, info);
  try {
    switch (id) {
      case kCmdImport: OnImport(); return TRUE;
      case kCmdExport: OnExport(); return TRUE;
      case kCmdFactoryReset: OnFactoryReset(); return TRUE;
      case kCmdShowGridlines:
        m_graphSettings.m_showGrid = m_graphSettings.m_showGrid ? 0 : 1;
        RepaintGraph();
        return TRUE;
      case kCmdShowCursor:
        // The cursor is pointed at this window before its state changes; an active cursor is
        // hidden before being toggled off.
        cursor->m_target = m_hWnd;
        if (cursor->IsActive()) cursor->Hide();
        cursor->ToggleActive();
        RepaintGraph();
        return TRUE;
      case kCmdCopyGraphics: OnCopyGraphics(); return TRUE;
      case kCmdExportGraphics: OnExportGraphics(); return TRUE;
      case kCmdHelp:
        // Help belongs to the main window.
        if (HWND main = LXAppWindows::GetMainWindow()) ::PostMessageW(main, WM_COMMAND, kCmdHelp, 0);
        return TRUE;
      default:
        if (id >= kFirstToolCommand && id <= kLastToolCommand && cursor->IsActive()) {
          cursor->m_target = m_hWnd;
          // A tool command the cursor does not take falls through to the base.
          if (cursor->OnMenuCommand(m_renderer.get(), id)) {
            RepaintGraph();
            return TRUE;
          }
        }
        break;
    }
  } catch (CLXException& e) {
    e.Report();
    return TRUE;
  }
  return CLXPalette::OnCmdMsg(id, code, extra, info);
}

LRESULT CScatteringFactors::OnAlphaButton(WPARAM id, LPARAM) {
  // Button notices that arrive before initialisation are ignored.
  if (!m_initialised) return 0;
  try {
    if (id == kAddId) OnAddFactor();
    else if (id == kDeleteId) OnDeleteFactors();
  } catch (CLXException& e) {
    e.Report();
  }
  return 0;
}

BOOL CScatteringFactors::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
  if (hdr && m_initialised) {
    if (hdr->idFrom == kListId && (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ODSTATECHANGED)) {
      // Any change of item or state refreshes the status, the Delete button and the graph.
      UpdateControls(false);
    } else if (hdr->idFrom == kSplitterId && hdr->code == SPN_LIMITS) {
      // The range of the bar's centre is where the layout keeps the bar: a tracker drawn past it
      // would promise a place the bar does not land on.
      auto* limits = reinterpret_cast<SPC_NMLIMITS*>(lParam);
      const int half = kBarThickness / 2;
      // With a graph minimum of 120 and a half-thickness of 3, the centre can go no higher than
      // 123.
      limits->nMin = std::max(limits->nMin, kGraphMinHeight + half);
      limits->nMax = std::min(limits->nMax, LowestBarTop() + half);
      *result = 0;
      return TRUE;
    } else if (hdr->idFrom == kSplitterId && hdr->code == SPN_MOVED) {
      LayOut();
      // The new bar position is laid out, then shared with the other instances.
      WriteSyncState();
    }
  }
  return CLXPalette::OnNotify(wParam, lParam, result);
}

// ---- The record shared with other instances ------------------------------------------------
size_t CScatteringFactors::GetSyncStateSize() { return sizeof(SyncRecord); }

void CScatteringFactors::FillSyncState(void* view) {
  // Zeroed first, so a missing splitter rectangle and the reserved bytes are zero.
  SyncRecord record{};
  record.identity = m_identity;
  record.window = reinterpret_cast<std::uint64_t>(m_hWnd);
  GetWindowRect(&record.windowRect);
  record.visiblePreference = g_pPreferences && g_pPreferences->m_ScatteringFactorsVisible.Get() ? 1 : 0;
  record.shown = m_shown ? 1 : 0;
  record.gridlines = m_graphSettings.m_showGrid ? 1 : 0;
  record.cursorOn = m_graphSettings.GetCursor(true)->IsActive() ? 1 : 0;
  if (m_splitter.m_hWnd) {
    m_splitter.GetWindowRect(&record.splitterRect);
    ScreenToClient(&record.splitterRect);
  }
  std::memcpy(view, &record, sizeof record);
}

void CScatteringFactors::ReadSyncState(const void* view) {
  SyncRecord record;
  std::memcpy(&record, view, sizeof record);
  // Records of another kind, or arriving before the window exists, are ignored.
  if (!(record.identity == m_identity) || !m_hWnd) return;
  MoveWindow(&record.windowRect, TRUE);
  if (g_pPreferences) g_pPreferences->m_ScatteringFactorsVisible.Set(record.visiblePreference != 0);
  CCursor* cursor = m_graphSettings.GetCursor(true);
  // Toggled only when the states differ, hiding the cursor first when it is on.
  if ((record.cursorOn != 0) != cursor->IsActive()) {
    if (cursor->IsActive()) cursor->Hide();
    cursor->ToggleActive();
  }
  if (m_splitter.m_hWnd) {
    const RECT& r = record.splitterRect;
    m_splitter.MoveWindow(r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
  }
  LayOut();
  // Mode 0 reads the visibility just copied from the record, so the palette is shown or hidden to
  // match the writer.
  OpenPalette(0);
}
