#include "meeting/desktopshare/VncViewParent.h"

#include "meeting/desktopshare/VncKeyEquivalents.h"
#include "meeting/desktopshare/VncViewCursors.h"
#include "meeting/desktopshare/VncViewDrop.h"
#include "meeting/desktopshare/VncViewEvents.h"
#include "meeting/desktopshare/VncViewInput.h"

#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "platform/x11/CapsLock.h"

#include "WVncMP/view/VncView.h"
#include "WVncMP/view/VncViewFactory.h"
#include "viewerinput/EventFilter.h"
#include "viewerinput/RFBConnection.h"

#include <QCursor>
#include <QDropEvent>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>
#include <QThread>
#include <QWheelEvent>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

namespace nv = vncview::view;
namespace vi = vncview::input;
using namespace meeting::vncqt;

const char* const kDrawingViewName = "vncDrawingView";

// The living parents: the only way from the viewer's address of a parent to the widget.
struct ParentEntry
{
    uint64_t serial;
    VncViewParent* widget; // read on the main thread only
    int width;
    int height;
};

std::mutex g_parentsLock;
std::vector<ParentEntry> g_parents;

uint64_t NextParentSerial()
{
    static std::atomic<uint64_t> last{0};
    return ++last;
}

class DrawingView;

// Qt's modifiers leave caps lock out: the display is asked.
uint32_t CapsLockFlag()
{
    return platform::X11CapsLockLocked().value_or(false) ? nv::kCapsLockKeyMask : 0;
}

// What the viewer's thread and the drawing view share. The lock guards the first group; the
// widget is the main thread's alone.
struct Shared
{
    std::mutex lock;
    int width = 0;
    int height = 0;
    std::shared_ptr<const nv::ViewFrame> frame;
    nv::ViewRect imageRect;
    bool removed = false;
    bool updatePosted = false;

    QPointer<DrawingView> widget;
};

class QtVncView;

// The drawing view inside the parent: draws the last presented frame into the image rectangle
// and hands its input events to the neutral view.
class DrawingView final : public QWidget
{
public:
    DrawingView(QWidget* parent, std::shared_ptr<Shared> shared, std::weak_ptr<nv::VncView> view)
        : QWidget(parent), m_shared(std::move(shared)), m_view(std::move(view))
    {
        setObjectName(kDrawingViewName);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        setAcceptDrops(true);
        // Caps lock may have changed while another application had the keyboard.
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                return;
            if (vi::EventFilter* filter = Filter())
                filter->ApplicationDidBecomeActive();
        });
    }

    // The viewer's own filter of the view, or null (none, another, or the view is gone).
    vi::EventFilter* Filter() const
    {
        const std::shared_ptr<nv::VncView> view = m_view.lock();
        return view ? dynamic_cast<vi::EventFilter*>(view->EventFilter()) : nullptr;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        std::shared_ptr<const nv::ViewFrame> frame;
        nv::ViewRect imageRect;
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            frame = m_shared->frame;
            imageRect = m_shared->imageRect;
        }
        // Only the view's own format is drawn: 32 bits, memory order blue, green, red, ignored.
        if (!frame || frame->bytesPerPixel != 4 || frame->width <= 0 || frame->height <= 0 ||
            frame->pixels.size() < static_cast<size_t>(frame->width) * frame->height * 4)
            return;
        // The fourth byte is not an alpha value (often 0), which Qt's 32-bit RGB format
        // requires to be 0xFF: the picture is drawn from its three colour bytes only.
        const QImage image = QImage(frame->pixels.data(), frame->width, frame->height, frame->width * 4,
                                    QImage::Format_RGB32)
                                 .convertToFormat(QImage::Format_RGB888);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(TopLeftRect(imageRect, height()), image);
    }
    void resizeEvent(QResizeEvent* event) override
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->width = event->size().width();
        m_shared->height = event->size().height();
    }
    void enterEvent(QEnterEvent*) override { setMouseTracking(true); }
    void leaveEvent(QEvent*) override { setMouseTracking(false); }

    void mousePressEvent(QMouseEvent* event) override
    {
        Forward(event->button() == Qt::LeftButton    ? &nv::VncView::MouseDown
                : event->button() == Qt::RightButton ? &nv::VncView::RightMouseDown
                                                     : &nv::VncView::OtherMouseDown,
                MouseViewEvent(*event, height()));
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        Forward(event->button() == Qt::LeftButton    ? &nv::VncView::MouseUp
                : event->button() == Qt::RightButton ? &nv::VncView::RightMouseUp
                                                     : &nv::VncView::OtherMouseUp,
                MouseViewEvent(*event, height()));
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const Qt::MouseButtons buttons = event->buttons();
        Forward(buttons & Qt::LeftButton    ? &nv::VncView::MouseDragged
                : buttons & Qt::RightButton ? &nv::VncView::RightMouseDragged
                : buttons != Qt::NoButton   ? &nv::VncView::OtherMouseDragged
                                            : &nv::VncView::MouseMoved,
                MouseViewEvent(*event, height()));
    }
    // Text (or a file's name) dropped on the view is typed on the remote desktop.
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override
    {
        vi::EventFilter* filter = Filter();
        if (filter && event->mimeData() && filter->Connection().PasteFromPasteboard(DropPasteboard(*event->mimeData())))
            event->acceptProposedAction();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        Forward(&nv::VncView::ScrollWheel, WheelViewEvent(*event, height()));
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        Forward(IsModifierKey(event->key()) ? &nv::VncView::FlagsChanged : &nv::VncView::KeyDown,
                KeyEvent(*event));
    }
    void keyReleaseEvent(QKeyEvent* event) override
    {
        Forward(IsModifierKey(event->key()) ? &nv::VncView::FlagsChanged : &nv::VncView::KeyUp,
                KeyEvent(*event));
    }
    // A modifier key's event carries caps lock as well, or each of them would seem to end it.
    static nv::ViewEvent KeyEvent(const QKeyEvent& event)
    {
        nv::ViewEvent out = KeyViewEvent(event);
        if (IsModifierKey(event.key()))
            out.modifierFlags |= CapsLockFlag();
        return out;
    }

private:
    void Forward(void (nv::VncView::*entry)(const nv::ViewEvent&), const nv::ViewEvent& event)
    {
        if (std::shared_ptr<nv::VncView> view = m_view.lock())
            (view.get()->*entry)(event);
    }

    std::shared_ptr<Shared> m_shared;
    std::weak_ptr<nv::VncView> m_view;
};

class QtVncView final : public nv::VncView, public std::enable_shared_from_this<QtVncView>
{
public:
    QtVncView(int width, int height) : m_shared(std::make_shared<Shared>())
    {
        m_shared->width = width;
        m_shared->height = height;
    }
    // The filter's teardown still reaches the view, so it goes while the view is whole; a view
    // that was never removed takes its drawing view away all the same.
    ~QtVncView() override
    {
        SetEventFilter(nullptr);
        Remove();
    }

    // Adds the drawing view to the parent on the main thread, when the parent still lives.
    void Attach(uint64_t parentSerial)
    {
        postToMainThread([shared = m_shared, view = weak_from_this(), parentSerial] {
            VncViewParent* parent = nullptr;
            {
                std::lock_guard<std::mutex> guard(g_parentsLock);
                for (const ParentEntry& entry : g_parents)
                    if (entry.serial == parentSerial)
                        parent = entry.widget;
            }
            int width = 0;
            int height = 0;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                if (!parent || shared->removed || shared->widget)
                    return;
                width = shared->width;
                height = shared->height;
            }
            // Made without the lock: the new view's own resize takes it. A removal meanwhile
            // is queued behind this task and finds the view.
            auto* widget = new DrawingView(parent, shared, std::weak_ptr<nv::VncView>(view));
            widget->setGeometry(0, 0, width, height);
            widget->show();
            shared->widget = widget;
            // The filter lives on the main thread with the events and timers it handles; a
            // filter the viewer gave the view already stays.
            if (std::shared_ptr<QtVncView> alive = view.lock())
            {
                if (!alive->EventFilter())
                    alive->SetEventFilter(MakeViewEventFilter(*alive));
                widget->setCursor(CursorForName(alive->CursorName()));
                // The window may have the keyboard already: its keys now belong to a viewer.
                KeyWindowChanged();
            }
        });
    }

    void SetViewFrame(const tagRECT& rect) override
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            m_shared->width = rect.right - rect.left;
            m_shared->height = rect.bottom - rect.top;
        }
        postToMainThread([shared = m_shared, rect] {
            if (DrawingView* widget = shared->widget)
            {
                const int parentHeight = widget->parentWidget() ? widget->parentWidget()->height() : 0;
                widget->setGeometry(rect.left, parentHeight - rect.bottom, rect.right - rect.left,
                                    rect.bottom - rect.top);
            }
        });
    }
    bool GetViewSize(int* width, int* height) override
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        *width = m_shared->width;
        *height = m_shared->height;
        return true;
    }
    void Remove() override
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            if (m_shared->removed)
                return;
            m_shared->removed = true;
            m_shared->frame.reset();
        }
        postToMainThread([shared = m_shared] {
            if (DrawingView* widget = shared->widget)
                widget->deleteLater();
        });
    }
    // Main thread.
    nv::ViewPoint CurrentPointerPosition() const override
    {
        DrawingView* widget = m_shared->widget;
        if (!widget)
            return {};
        return BottomLeft(widget->mapFromGlobal(QCursor::pos()), widget->height());
    }
    uint32_t CurrentModifierFlags() const override
    {
        return ModifierFlags(QGuiApplication::queryKeyboardModifiers()) | CapsLockFlag();
    }

protected:
    void PresentFrame(std::shared_ptr<const nv::ViewFrame> frame) override
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            if (m_shared->removed)
                return;
            m_shared->frame = std::move(frame);
            // One redraw waits at a time; it draws the newest frame.
            if (m_shared->updatePosted)
                return;
            m_shared->updatePosted = true;
        }
        PostUpdate();
    }
    // The filter names the cursor on the main thread; the render may name it from its own.
    void CursorChanged() override
    {
        postToMainThread([shared = m_shared, view = weak_from_this()] {
            const std::shared_ptr<QtVncView> alive = view.lock();
            if (DrawingView* widget = shared->widget; alive && widget)
                widget->setCursor(CursorForName(alive->CursorName()));
        });
    }
    void ImageRectChanged() override
    {
        {
            std::lock_guard<std::mutex> guard(m_shared->lock);
            m_shared->imageRect = ImageRect();
        }
        PostUpdate();
    }

private:
    void PostUpdate()
    {
        postToMainThread([shared = m_shared] {
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                shared->updatePosted = false;
            }
            if (DrawingView* widget = shared->widget)
                widget->update();
        });
    }

    std::shared_ptr<Shared> m_shared;
};

} // namespace

VncViewParent::VncViewParent(QWidget* parent) : QWidget(parent), m_serial(NextParentSerial())
{
    setObjectName(kObjectName);
    std::lock_guard<std::mutex> guard(g_parentsLock);
    g_parents.push_back({m_serial, this, width(), height()});
}

VncViewParent::~VncViewParent()
{
    std::lock_guard<std::mutex> guard(g_parentsLock);
    std::erase_if(g_parents, [this](const ParentEntry& entry) { return entry.serial == m_serial; });
}

QWidget* VncViewParent::drawingView() const
{
    return findChild<QWidget*>(kDrawingViewName, Qt::FindDirectChildrenOnly);
}

void VncViewParent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    {
        std::lock_guard<std::mutex> guard(g_parentsLock);
        for (ParentEntry& entry : g_parents)
            if (entry.serial == m_serial)
            {
                entry.width = width();
                entry.height = height();
            }
    }
    // The drawing view keeps its margins in proportion, as a view that grows with its parent.
    QWidget* drawing = drawingView();
    const QSize old = event->oldSize();
    if (!drawing || old.width() <= 0 || old.height() <= 0)
        return;
    const double sx = static_cast<double>(width()) / old.width();
    const double sy = static_cast<double>(height()) / old.height();
    const QRect g = drawing->geometry();
    drawing->setGeometry(QRectF(g.x() * sx, g.y() * sy, g.width() * sx, g.height() * sy).toRect());
}

nv::VncViewFactory QtVncViewFactory()
{
    return [](void* parent) -> std::shared_ptr<nv::VncView> {
        uint64_t serial = 0;
        int width = 0;
        int height = 0;
        {
            std::lock_guard<std::mutex> guard(g_parentsLock);
            for (const ParentEntry& entry : g_parents)
                if (static_cast<void*>(entry.widget) == parent)
                {
                    serial = entry.serial;
                    width = entry.width;
                    height = entry.height;
                }
        }
        if (serial == 0)
            return nullptr;
        // The view starts with the parent's bounds, as a view that fills it.
        // The view goes on the main thread: its filter's teardown stops Qt timers and sends
        // the releases of what is still pressed, as the input does.
        auto view = std::shared_ptr<QtVncView>(new QtVncView(width, height), [](QtVncView* doomed) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                delete doomed;
            else
                postToMainThread([doomed] { delete doomed; });
        });
        view->Attach(serial);
        return view;
    };
}

void InstallQtVncViewFactory()
{
    nv::SetVncViewFactory(QtVncViewFactory());
}

viewerprefs::IViewerView* KeyViewerViewIn(QWidget& window)
{
    // By name: the parents are plain widgets to Qt's type look-up.
    QList<QWidget*> parents = window.findChildren<QWidget*>(VncViewParent::kObjectName);
    if (window.objectName() == QLatin1String(VncViewParent::kObjectName))
        parents.prepend(&window);
    for (QWidget* candidate : parents)
    {
        auto* parent = dynamic_cast<VncViewParent*>(candidate);
        auto* drawing = parent ? static_cast<DrawingView*>(parent->drawingView()) : nullptr;
        if (!drawing || !drawing->isVisible())
            continue;
        if (vi::EventFilter* filter = drawing->Filter())
            return &filter->KeyEquivalentView();
    }
    return nullptr;
}
