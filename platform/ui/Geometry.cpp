// Bottom-left frames over Qt's top-left geometry.
#include "platform/ui/Geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform::ui {

// The rectangle's top edge in one system comes from its bottom edge in the other: in a container
// 600 high, y 100 with height 50 gives 600 - 100 - 50 = 450, and 450 flips back to 100.
QRectF FlipRect(const QRectF& rect, qreal containerHeight)
{
    return QRectF(rect.x(), containerHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

qreal ScreenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

namespace {

qreal ContainerHeight(const QWidget& widget, qreal ownHeight)
{
    // Asked before the parent: a dialog may have a parent widget and still be placed in screen
    // coordinates.
    if (widget.isWindow())
        return ScreenHeight();
    if (const QWidget* parent = widget.parentWidget())
        return parent->height();
    return ownHeight;
}

} // namespace

QRectF Frame(const QWidget& widget)
{
    const QRectF geometry(widget.geometry());
    return FlipRect(geometry, ContainerHeight(widget, geometry.height()));
}

void SetFrame(QWidget& widget, const QRectF& frame)
{
    // Rounding to whole pixels comes after the flip, so Frame may return slightly different values
    // for a fractional frame.
    widget.setGeometry(FlipRect(frame, ContainerHeight(widget, frame.height())).toRect());
}

} // namespace platform::ui
