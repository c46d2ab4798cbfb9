// Whether something was drawn in a picture; shared by the end-to-end tests and their client.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace e2etest {

// Whether the part of the picture holds more than one colour: something was drawn there.
inline bool HasContent(const QImage& picture, const QRect& rect)
{
    const QRect area = rect.intersected(picture.rect());
    if (area.isEmpty())
        return false;
    const QRgb first = picture.pixel(area.topLeft());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (picture.pixel(x, y) != first)
                return true;
    return false;
}

// How many pixels of the part of the picture `match` their colour (a QColor).
template <class Match>
int CountPixels(const QImage& picture, const QRect& rect, Match match)
{
    int count = 0;
    const QRect area = rect.intersected(picture.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += match(picture.pixelColor(x, y)) ? 1 : 0;
    return count;
}

} // namespace e2etest
