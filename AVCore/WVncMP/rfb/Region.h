// A set of framebuffer pixels kept as y-x bands of boxes: boxes sorted by top then left; boxes
// of one band share top and bottom, neither overlap nor touch; bands do not overlap; vertically
// adjacent bands with the same x-spans are merged. Each pixel set has exactly one such form,
// so enumerations are reproducible. Coordinates are held in 16 bits; larger ones are clamped.
#pragma once

#include "WVncMP/rfb/Rect.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace rfb {

class Region
{
public:
    Region() = default;
    explicit Region(const Rect& r) { reset(r); }
    Region(const Region&) = default;
    // A moved-from region is empty.
    Region(Region&& other) noexcept { *this = std::move(other); }
    Region& operator=(const Region& other);
    Region& operator=(Region&& other) noexcept;

    // No boxes; the box storage is kept.
    void clear();
    // Exactly the rectangle (empty for an empty rectangle).
    void reset(const Rect& r);
    // Becomes a copy of the given region.
    void unionInto(const Region& r) { *this = r; }
    void translate(const Point& delta);
    // Clears, then unites each rectangle in turn.
    void setOrderedRects(const std::vector<Rect>& rects);

    void assignIntersect(const Region& r);
    void assignUnion(const Region& r);
    void assignSubtract(const Region& r);

    Region intersect(const Region& r) const;
    Region unite(const Region& r) const;
    Region subtract(const Region& r) const;

    // Number of boxes; 0 for the empty region.
    int numRects() const { return static_cast<int>(m_boxes.size()); }
    bool isEmpty() const { return m_boxes.empty(); }
    Rect getBoundingRect() const;

    // The region as rectangles, bands top down or bottom up, boxes of a band left to right or
    // right to left. With maxArea > 0 a box is cut into strips of whole rows of at most
    // maxArea pixels (a box whose single row exceeds maxArea stays whole). True when at least
    // one rectangle was produced.
    bool getRects(std::vector<Rect>* rects, bool leftToRight = true, bool topDown = true,
                  int maxArea = 0) const;

    friend bool operator==(const Region& a, const Region& b);

    struct Box
    {
        int16_t x1, x2, y1, y2;
    };

private:
    enum class Op { Union, Intersect, Subtract };
    enum class Shortcut { None, KeepThis, TakeOther, Clear };

    // What an operation with an operand of n boxes comes to without the band merge, if anything.
    Shortcut shortcut(Op op, size_t n, const Box& otherExtents) const;
    void assign(Op op, const Box* other, size_t n, const Box& otherExtents);
    Region combined(Op op, const Region& other) const;
    // Adds a box that lies below the region or at the right end of its last band without the
    // band merge; false when the box lies elsewhere.
    bool appendBox(const Box& b);
    void coalesceLastBand();
    void recomputeExtents();

    std::vector<Box> m_boxes;
    Box m_extents{0, 0, 0, 0};
};

} // namespace rfb
