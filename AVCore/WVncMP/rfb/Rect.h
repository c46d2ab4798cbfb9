// Points and rectangles of the framebuffer. A rectangle's bottom-right corner is exclusive.
#pragma once

#include <algorithm>

namespace rfb {

// Plain value types for pixel geometry. Their operations return new values and leave the operands
// alone, except setXYWH, which overwrites the rectangle in place. Nothing forces a rectangle to be
// well formed, so inverted corners can occur and isEmpty is the test for them.
struct Point
{
    int x = 0;
    int y = 0;

    Point() = default;
    Point(int x_, int y_) : x(x_), y(y_) {}

    Point negate() const { return Point(-x, -y); }
    Point translate(const Point& p) const { return Point(x + p.x, y + p.y); }
    friend bool operator==(const Point& a, const Point& b) = default;
};

struct Rect
{
    Point tl;
    Point br;

    Rect() = default;
    Rect(int x1, int y1, int x2, int y2) : tl(x1, y1), br(x2, y2) {}
    Rect(const Point& tl_, const Point& br_) : tl(tl_), br(br_) {}

    void setXYWH(int x, int y, int w, int h)
    {
        tl = Point(x, y);
        br = Point(x + w, y + h);
    }

    bool isEmpty() const { return tl.x >= br.x || tl.y >= br.y; }
    int width() const { return br.x - tl.x; }
    int height() const { return br.y - tl.y; }
    // The empty test comes first because two negative sides would multiply to a positive area.
    // Widening before the product lets 65536 by 65536 fit.
    long long area() const { return isEmpty() ? 0 : static_cast<long long>(width()) * height(); }

    Rect translate(const Point& p) const { return Rect(tl.translate(p), br.translate(p)); }

    // The common part; empty (possibly inverted) when the two do not overlap.
    Rect intersect(const Rect& r) const
    {
        return Rect(std::max(tl.x, r.tl.x), std::max(tl.y, r.tl.y), std::min(br.x, r.br.x),
                    std::min(br.y, r.br.y));
    }
    // The bounding rectangle of both; an empty operand adds nothing.
    Rect unionBoundary(const Rect& r) const
    {
        if (r.isEmpty())
            return *this;
        if (isEmpty())
            return r;
        return Rect(std::min(tl.x, r.tl.x), std::min(tl.y, r.tl.y), std::max(br.x, r.br.x),
                    std::max(br.y, r.br.y));
    }
    // Compares corners only, so even the empty (0,0,0,0) is not enclosed by (5,5,9,9).
    bool enclosedBy(const Rect& r) const
    {
        return tl.x >= r.tl.x && tl.y >= r.tl.y && br.x <= r.br.x && br.y <= r.br.y;
    }
    bool overlaps(const Rect& r) const { return !intersect(r).isEmpty(); }
    bool contains(const Point& p) const
    {
        return p.x >= tl.x && p.x < br.x && p.y >= tl.y && p.y < br.y;
    }
    // Compares corners too: two empty rectangles at different places are unequal.
    friend bool operator==(const Rect& a, const Rect& b) = default;
};

} // namespace rfb
