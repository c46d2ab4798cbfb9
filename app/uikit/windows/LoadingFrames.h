// The busy indicators' pictures, turned and sized once: each frame (a picture at an angle, at
// the size in device pixels it is drawn at) is drawn the first time an indicator needs it and
// then shared by every indicator of that picture and size, so a step only copies pixels. The
// smooth turning and scaling, which Qt spreads over its thread pool, happens once per frame.
// Main thread only.
#pragma once

#include <QPixmap>
#include <QSize>

namespace uikit {

// The picture turned about its centre by angle degrees (modulo 360), counter-clockwise for a
// positive angle with the y axis up, so clockwise on the screen's y-down grid; the size of the
// picture, what was clear staying clear. Null for a null or empty picture.
QPixmap TurnedPicture(const QPixmap& picture, qint64 angle);

// TurnedPicture stretched to deviceSize and marked with the device pixel ratio, ready to be
// drawn without a transform; kept for later calls. Null for a null or empty picture or size.
// A few pictures and sizes are kept (the least recently used go first).
QPixmap LoadingFrame(const QPixmap& picture, const QSize& deviceSize, qreal devicePixelRatio, qint64 angle);

// How many frames are kept now (tests).
int LoadingFramesKept();

} // namespace uikit
