#include "rfb/Region.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace rfb {

namespace {

using Box = Region::Box;

struct Span
{
    int x1, x2;
    friend bool operator==(const Span&, const Span&) = default;
};

int16_t clamp16(long long v)
{
    return static_cast<int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

size_t bandEnd(const std::vector<Box>& boxes, size_t i)
{
    const int16_t y1 = boxes[i].y1;
    const size_t n = boxes.size();
    while (++i < n && boxes[i].y1 == y1) {
    }
    return i;
}

// Span lists of one band are sorted, disjoint and not touching; each operation keeps that.
void unionSpans(const Box* a, size_t na, const Box* b, size_t nb, std::vector<Span>& out)
{
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        const Box& next = (j >= nb || (i < na && a[i].x1 <= b[j].x1)) ? a[i++] : b[j++];
        if (!out.empty() && next.x1 <= out.back().x2)
            out.back().x2 = std::max<int>(out.back().x2, next.x2);
        else
            out.push_back({next.x1, next.x2});
    }
}

void intersectSpans(const Box* a, size_t na, const Box* b, size_t nb, std::vector<Span>& out)
{
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
        int lo = std::max(a[i].x1, b[j].x1);
        int hi = std::min(a[i].x2, b[j].x2);
        if (lo < hi)
            out.push_back({lo, hi});
        if (a[i].x2 < b[j].x2)
            ++i;
        else
            ++j;
    }
}

void subtractSpans(const Box* a, size_t na, const Box* b, size_t nb, std::vector<Span>& out)
{
    size_t j = 0;
    for (size_t i = 0; i < na; ++i) {
        int cur = a[i].x1;
        // Spans of b wholly left of this span are left of every later one too.
        while (j < nb && b[j].x2 <= cur)
            ++j;
        for (size_t k = j; k < nb && b[k].x1 < a[i].x2; ++k) {
            if (b[k].x1 > cur)
                out.push_back({cur, b[k].x1});
            cur = std::max<int>(cur, b[k].x2);
        }
        if (cur < a[i].x2)
            out.push_back({cur, a[i].x2});
    }
}

// Appends bands from top to bottom, merging a band into the one just above when it touches it
// and has the same spans.
class BandWriter
{
public:
    explicit BandWriter(std::vector<Box>& out) : m_out(out) {}

    void add(int top, int bottom, const std::vector<Span>& spans)
    {
        if (spans.empty())
            return;
        if (m_prevStart != kNone && m_out[m_prevStart].y2 == top &&
            m_out.size() - m_prevStart == spans.size()) {
            bool same = true;
            for (size_t k = 0; k < spans.size() && same; ++k) {
                const Box& p = m_out[m_prevStart + k];
                same = p.x1 == spans[k].x1 && p.x2 == spans[k].x2;
            }
            if (same) {
                for (size_t k = m_prevStart; k < m_out.size(); ++k)
                    m_out[k].y2 = static_cast<int16_t>(bottom);
                return;
            }
        }
        m_prevStart = m_out.size();
        for (const Span& s : spans)
            m_out.push_back({static_cast<int16_t>(s.x1), static_cast<int16_t>(s.x2),
                             static_cast<int16_t>(top), static_cast<int16_t>(bottom)});
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<Box>& m_out;
    size_t m_prevStart = kNone;
};

bool extentsOverlap(const Box& a, const Box& b)
{
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool boxContains(const Box& outer, const Box& inner)
{
    return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 &&
           outer.y2 >= inner.y2;
}

} // namespace

Region& Region::operator=(const Region& other)
{
    if (this != &other) {
        m_boxes = other.m_boxes;
        m_extents = other.m_extents;
    }
    return *this;
}

bool operator==(const Region& a, const Region& b)
{
    if (a.m_boxes.size() != b.m_boxes.size())
        return false;
    for (size_t i = 0; i < a.m_boxes.size(); ++i) {
        const Box& p = a.m_boxes[i];
        const Box& q = b.m_boxes[i];
        if (p.x1 != q.x1 || p.x2 != q.x2 || p.y1 != q.y1 || p.y2 != q.y2)
            return false;
    }
    return true;
}

void Region::clear()
{
    m_boxes.clear();
    m_extents = Box{0, 0, 0, 0};
}

void Region::reset(const Rect& r)
{
    clear();
    Box b{clamp16(r.tl.x), clamp16(r.br.x), clamp16(r.tl.y), clamp16(r.br.y)};
    if (b.x1 >= b.x2 || b.y1 >= b.y2)
        return;
    m_boxes.push_back(b);
    m_extents = b;
}

Rect Region::getBoundingRect() const
{
    return Rect(m_extents.x1, m_extents.y1, m_extents.x2, m_extents.y2);
}

void Region::recomputeExtents()
{
    if (m_boxes.empty()) {
        m_extents = Box{0, 0, 0, 0};
        return;
    }
    Box e{INT16_MAX, INT16_MIN, m_boxes.front().y1, m_boxes.back().y2};
    for (const Box& b : m_boxes) {
        e.x1 = std::min(e.x1, b.x1);
        e.x2 = std::max(e.x2, b.x2);
    }
    m_extents = e;
}

void Region::translate(const Point& delta)
{
    if (m_boxes.empty())
        return;
    const long long dx = delta.x, dy = delta.y;
    const bool fits = m_extents.x1 + dx >= INT16_MIN && m_extents.x2 + dx <= INT16_MAX &&
                      m_extents.y1 + dy >= INT16_MIN && m_extents.y2 + dy <= INT16_MAX;
    if (fits) {
        for (Box& b : m_boxes) {
            b.x1 = static_cast<int16_t>(b.x1 + dx);
            b.x2 = static_cast<int16_t>(b.x2 + dx);
            b.y1 = static_cast<int16_t>(b.y1 + dy);
            b.y2 = static_cast<int16_t>(b.y2 + dy);
        }
        recomputeExtents();
        return;
    }
    // Part of the region leaves the representable range: clamping may squash or join boxes,
    // so the result is rebuilt through the band merge.
    std::vector<Box> old;
    old.swap(m_boxes);
    clear();
    for (const Box& b : old)
        assignUnion(Region(Rect(static_cast<int>(std::clamp<long long>(b.x1 + dx, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.y1 + dy, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.x2 + dx, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.y2 + dy, INT_MIN, INT_MAX)))));
}

void Region::setOrderedRects(const std::vector<Rect>& rects)
{
    clear();
    for (const Rect& r : rects)
        if (!r.isEmpty())
            assignUnion(Region(r));
}

void Region::assignIntersect(const Region& r)
{
    if (m_boxes.empty() || r.m_boxes.empty() || !extentsOverlap(m_extents, r.m_extents)) {
        clear();
        return;
    }
    if (r.m_boxes.size() == 1 && boxContains(r.m_extents, m_extents))
        return;
    if (m_boxes.size() == 1 && boxContains(m_extents, r.m_extents)) {
        *this = r;
        return;
    }
    combine(r, Op::Intersect);
}

void Region::assignUnion(const Region& r)
{
    if (r.m_boxes.empty())
        return;
    if (m_boxes.empty()) {
        *this = r;
        return;
    }
    if (m_boxes.size() == 1 && boxContains(m_extents, r.m_extents))
        return;
    if (r.m_boxes.size() == 1 && boxContains(r.m_extents, m_extents)) {
        *this = r;
        return;
    }
    combine(r, Op::Union);
}

void Region::assignSubtract(const Region& r)
{
    if (m_boxes.empty() || r.m_boxes.empty() || !extentsOverlap(m_extents, r.m_extents))
        return;
    combine(r, Op::Subtract);
}

Region Region::intersect(const Region& r) const
{
    Region out(*this);
    out.assignIntersect(r);
    return out;
}

Region Region::unite(const Region& r) const
{
    Region out(*this);
    out.assignUnion(r);
    return out;
}

Region Region::subtract(const Region& r) const
{
    Region out(*this);
    out.assignSubtract(r);
    return out;
}

// Sweeps both operands top to bottom, cutting the y-axis at every band top and bottom of either,
// and combines the x-spans of each resulting slice.
void Region::combine(const Region& other, Op op)
{
    const std::vector<Box>& a = m_boxes;
    const std::vector<Box>& b = other.m_boxes;
    const size_t na = a.size(), nb = b.size();

    std::vector<Box> result;
    result.reserve(na + nb);
    BandWriter writer(result);
    std::vector<Span> spans;

    size_t ia = 0, ib = 0;
    size_t iaEnd = na ? bandEnd(a, 0) : 0;
    size_t ibEnd = nb ? bandEnd(b, 0) : 0;
    int y = INT_MIN;

    for (;;) {
        const bool haveA = ia < na, haveB = ib < nb;
        if (op == Op::Intersect && !(haveA && haveB))
            break;
        if (op == Op::Subtract && !haveA)
            break;
        if (!haveA && !haveB)
            break;

        const int aTop = haveA ? std::max<int>(a[ia].y1, y) : INT_MAX;
        const int bTop = haveB ? std::max<int>(b[ib].y1, y) : INT_MAX;
        const int top = std::min(aTop, bTop);
        const bool inA = haveA && aTop == top;
        const bool inB = haveB && bTop == top;
        int bottom = INT_MAX;
        if (haveA)
            bottom = std::min<int>(bottom, inA ? a[ia].y2 : aTop);
        if (haveB)
            bottom = std::min<int>(bottom, inB ? b[ib].y2 : bTop);

        const Box* pa = inA ? &a[ia] : nullptr;
        const size_t ka = inA ? iaEnd - ia : 0;
        const Box* pb = inB ? &b[ib] : nullptr;
        const size_t kb = inB ? ibEnd - ib : 0;
        spans.clear();
        switch (op) {
        case Op::Union:
            unionSpans(pa, ka, pb, kb, spans);
            break;
        case Op::Intersect:
            intersectSpans(pa, ka, pb, kb, spans);
            break;
        case Op::Subtract:
            subtractSpans(pa, ka, pb, kb, spans);
            break;
        }
        writer.add(top, bottom, spans);

        y = bottom;
        if (inA && a[ia].y2 == bottom) {
            ia = iaEnd;
            if (ia < na)
                iaEnd = bandEnd(a, ia);
        }
        if (inB && b[ib].y2 == bottom) {
            ib = ibEnd;
            if (ib < nb)
                ibEnd = bandEnd(b, ib);
        }
    }

    m_boxes.swap(result);
    recomputeExtents();
}

bool Region::getRects(std::vector<Rect>* rects, bool leftToRight, bool topDown, int maxArea) const
{
    rects->clear();
    rects->reserve(m_boxes.size());
    const long n = static_cast<long>(m_boxes.size());
    const long yStep = topDown ? 1 : -1;
    const long xStep = leftToRight ? 1 : -1;

    long i = topDown ? 0 : n - 1;
    while (i >= 0 && i < n) {
        long next = i;
        long k = 0;
        const int16_t bandTop = m_boxes[i].y1;
        while (next >= 0 && next < n && m_boxes[next].y1 == bandTop) {
            next += yStep;
            ++k;
        }
        long j = (xStep != yStep) ? next - yStep : i;
        for (long c = 0; c < k; ++c, j += xStep) {
            const Box& b = m_boxes[j];
            const int w = b.x2 - b.x1;
            int h = maxArea > 0 ? maxArea / w : 0;
            if (h == 0)
                h = b.y2 - b.y1;
            for (int yy = b.y1; yy < b.y2; yy += h)
                rects->push_back(Rect(b.x1, yy, b.x2, std::min<int>(yy + h, b.y2)));
        }
        i = next;
    }
    return !rects->empty();
}

} // namespace rfb
