// Line commands on controls: `print`, `rows`, `columns`, `type`, `key`, `click`, `choose`,
// `focus`, `slide`, `cell`, `header`, `select` and `tab`.
#include "UiApi.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QAbstractButton>
#include <QCheckBox>
#include <QStyleOption>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeView>

#include "DiffractWnd.h"
#include "WndQt.h"

namespace qlwui {
namespace {
// The id text is kept for messages; after Find returns, widget is never null, because
// WidgetOfControl throws first.
struct Control {
  std::string idText;
  HWND hwnd;
  QWidget* widget;
};

// Both lookups throw Failure. Unlike FindUsable, this accepts hidden or disabled controls, so
// `print`, `rows` and `columns` can still read them.
Control Find(const std::string& idText) {
  Control c{idText, FindControl(idText), nullptr};
  c.widget = WidgetOfControl(c.hwnd, idText);
  return c;
}

// A control the line acts on, as a user could: shown and enabled.
Control FindUsable(const std::string& idText) {
  const Control c = Find(idText);
  RequireUsable(c.hwnd, c.widget, idText);
  return c;
}

// Takes the widget itself when it is a W, else the first W among its descendants (a control whose
// platform window wraps the real list or slider), else fails with the kind, e.g. "control 1001 is
// not a slider".
template <class W>
W* As(const Control& c, const char* kind) {
  if (auto* w = qobject_cast<W*>(c.widget)) return w;
  if (auto* inner = c.widget->findChild<W*>()) return inner;
  throw Failure("control " + c.idText + " is not " + kind);
}

QAbstractItemView* ListOf(const Control& c) { return As<QAbstractItemView>(c, "a list"); }

// A 0-based index checked against count: with count 3, "0" to "2" pass and "3" fails as "row 3 is
// out of range (3)". Callers with 1-based input subtract 1 first, so a column "0" reaches here as
// "-1" and fails.
size_t Index(const std::string& word, size_t count, const char* what) {
  const int n = ParseInt(word, what);
  if (n < 0 || static_cast<size_t>(n) >= count)
    throw Failure(std::string(what) + " " + word + " is out of range (" + std::to_string(count) + ")");
  return static_cast<size_t>(n);
}

// Scrolls first, because visualRect measures where the cell is drawn now and an off-screen cell
// would give a point outside the viewport. An invalid rect means the cell is not drawn at all,
// e.g. a hidden row or the child of a collapsed parent. The click goes to the viewport, whose
// coordinates visualRect uses.
void ClickIndex(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  view->scrollTo(index);
  const QRect r = view->visualRect(index);
  if (!r.isValid()) throw Failure("the row is not shown");
  QPoint at = r.center();
  EditableListCellPoint(view, index, at);
  ClickAt(view->viewport(), at, modifiers);
}

// A cell of the row that is drawn: some lists keep their first column 0 px wide.
QModelIndex DrawnCellOf(QAbstractItemView* view, const QModelIndex& row) {
  view->scrollTo(row);
  // Column 0 is used when it has width. Otherwise the first shown column, in header order, with a
  // nonzero section is used. Without a header, the first listed column is used. The row itself is
  // the last resort.
  if (view->visualRect(row).width() > 0) return row;
  QHeaderView* header = ListHeader(view);
  for (const int column : ListColumns(view))
    if (!header || header->sectionSize(column) > 0) return row.sibling(row.row(), column);
  return row;
}

// Printable ASCII goes through QTest's char overload, which yields a key code and its text as a
// keyboard would.
void Type(QWidget* target, const QString& text) {
  for (QChar ch : text) {
    if (ch.unicode() < 128 && ch.isPrint()) {
      QTest::keyClick(target, ch.toLatin1());
      continue;
    }
    // Beyond ASCII Qt's test keys have no key code: the character comes as the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    // Press and release are sent as a pair so the widget sees a whole keystroke, the same as
    // keyClick gives.
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
  }
}

// Each id is described on its own line in the order given. A bad id throws after the earlier ones
// are already printed.
void RunPrint(const Line& line) {
  if (line.words.size() < 2) throw Failure("missing control id");
  for (size_t i = 1; i < line.words.size(); ++i) {
    const Control c = Find(line.words[i]);
    Print(DescribeControl(c.idText, c.hwnd, c.widget));
  }
}

// Rows are printed as the readers format them: columns joined by " | ", with " *" after a selected
// row.
void RunRows(const Line& line) {
  const Control c = Find(line.Word(1, "control id"));
  for (const std::string& row : RowsOf(c.hwnd, c.widget, c.idText)) Print(row);
}

// Prints the viewport width, then one line per shown column in header order: its 1-based position,
// header text, width in px and any sort arrow, e.g. "2 Name 120 v". A list without a header prints
// only the client line.
void RunColumns(const Line& line) {
  const Control c = Find(line.Word(1, "control id"));
  QAbstractItemView* view = ListOf(c);
  QHeaderView* header = ListHeader(view);
  Print(c.idText + ": client " + std::to_string(view->viewport()->width()));
  if (!header) return;
  const std::vector<int> columns = ListColumns(view);
  for (size_t i = 0; i < columns.size(); ++i) {
    const int logical = columns[i];
    std::string text = std::to_string(i + 1) + " " +
                       view->model()->headerData(logical, Qt::Horizontal).toString().toStdString() + " " +
                       std::to_string(header->sectionSize(logical));
    // Only the section that carries the sort indicator gets an arrow.
    if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
      // The arrow as drawn: Qt's styles point the arrow of its descending order up.
      text += header->sortIndicatorOrder() == Qt::DescendingOrder ? " ^" : " v";
    Print(text);
  }
}

// The control's own text field: a line edit, an editable combo's or a spin box's.
QWidget* TextTarget(const Control& c) {
  // An editable combo gives its line edit. A non-editable one has none, so it falls through to the
  // child search below and usually fails as taking no text.
  if (auto* combo = qobject_cast<QComboBox*>(c.widget); combo && combo->lineEdit()) return combo->lineEdit();
  if (qobject_cast<QLineEdit*>(c.widget) || qobject_cast<QTextEdit*>(c.widget) ||
      qobject_cast<QPlainTextEdit*>(c.widget) || qobject_cast<QAbstractSpinBox*>(c.widget))
    return c.widget;
  if (auto* edit = c.widget->findChild<QLineEdit*>()) return edit;
  throw Failure("control " + c.idText + " takes no text");
}

// With the old content selected, the first typed key replaces it, as when a user selects all
// before typing. Other widgets are left as they are.
void SelectAll(QWidget* target) {
  if (auto* e = qobject_cast<QLineEdit*>(target)) e->selectAll();
  else if (auto* t = qobject_cast<QTextEdit*>(target)) t->selectAll();
  else if (auto* p = qobject_cast<QPlainTextEdit*>(target)) p->selectAll();
  else if (auto* s = qobject_cast<QAbstractSpinBox*>(target)) s->selectAll();
}

// The focus, its text selected, then TEXT key by key; an empty or missing TEXT deletes the
// selection.
void RunType(const Line& line) {
  const Control c = FindUsable(line.Word(1, "control id"));
  QWidget* target = TextTarget(c);
  // The window is activated before setFocus, so the focus becomes the application's keyboard focus
  // rather than only the window's remembered focus widget.
  ActivateWindowOf(target);
  target->setFocus(Qt::OtherFocusReason);
  SelectAll(target);
  // Rest keeps blanks and drops one pair of quotes, so `type 1001 "a b"` types a, space, b. With
  // an empty TEXT, one Backspace clears the selected old text.
  const QString text = QString::fromStdString(line.Rest(2));
  if (text.isEmpty()) QTest::keyClick(target, Qt::Key_Backspace);
  else Type(target, text);
}

// FocusTarget is asked again for every key, so in "key tab x" the x goes to whatever Tab moved the
// focus to.
void RunKey(const Line& line) {
  if (line.words.size() < 2) throw Failure("missing key");
  for (size_t i = 1; i < line.words.size(); ++i) PressKey(FocusTarget(), line.words[i]);
}

void RunClick(const Line& line) {
  const Control c = FindUsable(line.Word(1, "control id"));
  QWidget* target = c.widget;
  // A view's mouse events arrive through its viewport, so the click is aimed there.
  if (auto* view = qobject_cast<QAbstractItemView*>(target)) target = view->viewport();
  // A check box wider than its text takes clicks on its box and text only: click the box.
  if (auto* box = qobject_cast<QCheckBox*>(target)) {
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    ClickAt(target, indicator.center());
    return;
  }
  // Any other widget is clicked at its centre.
  ClickAt(target, target->rect().center());
}

// ITEM is the item's text, or #N for the N-th (from 0).
int ItemIndex(const std::string& item, const std::vector<QString>& texts) {
  // "#2" picks index 2, range-checked. A lone "#" is matched as text. Otherwise the first item
  // whose text equals ITEM exactly (case included) wins.
  if (item.size() > 1 && item[0] == '#') return static_cast<int>(Index(item.substr(1), texts.size(), "item"));
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].toStdString() == item) return static_cast<int>(i);
  throw Failure("no item \"" + item + "\"");
}

void RunChoose(const Line& line) {
  const Control c = FindUsable(line.Word(1, "control id"));
  // Checked before Rest, which would otherwise return an empty item.
  if (line.words.size() < 3) throw Failure("missing item");
  const std::string item = line.Rest(2);
  // A combo is chosen the way a user does it: open the popup, then click the item's cell in the
  // combo's model column.
  if (auto* combo = qobject_cast<QComboBox*>(c.widget)) {
    std::vector<QString> texts;
    for (int i = 0; i < combo->count(); ++i) texts.push_back(combo->itemText(i));
    const int index = ItemIndex(item, texts);
    ActivateWindowOf(combo);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ClickIndex(view, view->model()->index(index, combo->modelColumn(), view->rootIndex()));
    return;
  }
  QAbstractItemView* view = ListOf(c);
  const std::vector<QModelIndex> rows = ListRows(view);
  std::vector<QString> texts;
  for (const QModelIndex& row : rows) texts.push_back(row.data(Qt::DisplayRole).toString());
  // Items are the column-0 display texts of the visible rows in display order. ItemIndex has
  // already range-checked the index into rows. DrawnCellOf is used because column 0 may be 0 px
  // wide.
  ClickIndex(view, DrawnCellOf(view, rows[static_cast<size_t>(ItemIndex(item, texts))]));
}

// As Tab brings it: an edit field's text comes selected.
void RunFocus(const Line& line) {
  // Only a shown, enabled control can take the focus from a script.
  const Control c = FindUsable(line.Word(1, "control id"));
  ActivateWindowOf(c.widget);
  c.widget->setFocus(Qt::TabFocusReason);
}

// Drags the handle from its centre to where POSITION puts it, rather than setting the value, so
// the slider emits what a user drag emits.
void RunSlide(const Line& line) {
  const Control c = FindUsable(line.Word(1, "control id"));
  auto* slider = As<QSlider>(c, "a slider");
  const int position = ParseInt(line.Word(2, "position"), "position");
  // This option is filled field by field, matching the slider's own state, so the style computes
  // the same handle and groove rectangles it paints.
  QStyleOptionSlider option;
  option.initFrom(slider);
  option.orientation = slider->orientation();
  option.minimum = slider->minimum();
  option.maximum = slider->maximum();
  option.sliderPosition = slider->sliderPosition();
  option.sliderValue = slider->value();
  option.singleStep = slider->singleStep();
  option.pageStep = slider->pageStep();
  option.tickPosition = slider->tickPosition();
  option.tickInterval = slider->tickInterval();
  const bool horizontal = slider->orientation() == Qt::Horizontal;
  // A horizontal slider runs backwards when inverted appearance and right-to-left layout differ. A
  // vertical one has its minimum at the bottom, so it counts as upside down unless inverted.
  option.upsideDown = horizontal ? slider->invertedAppearance() != (option.direction == Qt::RightToLeft)
                                 : !slider->invertedAppearance();
  QStyle* style = slider->style();
  const QRect handle = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
  const QRect groove = style->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, slider);
  // The handle's centre can travel from first + length/2 to last + length/2. Example: groove x 0
  // to 99 and handle width 10 give first 0, last 90, span 90. Range 0 to 100 with position 50
  // gives 45 + 0 + 5 = 50.
  const int length = horizontal ? handle.width() : handle.height();
  const int first = horizontal ? groove.x() : groove.y();
  const int last = (horizontal ? groove.right() : groove.bottom()) - length + 1;
  const int offset = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), position, last - first,
                                                     option.upsideDown) + first + length / 2;
  const QPoint from = handle.center();
  const QPoint to = horizontal ? QPoint(offset, from.y()) : QPoint(from.x(), offset);
  ActivateWindowOf(slider);
  QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(slider, to);
  QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, to);
}

// An optional word: when it is absent there is no modifier. Only lower-case "shift" or "ctrl" are
// accepted.
Qt::KeyboardModifiers ModifierWord(const Line& line, size_t index) {
  if (index >= line.words.size()) return Qt::NoModifier;
  if (line.words[index] == "shift") return Qt::ShiftModifier;
  if (line.words[index] == "ctrl") return Qt::ControlModifier;
  throw Failure("bad modifier \"" + line.words[index] + "\"");
}

// ROW from 0, COL from 1 as the header shows the columns.
void RunCell(const Line& line) {
  // The cell is clicked where a user would, including any check box or button it holds, with the
  // optional modifier.
  const Control c = FindUsable(line.Word(1, "control id"));
  QAbstractItemView* view = ListOf(c);
  const std::vector<QModelIndex> rows = ListRows(view);
  const size_t row = Index(line.Word(2, "row"), rows.size(), "row");
  const std::vector<int> columns = ListColumns(view);
  // COL is 1-based in shown order: "1" becomes index 0, the first shown column, whatever its
  // logical number. It goes back through Index so the range check and its message stay the same.
  const size_t column = Index(std::to_string(ParseInt(line.Word(3, "column"), "column") - 1), columns.size(), "column");
  // The row's index is for column 0, so its sibling in the logical column is the cell itself.
  const QModelIndex index = rows[row].sibling(rows[row].row(), columns[column]);
  ClickIndex(view, index, ModifierWord(line, 4));
}

// Clicks the middle of the section that shows as column N (1-based). sectionViewportPosition
// follows moved sections and horizontal scrolling.
void RunHeader(const Line& line) {
  const Control c = FindUsable(line.Word(1, "control id"));
  QAbstractItemView* view = ListOf(c);
  QHeaderView* header = ListHeader(view);
  if (!header || header->isHidden()) throw Failure("control " + c.idText + " shows no header");
  const std::vector<int> columns = ListColumns(view);
  const size_t column = Index(std::to_string(ParseInt(line.Word(2, "column"), "column") - 1), columns.size(), "column");
  const int logical = columns[column];
  const QPoint at(header->sectionViewportPosition(logical) + header->sectionSize(logical) / 2, header->height() / 2);
  ClickAt(header->viewport(), at);
}

// The structures pane's list, once the main window shows that pane.
void RunSelect(const Line& line) {
  // The first row is a plain click and each later one a ctrl-click, so "select 0 2" leaves rows 0
  // and 2 selected in a list that allows it. Row numbers are positions in the display order read
  // before any click.
  if (line.words.size() < 2) throw Failure("missing row");
  // MainWindow throws when there is no main window.
  CWnd* pane = MainWindow()->GetPatternsPane();
  if (!pane || !pane->m_hWnd || !IsWindowVisible(pane->m_hWnd)) throw Failure("the structures pane is not shown");
  QWidget* widget = qlw::WidgetOf(pane->m_hWnd);
  auto* view = widget ? widget->findChild<QAbstractItemView*>() : nullptr;
  if (!view || !view->isVisible()) throw Failure("the structures pane has no list");
  if (!view->isEnabled()) throw Failure("the structures list is disabled");
  const std::vector<QModelIndex> rows = ListRows(view);
  for (size_t i = 1; i < line.words.size(); ++i) {
    const size_t row = Index(line.words[i], rows.size(), "row");
    ClickIndex(view, RowClickIndex(view, rows[row]), i == 1 ? Qt::NoModifier : Qt::ControlModifier);
  }
}

// Returns false when root is null or hidden, or no tab matches, so the caller can try the next
// window. A matching tab that is disabled throws instead, so a disabled tab is never clicked
// through another window. Names are compared after mnemonic removal, case included.
bool ClickTab(QWidget* root, const std::string& name) {
  if (!root || !root->isVisible()) return false;
  for (QTabBar* bar : root->findChildren<QTabBar*>()) {
    if (!bar->isVisible()) continue;
    for (int i = 0; i < bar->count(); ++i) {
      if (WithoutMnemonic(bar->tabText(i).toStdString()) != name) continue;
      if (!bar->isEnabled() || !bar->isTabEnabled(i)) throw Failure("tab \"" + name + "\" is disabled");
      ClickAt(bar, bar->tabRect(i).center());
      return true;
    }
  }
  // Tabs drawn as buttons (the inspector's) carry the "qlwTab" property.
  for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || !button->property("qlwTab").toBool()) continue;
    if (WithoutMnemonic(button->text().toStdString()) != name) continue;
    if (!button->isEnabled()) throw Failure("tab \"" + name + "\" is disabled");
    ClickAt(button, button->rect().center());
    return true;
  }
  return false;
}

// The topmost dialog's tabs first (preference pages), then the main window's (inspector).
void RunTab(const Line& line) {
  // Rest takes the whole remainder, so a tab name may contain blanks.
  const std::string name = line.Rest(1);
  if (name.empty()) throw Failure("missing tab name");
  if (ClickTab(TopmostDialog(), name)) return;
  if (ClickTab(qlw::WidgetOf(MainWindow()->m_hWnd), name)) return;
  throw Failure("no tab \"" + name + "\" is shown");
}
}  // namespace
}  // namespace qlwui

// Each registration runs during static initialization; the first argument only makes the
// registrar's variable name unique.
QLW_UI_COMMAND(print, "print", "ID...", qlwui::RunPrint);
QLW_UI_COMMAND(rows, "rows", "ID", qlwui::RunRows);
QLW_UI_COMMAND(columns, "columns", "ID", qlwui::RunColumns);
QLW_UI_COMMAND(type, "type", "ID TEXT", qlwui::RunType);
QLW_UI_COMMAND(key, "key", "KEY...", qlwui::RunKey);
QLW_UI_COMMAND(click, "click", "ID", qlwui::RunClick);
QLW_UI_COMMAND(choose, "choose", "ID ITEM", qlwui::RunChoose);
QLW_UI_COMMAND(focus, "focus", "ID", qlwui::RunFocus);
QLW_UI_COMMAND(slide, "slide", "ID POS", qlwui::RunSlide);
QLW_UI_COMMAND(cell, "cell", "ID ROW COL [shift|ctrl]", qlwui::RunCell);
QLW_UI_COMMAND(header, "header", "ID N", qlwui::RunHeader);
QLW_UI_COMMAND(select, "select", "N...", qlwui::RunSelect);
QLW_UI_COMMAND(tab, "tab", "NAME", qlwui::RunTab);
