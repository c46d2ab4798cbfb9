// Whether something was drawn in a picture; shared by the end-to-end tests and their client.
#pragma once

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

} // namespace e2etest
