// Qt's drag events on a registered window, turned into the drop target's calls; files arrive
// as local `text/uri-list` entries.
#include <QAbstractItemView>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "LXDropTarget.h"
#include "NativePaths.h"
#include "WndQt.h"

namespace {

// The file's name from the URL's own bytes: Qt's decoding would turn a byte that is not UTF-8
// (a Latin-1 name) into U+FFFD, a name no file has.
CString LocalPathOf(const QUrl& url) {
  // The fully encoded path keeps the raw bytes as percent escapes, which are ASCII. Decoding them
  // gives the native bytes, so "%E9" becomes the single byte 0xE9.
  const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  return CString(qlw::TextFromNativeName(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))));
}

// Only local files are kept. When there are none, the answer is an empty drop data.
CLXDropData FilesOf(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return CLXDropData();
  std::vector<CString> files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files.push_back(LocalPathOf(url));
  if (files.empty()) return CLXDropData();
  return CLXDropData(std::move(files));
}

// The files, the program's own formats ("application/x-qlw-..."), and the source window when
// the drag started in this process (Qt gives a source only then).
CLXDropData DataOf(const QDropEvent* e) {
  const QMimeData* mime = e->mimeData();
  CLXDropData data = FilesOf(mime);
  if (mime)
    for (const QString& format : mime->formats())
      if (format.startsWith(QStringLiteral("application/x-qlw-"))) {
        // Each of the program's own formats is copied byte for byte under its format name.
        const QByteArray bytes = mime->data(format);
        data.SetFormat(format.toStdString(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
      }
  // The source may be an inner Qt child, so the walk goes up to the first widget that has a window
  // handle.
  if (auto* source = qobject_cast<QWidget*>(e->source())) {
    for (QWidget* w = source; w; w = w->parentWidget())
      if (HWND h = qlw::HwndOf(w)) {
        data.SetSourceWindow(h);
        break;
      }
  }
  return data;
}

// Only Control is passed on; any other modifier is dropped.
DWORD KeysOf(const QDropEvent* e) { return (e->modifiers() & Qt::ControlModifier) ? MK_CONTROL : 0; }

// An event filter owned by the widget, so Qt deletes it with the widget. It turns the widget's
// drag events into the target's calls.
class DropBridge : public QObject {
 public:
  DropBridge(CLXDropTarget* target, QWidget* widget) : QObject(widget), m_target(target), m_widget(widget) {
    // A list view gets its drags on its viewport.
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) m_viewport = view->viewport();
  }
  QWidget* Viewport() const { return m_viewport; }
  // After Detach, the filter lets every event pass, until the deferred deletion in Revoke runs.
  void Detach() { m_target = nullptr; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the registered widget and its viewport are handled; events for any other object go on
    // unchanged.
    if (!m_target || (watched != m_widget && (!m_viewport || watched != m_viewport))) return false;
    // Remembered so that ClientPoint can map a viewport position into the widget.
    m_watched = static_cast<QWidget*>(watched);
    CWnd* window = m_target->GetWindow();
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Kept for the DragMove events that follow, which use the data read at entry. Drop reads
        // its own data from the drop event.
        m_data = DataOf(e);
        Answer(e, m_target->OnDragEnter(window, &m_data, KeysOf(e), ClientPoint(e->position().toPoint())));
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        Answer(e, m_target->OnDragOver(window, &m_data, KeysOf(e), ClientPoint(e->position().toPoint())));
        return true;
      }
      case QEvent::DragLeave:
        m_target->OnDragLeave(window);
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        CLXDropData data = DataOf(e);
        // The drop always offers a copy. Only the target's result decides whether the event is
        // accepted.
        const BOOL dropped = m_target->OnDrop(window, &data, DROPEFFECT_COPY, ClientPoint(e->position().toPoint()));
        if (dropped) {
          e->setDropAction(Qt::CopyAction);
          e->accept();
        } else {
          e->ignore();
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  // When both bits are set, copy wins.
  static void Answer(QDropEvent* e, DWORD effect) {
    if (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) {
      e->setDropAction((effect & DROPEFFECT_COPY) ? Qt::CopyAction : Qt::MoveAction);
      e->accept();
    } else {
      e->ignore();
    }
  }
  // A viewport at (2,2) in its widget turns a point (10,10) into (12,12), from which the client
  // origin is then subtracted.
  CPoint ClientPoint(QPoint p) const {
    if (m_watched && m_watched != m_widget) p = m_watched->mapTo(m_widget, p);
    const QPoint origin = qlw::ClientOrigin(m_target->GetWindow()->m_hWnd);
    return CPoint(p.x() - origin.x(), p.y() - origin.y());
  }

  CLXDropTarget* m_target;
  QWidget* m_widget;
  QWidget* m_viewport = nullptr;
  QWidget* m_watched = nullptr;
  CLXDropData m_data;
};

}  // namespace

// Revoke first, so a target serves one window at a time and its old bridge is detached.
BOOL CLXDropTarget::Register(CWnd* window) {
  if (!window || !window->m_hWnd) return FALSE;
  QWidget* widget = qlw::WidgetOf(window->m_hWnd);
  if (!widget) return FALSE;
  Revoke();
  m_pWnd = window;
  auto* bridge = new DropBridge(this, widget);
  widget->installEventFilter(bridge);
  widget->setAcceptDrops(true);
  if (QWidget* viewport = bridge->Viewport()) {
    viewport->installEventFilter(bridge);
    viewport->setAcceptDrops(true);
  }
  // The QPointer becomes null if the widget, and with it the bridge, is destroyed first, so Revoke
  // never touches a deleted bridge.
  m_pBridge = new QPointer<DropBridge>(bridge);
  return TRUE;
}

// deleteLater defers the deletion to the event loop, so a Revoke made during the bridge's own
// event handling does not delete the running object.
void CLXDropTarget::Revoke() {
  if (auto* guarded = static_cast<QPointer<DropBridge>*>(m_pBridge)) {
    if (DropBridge* bridge = guarded->data()) {
      bridge->Detach();
      if (auto* widget = qobject_cast<QWidget*>(bridge->parent())) widget->setAcceptDrops(false);
      bridge->deleteLater();
    }
    delete guarded;
  }
  m_pBridge = nullptr;
  m_pWnd = nullptr;
}
