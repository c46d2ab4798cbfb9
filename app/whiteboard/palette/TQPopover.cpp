#include "whiteboard/palette/TQPopover.h"

#include <QApplication>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWindow>

namespace whiteboard {

namespace {

// The light appearance: fixed colours, so a dark desktop theme does not darken the pictures.
void ApplyLightAppearance(QWidget& window)
{
    QPalette light = window.palette();
    light.setColor(QPalette::Window, QColor(246, 246, 246));
    light.setColor(QPalette::Button, QColor(246, 246, 246));
    light.setColor(QPalette::WindowText, QColor(30, 30, 30));
    window.setPalette(light);
    window.setAutoFillBackground(true);
}

// The pop-up's pointer grab brings it every press made while it is up. Qt closes a pop-up at a
// press outside it, but hands that press on only where the platform asks for it, and its X11
// plug-in never does: the press was gone, and a person's first drag on the page after opening a
// pop-over drew nothing. This closes the pop-up itself and delivers the press to the window under
// the pointer, which takes the moves and the release that follow as from any press of its own.
class TransientPress final : public QObject
{
public:
    explicit TransientPress(QWidget& popup) : QObject(&popup), m_popup(popup)
    {
        // Qt's own hand-over, on platforms that make one, would deliver the press a second time.
        popup.setAttribute(Qt::WA_NoMouseReplay);
        popup.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_popup || event->type() != QEvent::MouseButtonPress)
            return false;
        const auto& press = static_cast<const QMouseEvent&>(*event);
        if (m_popup.rect().contains(press.position().toPoint()))
            return false;
        m_popup.hide();
        PassOn(press);
        return true;
    }

private:
    static void PassOn(const QMouseEvent& press)
    {
        // Another program's window, or none: the press only closed the pop-over.
        QWidget* under = QApplication::widgetAt(press.globalPosition().toPoint());
        QWindow* window = under ? under->window()->windowHandle() : nullptr;
        if (!window)
            return;
        // Sent at once, before the moves already on their way; the window itself refuses it while
        // a modal dialog blocks it.
        const QPointF local = window->mapFromGlobal(press.globalPosition());
        QMouseEvent passed(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(),
                           press.buttons(), press.modifiers(), press.pointingDevice());
        passed.setTimestamp(press.timestamp());
        QCoreApplication::sendEvent(window, &passed);
    }

    QWidget& m_popup;
};

} // namespace

TQPopover::TQPopover(TQViewController& content)
{
    auto* window = new QWidget(nullptr, Qt::Popup);
    window->setObjectName(QStringLiteral("TQPopover"));
    ApplyLightAppearance(*window);
    new TransientPress(*window);
    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(content.view());
    window->adjustSize();
    m_window = window;
}

TQPopover::~TQPopover()
{
    delete m_window.data();
}

void TQPopover::showRelativeToMaxXEdge(QWidget& view)
{
    if (!m_window)
        return;
    m_window->adjustSize();
    const QPoint edge = view.mapToGlobal(QPoint(view.width(), view.height() / 2));
    m_window->move(edge.x(), edge.y() - m_window->height() / 2);
    m_window->show();
    m_window->raise();
}

void TQPopover::close()
{
    if (m_window)
        m_window->hide();
}

bool TQPopover::isShown() const
{
    return m_window && m_window->isVisible();
}

} // namespace whiteboard
