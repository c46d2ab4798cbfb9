// Whether something was drawn in a picture; shared by the end-to-end tests and their client.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>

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

// Whether the colour lies within `tolerance` of `near` in each channel.
inline bool Near(const QColor& colour, const QColor& near, int tolerance = 12)
{
    return std::abs(colour.red() - near.red()) <= tolerance && std::abs(colour.green() - near.green()) <= tolerance &&
           std::abs(colour.blue() - near.blue()) <= tolerance;
}

// How many pixels two pictures of one size do not share (all of them when the sizes differ).
inline int DifferentPixels(const QImage& first, const QImage& second)
{
    if (first.size() != second.size())
        return first.width() * first.height();
    int count = 0;
    for (int y = 0; y < first.height(); ++y)
        for (int x = 0; x < first.width(); ++x)
            count += first.pixel(x, y) != second.pixel(x, y) ? 1 : 0;
    return count;
}

} // namespace e2etest
