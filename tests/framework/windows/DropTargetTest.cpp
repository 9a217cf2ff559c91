// The file-drop protocol: acceptance decides the effect, folders are walked (hidden entries and
// links to folders left out), a cancel stops a long drop and does not stick to the next one, and
// a Qt drop of a `text/uri-list` reaches the target.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "LXApp.h"
#include "LXDropTarget.h"
#include "NativePaths.h"
#include "WndQt.h"
#include "WidgetApp.h"

namespace fs = std::filesystem;

namespace {
// Must run before any window is created, so a Qt application exists to hold its widget.
void EnsureQt() { qlwtest::EnsureWidgetApp("test_windows"); }

// What the desktop sends for a drop of MIME on the widget: an enter, then the drop; both taken.
void DropOn(QWidget* widget, QMimeData& mime) {
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(widget, &drop);
  EXPECT_TRUE(drop.isAccepted());
}

// Accepts ".cif" files; cancels the drop when it opens the file named `cancelAt`.
class CifTarget : public CLXDropTarget {
 public:
  // Only the last four characters count, compared case-sensitively, so "A.CIF" is refused.
  bool IsAcceptableFile(CWnd*, const CString& path) override { return path.Right(4) == L".cif"; }
  bool OpenFile(CWnd*, CPoint, const CString& path) override {
    // Keeps the bare file name, so tests compare names without the temporary folder.
    opened.push_back(fs::path(path.GetString()).filename().string());
    // The count is checked after the push, so it is at least 1 and cancelAt 0 never cancels; with
    // 3, the third file opened cancels.
    if (opened.size() == cancelAt) CLXApp::CancelCancellables();
    return true;
  }
  std::vector<std::string> opened;
  size_t cancelAt = 0;
};

struct TempFolder {
  // The process id in the name keeps two test processes running at once apart.
  fs::path root = fs::temp_directory_path() / ("qlw-drop-" + std::to_string(::getpid()));
  TempFolder() {
    // Removes anything left from an earlier run with the same id.
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~TempFolder() { fs::remove_all(root); }
  CString Touch(const fs::path& relative) const {
    fs::create_directories((root / relative).parent_path());
    // Writes one byte so the file exists; returns its full path.
    std::ofstream(root / relative) << "x";
    return CString((root / relative).wstring().c_str());
  }
  CString Path(const fs::path& relative) const { return CString((root / relative).wstring().c_str()); }
};

CLXDropData Files(const std::vector<CString>& paths) { return CLXDropData(paths); }
}  // namespace

TEST(LXDropTarget, EffectFollowsAcceptance) {
  TempFolder t;
  CifTarget target;
  CLXDropData text = Files({t.Touch("notes.txt")});
  // A drag of only unacceptable files gets no effect, and its drop opens nothing and reports
  // false.
  EXPECT_EQ(target.OnDragEnter(nullptr, &text, 0, CPoint(1, 1)), DWORD(DROPEFFECT_NONE));
  EXPECT_EQ(target.OnDragOver(nullptr, &text, 0, CPoint(1, 1)), DWORD(DROPEFFECT_NONE));
  EXPECT_FALSE(target.OnDrop(nullptr, &text, DROPEFFECT_COPY, CPoint(1, 1)));
  EXPECT_TRUE(target.opened.empty());

  CLXDropData none;
  EXPECT_EQ(target.OnDragEnter(nullptr, &none, 0, CPoint(1, 1)), DWORD(DROPEFFECT_NONE));
  target.OnDragLeave(nullptr);
  // Leaving ends the drag state even when the drag was refused.
  EXPECT_FALSE(target.m_bDragActive);

  // One acceptable file among others is enough; every file is tested again when opened.
  CLXDropData mixed = Files({t.Touch("notes2.txt"), t.Touch("a.cif")});
  EXPECT_EQ(target.OnDragEnter(nullptr, &mixed, 0, CPoint(1, 1)), DWORD(DROPEFFECT_COPY));
  EXPECT_EQ(target.OnDragOver(nullptr, &mixed, 0, CPoint(1, 1)), DWORD(DROPEFFECT_COPY));
  EXPECT_TRUE(target.OnDrop(nullptr, &mixed, DROPEFFECT_COPY, CPoint(1, 1)));
  EXPECT_EQ(target.opened, std::vector<std::string>{"a.cif"});
  // After a drop the target's drag state and collected file list are all cleared.
  EXPECT_FALSE(target.m_bDragActive || target.m_bAccepted);
  EXPECT_TRUE(target.m_files.empty());
}

TEST(LXDropTarget, FoldersAreWalkedWithoutHiddenEntriesOrFolderLinks) {
  TempFolder t;
  t.Touch("drop/b.cif");
  t.Touch("drop/sub/c.cif");
  t.Touch("drop/.hidden.cif");
  t.Touch("drop/.git/d.cif");
  t.Touch("elsewhere/e.cif");
  // Three links: `loop` points back up to `drop` and would recurse forever if followed, `outside`
  // is a folder link leading out, and `link.cif` is a link to a file.
  fs::create_directory_symlink(t.root / "drop", t.root / "drop/sub/loop");
  fs::create_directory_symlink(t.root / "elsewhere", t.root / "drop/outside");
  fs::create_symlink(t.root / "elsewhere/e.cif", t.root / "drop/link.cif");
  CLXDropTarget::FileList list;
  CifTarget target;
  target.AddDroppedPath(nullptr, t.Path("drop"), list);
  std::vector<std::string> names;
  for (const CString& p : list) names.push_back(fs::path(p.GetString()).lexically_relative(t.root).string());
  // The expected list holds drop's own files, with the file link given as its target's path,
  // before the subfolder's; hidden names, `.git` and both folder links are absent.
  EXPECT_EQ(names, (std::vector<std::string>{"drop/b.cif", "elsewhere/e.cif", "drop/sub/c.cif"}));

  // A dropped link to a file opens its target.
  CLXDropData link = Files({t.Path("drop/link.cif")});
  // Enter comes first, as in a real drag.
  target.OnDragEnter(nullptr, &link, 0, CPoint(0, 0));
  EXPECT_TRUE(target.OnDrop(nullptr, &link, DROPEFFECT_COPY, CPoint(0, 0)));
  EXPECT_EQ(target.opened, std::vector<std::string>{"e.cif"});
}

TEST(LXDropTarget, CancelStopsALongDropAndDoesNotStickToTheNext) {
  TempFolder t;
  std::vector<CString> thirty;
  // Thirty acceptable files, f100.cif to f129.cif.
  for (int i = 0; i < 30; ++i) thirty.push_back(t.Touch("f" + std::to_string(100 + i) + ".cif"));
  CifTarget target;
  target.cancelAt = 3;
  CLXDropData many = Files(thirty);
  ASSERT_EQ(target.OnDragEnter(nullptr, &many, 0, CPoint(0, 0)), DWORD(DROPEFFECT_COPY));
  EXPECT_TRUE(target.OnDrop(nullptr, &many, DROPEFFECT_COPY, CPoint(0, 0)));
  EXPECT_EQ(target.opened.size(), 3u) << "stops after the file being opened";
  // The cancel state is back to zero once the cancelled drop returns.
  EXPECT_EQ(target.m_nCancelCookie, 0u);

  target.opened.clear();
  target.cancelAt = 0;
  CLXDropData two = Files({thirty[0], thirty[1]});
  target.OnDragEnter(nullptr, &two, 0, CPoint(0, 0));
  // A new drop with cancelAt 0 opens both files, so the earlier cancel did not carry over.
  EXPECT_TRUE(target.OnDrop(nullptr, &two, DROPEFFECT_COPY, CPoint(0, 0)));
  EXPECT_EQ(target.opened.size(), 2u);
}

TEST(LXDropTarget, QtDropOfAnUriListOpensTheFiles) {
  EnsureQt();
  TempFolder t;
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, L"drop", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
  CifTarget target;
  // Registering turns on the widget's acceptDrops, which Revoke turns off again below.
  ASSERT_TRUE(target.Register(&window));
  QWidget* widget = qlw::WidgetOf(window.m_hWnd);
  ASSERT_NE(widget, nullptr);
  EXPECT_TRUE(widget->acceptDrops());

  QMimeData mime;
  // Only the local file is opened; the remote https URL is left out.
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdWString(t.Touch("q.cif").GetString())),
                QUrl("https://example.org/remote.cif")});
  EXPECT_TRUE(mime.hasFormat("text/uri-list"));
  DropOn(widget, mime);
  EXPECT_EQ(target.opened, std::vector<std::string>{"q.cif"});
  target.Revoke();
  EXPECT_FALSE(widget->acceptDrops());
  window.DestroyWindow();
}

// A desktop drop names files by URL; a name in any language, or one whose bytes are not UTF-8
// (Latin-1 from an old disk), reaches the target as the file it is.
TEST(LXDropTarget, QtDropKeepsEveryByteOfTheFileName) {
  EnsureQt();
  TempFolder t;
  // One name that is not valid UTF-8 and one that is.
  const std::string latin1 = "caf\xE9.cif", utf8 = "\xC3\xA9t\xC3\xA9 \xE4\xB8\xAD.cif";
  for (const std::string& name : {latin1, utf8}) std::ofstream(t.root / name) << "x";
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, L"drop", WS_OVERLAPPEDWINDOW, RECT{0, 0, 200, 100}, nullptr, 0));
  struct Target : CLXDropTarget {
    // Acceptance is the file's existence, so a name changed on the way to the target would be
    // refused and not opened.
    bool IsAcceptableFile(CWnd*, const CString& path) override { return fs::exists(qlw::PathFromText(path.GetString())); }
    bool OpenFile(CWnd*, CPoint, const CString& path) override {
      opened.push_back(qlw::PathFromText(path.GetString()).filename().string());
      return true;
    }
    std::vector<std::string> opened;
  } target;
  ASSERT_TRUE(target.Register(&window));
  QMimeData mime;
  const QByteArray folder = QUrl::fromLocalFile(QString::fromStdString(t.root.string())).toEncoded();
  // The names are written percent-encoded byte for byte into the raw list, not built through QUrl
  // from a QString.
  mime.setData("text/uri-list", folder + "/caf%E9.cif\r\n" + folder + "/%C3%A9t%C3%A9%20%E4%B8%AD.cif\r\n");
  QWidget* widget = qlw::WidgetOf(window.m_hWnd);
  DropOn(widget, mime);
  EXPECT_EQ(target.opened, (std::vector<std::string>{latin1, utf8}));
  target.Revoke();
  window.DestroyWindow();
}

// While an acceptable drag is over the window a focus frame runs round its client area; an
// unacceptable one shows none, and leaving takes the frame away.
TEST(LXDropTarget, AnAcceptedDragShowsAFocusFrameUntilItLeaves) {
  EnsureQt();
  TempFolder t;
  CWnd window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, L"drop", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 200, 100}, nullptr, 0));
  QWidget* widget = qlw::WidgetOf(window.m_hWnd);
  // Samples the top row and the middle of the client area at x = 100; equal colours mean no frame.
  const auto edgeAndMiddle = [&] {
    const QImage shot = widget->grab().toImage();
    return std::make_pair(shot.pixelColor(100, 0), shot.pixelColor(100, 50));
  };
  CifTarget target;
  CLXDropData text = Files({t.Touch("notes.txt")});
  target.OnDragEnter(&window, &text, 0, CPoint(5, 5));
  target.OnDragOver(&window, &text, 0, CPoint(5, 5));
  auto [edge, middle] = edgeAndMiddle();
  EXPECT_EQ(edge, middle) << "no frame for a file the window does not take";
  target.OnDragLeave(&window);

  CLXDropData cif = Files({t.Touch("b.cif")});
  ASSERT_EQ(target.OnDragEnter(&window, &cif, 0, CPoint(5, 5)), DWORD(DROPEFFECT_COPY));
  ASSERT_EQ(target.OnDragOver(&window, &cif, 0, CPoint(5, 5)), DWORD(DROPEFFECT_COPY));
  std::tie(edge, middle) = edgeAndMiddle();
  EXPECT_NE(edge, middle);
  // The expected frame's red is lower than the background's.
  EXPECT_LT(edge.red(), middle.red()) << "the highlight colour blended in";
  target.OnDragLeave(&window);
  std::tie(edge, middle) = edgeAndMiddle();
  EXPECT_EQ(edge, middle);
  window.DestroyWindow();
}
