// Drags and drops on the structures list from scripts: `drag ROW… to AT [ctrl]` drops the list's
// own drag data for the rows inside the list, `drag-out ROW… FILE` writes that data to FILE,
// `drop-in FILE AT [ownpid]` drops FILE's bytes as a drag from another process and
// `drop-files AT PATH…` drops files. AT is `ROW above|middle|below` or `end`.
#include <QAbstractItemView>
#include <QWidget>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "DiffractWnd.h"
#include "NativePaths.h"
#include "StructuresDrop.h"
#include "StructuresList.h"
#include "StructuresPane.h"
#include "UiApi.h"
#include "WndQt.h"

namespace qlwui {
namespace {
// Looks up the list through the main window's patterns pane, and fails unless that pane is a
// structures pane whose window exists and is visible, so every command below acts only on a shown
// list.
CStructuresList& List() {
  CWnd* pane = MainWindow()->GetPatternsPane();
  auto* structures = dynamic_cast<CStructuresPane*>(pane);
  if (!structures || !structures->m_hWnd || !IsWindowVisible(structures->m_hWnd)) throw Failure("the structures pane is not shown");
  return structures->GetList();
}

// Rows are zero-based and checked against the list's current item count: in a list of 5 items, "5"
// fails with "row 5 is out of range (5)".
int Row(CStructuresList& list, const std::string& word) {
  const int row = ParseInt(word, "row");
  if (row < 0 || row >= list.GetItemCount()) throw Failure("row " + word + " is out of range (" + std::to_string(list.GetItemCount()) + ")");
  return row;
}

// The point of AT, from words[at] on; `next` is the index after it.
CPoint Where(CStructuresList& list, const std::vector<std::string>& words, size_t at, size_t& next) {
  if (at >= words.size()) throw Failure("missing drop position");
  // For `end`, the point lies at mid width, halfway between the last row's bottom and the client
  // bottom: with the last row ending at 100 and the client bottom at 160, that is y 130. With
  // fewer than 3 free pixels below the last row it fails.
  if (words[at] == "end") {
    next = at + 1;
    const int count = list.GetItemCount();
    CRect client;
    list.GetClientRect(&client);
    int bottom = 0;
    // An empty list keeps bottom at 0, so the point is the middle of the whole client area.
    if (count > 0) {
      CRect last;
      list.GetItemRect(count - 1, &last, LVIR_BOUNDS);
      bottom = last.bottom;
    }
    if (bottom + 2 >= client.bottom) throw Failure("no room below the last row");
    return CPoint(client.Width() / 2, (bottom + client.bottom) / 2);
  }
  if (at + 1 >= words.size()) throw Failure("missing above, middle or below");
  const int row = Row(list, words[at]);
  CRect r;
  list.GetItemRect(row, &r, LVIR_BOUNDS);
  next = at + 2;
  const std::string& where = words[at + 1];
  // `above` and `below` stay 2 and 3 pixels inside the row's bounds, near its edges: for a row
  // from y 40 to 58 they give 42 and 55, and `middle` gives 49.
  const int x = r.left + r.Width() / 2;
  if (where == "above") return CPoint(x, r.top + 2);
  if (where == "middle") return CPoint(x, (r.top + r.bottom) / 2);
  if (where == "below") return CPoint(x, r.bottom - 3);
  throw Failure("unknown position " + where);
}

void SelectRows(CStructuresList& list, const std::vector<int>& rows) {
  // Index -1 clears the selection on every row first, so only the named rows are selected when the
  // drag data is built.
  list.SetItemState(-1, 0, LVIS_SELECTED);
  for (int r : rows) list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
}

bool Drop(CStructuresList& list, CLXDropData& data, DWORD keys, CPoint point) {
  CStructListDrop& target = list.GetDropTarget();
  // The target's handlers run in the order a real drag calls them, and the effect chosen on enter
  // is the one passed to the drop. A refusal on enter ends with leave instead, as a cancelled drag
  // does, and counts as not dropped.
  const DWORD effect = target.OnDragEnter(&list, &data, keys, point);
  if (effect == DROPEFFECT_NONE) {
    target.OnDragLeave(&list);
    return false;
  }
  target.OnDragOver(&list, &data, keys, point);
  return target.OnDrop(&list, &data, effect, point) != FALSE;
}

// Only a refusal prints anything; a drop that succeeds is silent.
void Report(bool dropped) {
  if (!dropped) Print("drop: refused");
}

void RunDrag(const Line& line) {
  CStructuresList& list = List();
  std::vector<int> rows;
  size_t i = 1;
  // Every word before `to` is a row, each range-checked as it is read, so a bad row fails before
  // the selection changes.
  for (; i < line.words.size() && line.words[i] != "to"; ++i) rows.push_back(Row(list, line.words[i]));
  if (rows.empty() || i >= line.words.size()) throw Failure("usage: drag ROW... to AT [ctrl]");
  SelectRows(list, rows);
  size_t next = 0;
  const CPoint point = Where(list, line.words, i + 1, next);
  // A trailing `ctrl` sends MK_CONTROL as the key state of the drop; any other word there is
  // ignored.
  const bool ctrl = next < line.words.size() && line.words[next] == "ctrl";
  CLXDropData data;
  data.SetFormat(kPatternListMime, list.BuildDragBlock());
  data.SetSourceWindow(list.m_hWnd);
  Report(Drop(list, data, ctrl ? MK_CONTROL : 0, point));
  // The dragged patterns are cleared whether or not the drop was taken.
  list.ClearDraggedPatterns();
}

void RunDragOut(const Line& line) {
  CStructuresList& list = List();
  if (line.words.size() < 3) throw Failure("usage: drag-out ROW... FILE");
  std::vector<int> rows;
  // The words between the command and the last word are rows, and the last word is the file:
  // `drag-out 0 2 out.bin` selects rows 0 and 2.
  for (size_t i = 1; i + 1 < line.words.size(); ++i) rows.push_back(Row(list, line.words[i]));
  SelectRows(list, rows);
  const std::vector<std::uint8_t> block = list.BuildDragBlock();
  // Cleared at once, since no drop follows the block that was built.
  list.ClearDraggedPatterns();
  std::ofstream out(line.words.back(), std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!out) throw Failure("cannot write " + line.words.back());
}

void RunDropIn(const Line& line) {
  CStructuresList& list = List();
  std::ifstream in(line.Word(1, "file"), std::ios::binary);
  if (!in) throw Failure("cannot read " + line.words[1]);
  std::vector<std::uint8_t> block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t next = 0;
  const CPoint point = Where(list, line.words, 2, next);
  // `ownpid` replaces the block's first 4 bytes with this process's id, in native byte order;
  // shorter blocks and blocks without the word are dropped exactly as read.
  if (next < line.words.size() && line.words[next] == "ownpid" && block.size() >= 4) {
    const auto pid = static_cast<std::uint32_t>(::getpid());
    std::memcpy(block.data(), &pid, 4);
  }
  // Unlike `drag`, no source window is set on this data.
  CLXDropData data;
  data.SetFormat(kPatternListMime, std::move(block));
  Report(Drop(list, data, 0, point));
}

void RunDropFiles(const Line& line) {
  CStructuresList& list = List();
  size_t next = 0;
  const CPoint point = Where(list, line.words, 1, next);
  std::vector<CString> files;
  // Every word after AT is a path, converted from its native name before it is dropped.
  for (size_t i = next; i < line.words.size(); ++i) files.push_back(CString(qlw::TextFromNativeName(line.words[i])));
  if (files.empty()) throw Failure("missing path");
  CLXDropData data(std::move(files));
  Report(Drop(list, data, 0, point));
}
}  // namespace
}  // namespace qlwui

QLW_UI_COMMAND(drag, "drag", "ROW... to AT [ctrl]", qlwui::RunDrag);
QLW_UI_COMMAND(dragout, "drag-out", "ROW... FILE", qlwui::RunDragOut);
QLW_UI_COMMAND(dropin, "drop-in", "FILE AT [ownpid]", qlwui::RunDropIn);
QLW_UI_COMMAND(dropfiles, "drop-files", "AT PATH...", qlwui::RunDropFiles);
