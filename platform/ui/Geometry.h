// Frames with the y axis pointing up, the way the windows and controls are laid out, turned
// into Qt's top-left geometry and back. A frame in a parent is measured from the parent's
// bottom-left corner; a frame on the screen from the bottom-left corner of the primary screen.
#pragma once

#include <QRectF>

class QWidget;

namespace platform::ui {

// The same rectangle measured from the other edge of a container of that height. The mapping
// is its own inverse, so it serves both directions.
QRectF FlipRect(const QRectF& rect, qreal containerHeight);

// The widget's frame in its parent's y-up coordinates (a top-level widget: on the screen).
QRectF Frame(const QWidget& widget);
// Places the widget at a y-up frame in its parent (a top-level widget: on the screen). A child
// without a parent is placed as if its container were its own height high.
void SetFrame(QWidget& widget, const QRectF& frame);

// The height of what a top-level window is measured against: the primary screen.
qreal ScreenHeight();

} // namespace platform::ui
