// Screenshots in the user-interface tests: comparison with stored pictures under a per-pixel
// tolerance, and checks that text left ink inside the rectangle it belongs in.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <gtest/gtest.h>

class QWidget;

namespace uitest {

// The widget as it paints itself, in 32-bit ARGB.
QImage Grab(QWidget& widget);

// Compares with <folder>/<name>.png. On a mismatch (a channel off by more than tolerance, or
// another size) writes <name>-actual.png and <name>-diff.png into $KES_UI_OUTPUT_DIR. With
// KES_UI_UPDATE_IMAGES=1 a missing stored picture is written from the actual one.
::testing::AssertionResult MatchesStoredImage(const QImage& actual, const QString& folder, const QString& name,
                                              int tolerance = 8);

// The bounding box of the pixels that differ from background by more than tolerance in a
// channel; empty when there are none.
QRect InkBounds(const QImage& image, const QColor& background, int tolerance = 32);

// The bounding box of the pixels that lie within tolerance of colour in every channel; empty
// when there are none.
QRect ColourBounds(const QImage& image, const QColor& colour, int tolerance = 32);

// The bounding box of the pixels that differ between two pictures of one size: what drawing
// one thing more (a caption, a badge) added; empty when nothing did.
QRect DifferenceBounds(const QImage& with, const QImage& without);

} // namespace uitest
