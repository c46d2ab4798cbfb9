/*
 * Set operations on pixel areas held as an array of 16-bit boxes grouped in bands: the boxes of a
 * band share top and bottom and run left to right, and the bands run top to bottom. A sweep walks
 * two such arrays, combines their spans slice by slice and passes them to a writer that merges
 * matching bands, so equal areas end up as equal arrays. Operations first look for a shortcut
 * through the cached extents, which must therefore be brought up to date after every change to the
 * boxes.
 */
#include "WVncMP/rfb/Region.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace rfb {

namespace {

using Box = Region::Box;

// Values outside the 16-bit range stick to its edge: 40000 becomes 32767.
int16_t clamp16(long long v)
{
    return static_cast<int16_t>(std::clamp<long long>(v, INT16_MIN, INT16_MAX));
}

// Returns the index one past the band that box i belongs to, relying on the boxes of a band being
// adjacent and sharing y1.
size_t bandEnd(const Box* boxes, size_t n, size_t i)
{
    const int16_t y1 = boxes[i].y1;
    while (++i < n && boxes[i].y1 == y1) {
    }
    return i;
}

bool sameSpans(const Box* a, const Box* b, size_t n)
{
    for (size_t k = 0; k < n; ++k)
        if (a[k].x1 != b[k].x1 || a[k].x2 != b[k].x2)
            return false;
    return true;
}

// Writes the bands of a result from top to bottom straight into the box array, merging a band
// into the one above when they touch and have the same spans.
class BandWriter
{
public:
    explicit BandWriter(std::vector<Box>& out) : m_out(out) {}

    // Only notes where the band starts. A slice that adds no spans leaves the output untouched.
    void begin(int top, int bottom)
    {
        m_bandStart = m_out.size();
        m_top = static_cast<int16_t>(top);
        m_bottom = static_cast<int16_t>(bottom);
    }
    void add(int x1, int x2)
    {
        m_out.push_back({static_cast<int16_t>(x1), static_cast<int16_t>(x2), m_top, m_bottom});
    }
    // Adds a span, joining it to the band's last one when they overlap or touch.
    void join(int x1, int x2)
    {
        // Spans must arrive in rising order of x1, so only the last one can meet the new one: 0-5
        // then 5-9 gives 0-9. The size test keeps the span from joining a box of the band above,
        // and the max covers a new span that lies inside the last.
        if (m_out.size() > m_bandStart && x1 <= m_out.back().x2)
            m_out.back().x2 = std::max<int16_t>(m_out.back().x2, static_cast<int16_t>(x2));
        else
            add(x1, x2);
    }
    void end()
    {
        const size_t k = m_out.size() - m_bandStart;
        if (k == 0)
            return;
        // Spans 0-5 at y 0-10 followed by the same spans at y 10-20 become one band at y 0-20, and
        // the boxes just written are dropped again. m_prevStart then stays on the taller band, so
        // a third matching band can merge as well.
        if (m_prevStart != kNone && m_out[m_prevStart].y2 == m_top && m_bandStart - m_prevStart == k &&
            sameSpans(&m_out[m_prevStart], &m_out[m_bandStart], k)) {
            for (size_t i = m_prevStart; i < m_bandStart; ++i)
                m_out[i].y2 = m_bottom;
            m_out.resize(m_bandStart);
            return;
        }
        m_prevStart = m_bandStart;
    }
    // Appends whole canonical bands; only the first can merge with what was written before.
    void appendRest(const Box* rest, size_t n)
    {
        // Needs at least one box. The first band goes through begin() and end() to get the merge
        // test; the others are copied in bulk without updating m_prevStart, so this has to be the
        // last write to the output.
        const size_t first = bandEnd(rest, n, 0);
        begin(rest[0].y1, rest[0].y2);
        for (size_t i = 0; i < first; ++i)
            add(rest[i].x1, rest[i].x2);
        end();
        m_out.insert(m_out.end(), rest + first, rest + n);
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    std::vector<Box>& m_out;
    // Start of the last band kept in the output; the boxes from here to m_bandStart are that band.
    size_t m_prevStart = kNone;
    size_t m_bandStart = 0;
    int16_t m_top = 0, m_bottom = 0;
};

// Span lists of one band are sorted, disjoint and not touching; each operation keeps that.
// A band present in one operand only passes through as it is (its spans are canonical).
void copySpans(const Box* a, size_t na, BandWriter& w)
{
    for (size_t i = 0; i < na; ++i)
        w.add(a[i].x1, a[i].x2);
}

void unionSpans(const Box* a, size_t na, const Box* b, size_t nb, BandWriter& w)
{
    // With both lists empty, as in a vertical gap between bands, this copies nothing.
    if (nb == 0 || na == 0) {
        copySpans(na ? a : b, na ? na : nb, w);
        return;
    }
    size_t i = 0, j = 0;
    while (i < na || j < nb) {
        // Takes whichever list has the smaller x1 next, which gives join() the rising order it
        // depends on.
        const Box& next = (j >= nb || (i < na && a[i].x1 <= b[j].x1)) ? a[i++] : b[j++];
        w.join(next.x1, next.x2);
    }
}

void intersectSpans(const Box* a, size_t na, const Box* b, size_t nb, BandWriter& w)
{
    size_t i = 0, j = 0;
    while (i < na && j < nb) {
        const int lo = std::max(a[i].x1, b[j].x1);
        const int hi = std::min(a[i].x2, b[j].x2);
        if (lo < hi)
            w.add(lo, hi);
        // The span that ends first cannot meet anything further right, while the other may still
        // overlap the next span. On equal ends b moves on, and the finished span of a is passed
        // over in a later round.
        if (a[i].x2 < b[j].x2)
            ++i;
        else
            ++j;
    }
}

void subtractSpans(const Box* a, size_t na, const Box* b, size_t nb, BandWriter& w)
{
    if (nb == 0) {
        copySpans(a, na, w);
        return;
    }
    size_t j = 0;
    for (size_t i = 0; i < na; ++i) {
        // cur is the left edge of what remains of this span. Taking 2-4 and 6-12 from 0-10 writes
        // 0-2 and 4-6, then cur is 12 and nothing is left on the right.
        int cur = a[i].x1;
        // Spans of b wholly left of this span are left of every later one too.
        while (j < nb && b[j].x2 <= cur)
            ++j;
        // Starts at j without moving it, because one span of b can reach across several spans of
        // a.
        for (size_t k = j; k < nb && b[k].x1 < a[i].x2; ++k) {
            if (b[k].x1 > cur)
                w.add(cur, b[k].x1);
            cur = std::max<int>(cur, b[k].x2);
        }
        if (cur < a[i].x2)
            w.add(cur, a[i].x2);
    }
}

// Sweeps both operands top to bottom, cutting the y-axis at every band top and bottom of either,
// and combines the x-spans of each resulting slice into `out`.
template <typename SpanOp>
void sweep(std::vector<Box>& out, const Box* a, size_t na, const Box* b, size_t nb, bool needBoth,
           bool needA, SpanOp spanOp)
{
    BandWriter writer(out);
    // ia up to iaEnd is the current band of a, and likewise for b. y is the bottom of the last
    // slice; everything above it is finished.
    size_t ia = 0, ib = 0;
    size_t iaEnd = na ? bandEnd(a, na, 0) : 0;
    size_t ibEnd = nb ? bandEnd(b, nb, 0) : 0;
    int y = INT_MIN;

    for (;;) {
        const bool haveA = ia < na, haveB = ib < nb;
        // An intersection ends as soon as either operand runs out and a subtraction once a does,
        // since what remains could add nothing. A union goes on until both are used up.
        if ((needBoth && !(haveA && haveB)) || (needA && !haveA) || (!haveA && !haveB))
            break;
        // One operand is used up: the other's remaining whole bands pass through in one go.
        if (!haveB && a[ia].y1 >= y) {
            writer.appendRest(a + ia, na - ia);
            break;
        }
        if (!haveA && b[ib].y1 >= y) {
            writer.appendRest(b + ib, nb - ib);
            break;
        }

        // Bands at y 0-10 in a and 5-15 in b give the slices 0-5 with a alone, 5-10 with both and,
        // for a union, 10-15 with b alone. A band begun earlier counts from y, and a used-up
        // operand gets INT_MAX so that it is never the nearest.
        const int aTop = haveA ? std::max<int>(a[ia].y1, y) : INT_MAX;
        const int bTop = haveB ? std::max<int>(b[ib].y1, y) : INT_MAX;
        const int top = std::min(aTop, bTop);
        const bool inA = haveA && aTop == top;
        const bool inB = haveB && bTop == top;
        int bottom = INT_MAX;
        // The slice ends at the nearest edge: the bottom of a band that takes part, or the top of
        // one still to come.
        if (haveA)
            bottom = std::min<int>(bottom, inA ? a[ia].y2 : aTop);
        if (haveB)
            bottom = std::min<int>(bottom, inB ? b[ib].y2 : bTop);

        writer.begin(top, bottom);
        spanOp(inA ? &a[ia] : nullptr, inA ? iaEnd - ia : 0, inB ? &b[ib] : nullptr, inB ? ibEnd - ib : 0,
               writer);
        writer.end();

        y = bottom;
        // A band is left only when the slice reaches its bottom; otherwise its lower part takes
        // part in the next slice.
        if (inA && a[ia].y2 == bottom) {
            ia = iaEnd;
            if (ia < na)
                iaEnd = bandEnd(a, na, ia);
        }
        if (inB && b[ib].y2 == bottom) {
            ib = ibEnd;
            if (ib < nb)
                ibEnd = bandEnd(b, nb, ib);
        }
    }
}

bool extentsOverlap(const Box& a, const Box& b)
{
    // Strict comparisons, because edges are exclusive: boxes that merely touch share no pixel.
    return a.x1 < b.x2 && b.x1 < a.x2 && a.y1 < b.y2 && b.y1 < a.y2;
}

bool boxContains(const Box& outer, const Box& inner)
{
    return outer.x1 <= inner.x1 && outer.x2 >= inner.x2 && outer.y1 <= inner.y1 &&
           outer.y2 >= inner.y2;
}

// Result storage reused from operation to operation: the in-place operations swap it with the
// region's own array, so neither is allocated anew each time.
thread_local std::vector<Box> t_scratch;

} // namespace

Region& Region::operator=(const Region& other)
{
    if (this != &other) {
        m_boxes = other.m_boxes;
        m_extents = other.m_extents;
    }
    return *this;
}

Region& Region::operator=(Region&& other) noexcept
{
    if (this != &other) {
        m_boxes = std::move(other.m_boxes);
        m_extents = other.m_extents;
        // A moved-from vector has unspecified contents, so the source is emptied explicitly to
        // match its zeroed extents.
        other.m_boxes.clear();
        other.m_extents = Box{0, 0, 0, 0};
    }
    return *this;
}

// Comparing box by box is enough to compare areas because the band form is unique for an area. The
// extents follow from the boxes and need no test.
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
    // Tested after clamping: a rectangle from x 40000 to 50000 collapses to 32767-32767 and leaves
    // the region empty.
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
    // The bands are sorted, so the first and last box give top and bottom; left and right need the
    // scan.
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
    // Checking the extents covers every box, and a uniform shift keeps the band structure, so the
    // boxes can be moved in place. The sums are made in long long so that a large delta cannot
    // overflow.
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
    // The boxes move to a local array first, because m_boxes is emptied and then refilled by the
    // unions.
    old.swap(m_boxes);
    clear();
    for (const Box& b : old)
        assignUnion(Region(Rect(static_cast<int>(std::clamp<long long>(b.x1 + dx, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.y1 + dy, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.x2 + dx, INT_MIN, INT_MAX)),
                                static_cast<int>(std::clamp<long long>(b.y2 + dy, INT_MIN, INT_MAX)))));
}

// Rectangles given band by band from left to right can take the cheap append in assign(). Any
// other order still gives the right area, but through a full sweep for boxes that no shortcut
// settles.
void Region::setOrderedRects(const std::vector<Rect>& rects)
{
    clear();
    for (const Rect& r : rects) {
        const Box b{clamp16(r.tl.x), clamp16(r.br.x), clamp16(r.tl.y), clamp16(r.br.y)};
        if (b.x1 < b.x2 && b.y1 < b.y2)
            assign(Op::Union, &b, 1, b);
    }
}

// Finds results that need no sweep. A single box fills its own extents, so containment in them is
// containment in the region; with several boxes the extents may have gaps, hence the size tests.
Region::Shortcut Region::shortcut(Op op, size_t n, const Box& otherExtents) const
{
    const bool thisEmpty = m_boxes.empty(), otherEmpty = n == 0;
    switch (op) {
    case Op::Union:
        if (otherEmpty)
            return Shortcut::KeepThis;
        if (thisEmpty)
            return Shortcut::TakeOther;
        if (m_boxes.size() == 1 && boxContains(m_extents, otherExtents))
            return Shortcut::KeepThis;
        if (n == 1 && boxContains(otherExtents, m_extents))
            return Shortcut::TakeOther;
        return Shortcut::None;
    case Op::Intersect:
        if (thisEmpty || otherEmpty || !extentsOverlap(m_extents, otherExtents))
            return Shortcut::Clear;
        if (n == 1 && boxContains(otherExtents, m_extents))
            return Shortcut::KeepThis;
        if (m_boxes.size() == 1 && boxContains(m_extents, otherExtents))
            return Shortcut::TakeOther;
        return Shortcut::None;
    case Op::Subtract:
        if (thisEmpty || otherEmpty || !extentsOverlap(m_extents, otherExtents))
            return Shortcut::KeepThis;
        return Shortcut::None;
    }
    return Shortcut::None;
}

namespace {
// Callers cast Region::Op to int, so its enumerators must match these cases: 0 unites, 1
// intersects, anything else subtracts.
void runSweep(std::vector<Box>& out, const Box* a, size_t na, const Box* b, size_t nb, int op)
{
    // Lambdas rather than function pointers, so each sweep is compiled with its span operation
    // inlined.
    switch (op) {
    case 0:
        sweep(out, a, na, b, nb, false, false,
              [](const Box* pa, size_t ka, const Box* pb, size_t kb, BandWriter& w) { unionSpans(pa, ka, pb, kb, w); });
        break;
    case 1:
        sweep(out, a, na, b, nb, true, false,
              [](const Box* pa, size_t ka, const Box* pb, size_t kb, BandWriter& w) { intersectSpans(pa, ka, pb, kb, w); });
        break;
    default:
        sweep(out, a, na, b, nb, false, true,
              [](const Box* pa, size_t ka, const Box* pb, size_t kb, BandWriter& w) { subtractSpans(pa, ka, pb, kb, w); });
        break;
    }
}
} // namespace

void Region::assign(Op op, const Box* other, size_t n, const Box& otherExtents)
{
    switch (shortcut(op, n, otherExtents)) {
    case Shortcut::KeepThis:
        return;
    case Shortcut::Clear:
        clear();
        return;
    case Shortcut::TakeOther:
        // vector::assign must not be given a range of its own elements. A region combined with
        // itself does not get here, as shortcut() then answers KeepThis, Clear or None.
        m_boxes.assign(other, other + n);
        m_extents = otherExtents;
        return;
    case Shortcut::None:
        break;
    }
    // appendBox needs a box to append to; an empty region has already left through TakeOther.
    if (op == Op::Union && n == 1) {
        const Box b = other[0]; // a copy: the array it came from may be about to grow
        if (appendBox(b))
            return;
    }
    // The sweep reads both operands to the end, and `other` may be m_boxes itself, so the result
    // needs an array of its own.
    std::vector<Box>& result = t_scratch;
    result.clear();
    runSweep(result, m_boxes.data(), m_boxes.size(), other, n, static_cast<int>(op));
    m_boxes.swap(result);
    recomputeExtents();
}

// Takes the same route as assign() but writes into a new region, leaving this one unchanged and
// the scratch array unused.
Region Region::combined(Op op, const Region& other) const
{
    Region out;
    switch (shortcut(op, other.m_boxes.size(), other.m_extents)) {
    case Shortcut::KeepThis:
        out = *this;
        return out;
    case Shortcut::Clear:
        return out;
    case Shortcut::TakeOther:
        out = other;
        return out;
    case Shortcut::None:
        break;
    }
    // Room for the usual result size, so the array rarely grows during the sweep.
    out.m_boxes.reserve(2 * (m_boxes.size() + other.m_boxes.size()));
    runSweep(out.m_boxes, m_boxes.data(), m_boxes.size(), other.m_boxes.data(), other.m_boxes.size(),
             static_cast<int>(op));
    out.recomputeExtents();
    return out;
}

// Adds a box at the end without a sweep, when it lies below the last band or continues it to the
// right. Otherwise returns false with nothing changed, and the caller sweeps.
bool Region::appendBox(const Box& b)
{
    Box& last = m_boxes.back();
    if (b.y1 >= last.y2) {
        // A new bottom band; a single box of the same span right below merges into it.
        const bool lastBandSingle = m_boxes.size() == 1 || m_boxes[m_boxes.size() - 2].y1 != last.y1;
        // Box 0-10 at y 0-5 followed by 0-10 at y 5-9 becomes one box at y 0-9. If the last band
        // had more boxes, stretching just one of them would break the shared bottom.
        if (b.y1 == last.y2 && lastBandSingle && last.x1 == b.x1 && last.x2 == b.x2)
            last.y2 = b.y2;
        else
            m_boxes.push_back(b);
    } else if (b.y1 == last.y1 && b.y2 == last.y2 && b.x1 >= last.x2) {
        // Continues the last band to the right.
        if (b.x1 == last.x2)
            last.x2 = b.x2;
        else
            m_boxes.push_back(b);
        // Growing the last band can make it equal to the one above: under a band 0-10, the span
        // 0-5 extended by 5-10 now matches.
        coalesceLastBand();
    } else {
        return false;
    }
    // y1 needs no update, since an accepted box never starts above the last band.
    m_extents.x1 = std::min(m_extents.x1, b.x1);
    m_extents.x2 = std::max(m_extents.x2, b.x2);
    m_extents.y2 = m_boxes.back().y2;
    return true;
}

void Region::coalesceLastBand()
{
    // start becomes the first box of the last band and prev the first box of the band above. If
    // the two touch and have equal spans, the upper one is stretched down and the lower one
    // dropped.
    const size_t n = m_boxes.size();
    size_t start = n - 1;
    while (start > 0 && m_boxes[start - 1].y1 == m_boxes[n - 1].y1)
        --start;
    if (start == 0 || m_boxes[start - 1].y2 != m_boxes[start].y1)
        return;
    size_t prev = start - 1;
    while (prev > 0 && m_boxes[prev - 1].y1 == m_boxes[start - 1].y1)
        --prev;
    const size_t k = n - start;
    if (start - prev != k || !sameSpans(&m_boxes[prev], &m_boxes[start], k))
        return;
    for (size_t i = prev; i < start; ++i)
        m_boxes[i].y2 = m_boxes[n - 1].y2;
    m_boxes.resize(start);
}

void Region::assignIntersect(const Region& r)
{
    assign(Op::Intersect, r.m_boxes.data(), r.m_boxes.size(), r.m_extents);
}

void Region::assignUnion(const Region& r)
{
    assign(Op::Union, r.m_boxes.data(), r.m_boxes.size(), r.m_extents);
}

void Region::assignSubtract(const Region& r)
{
    assign(Op::Subtract, r.m_boxes.data(), r.m_boxes.size(), r.m_extents);
}

Region Region::intersect(const Region& r) const
{
    return combined(Op::Intersect, r);
}

Region Region::unite(const Region& r) const
{
    return combined(Op::Union, r);
}

Region Region::subtract(const Region& r) const
{
    return combined(Op::Subtract, r);
}

// Replaces the contents of rects with the boxes in the requested order and returns false when the
// region is empty.
bool Region::getRects(std::vector<Rect>* rects, bool leftToRight, bool topDown, int maxArea) const
{
    rects->clear();
    rects->reserve(m_boxes.size());
    const long n = static_cast<long>(m_boxes.size());
    const long yStep = topDown ? 1 : -1;
    const long xStep = leftToRight ? 1 : -1;

    // Bands are visited from either end of the array; next ends up one step past the current band
    // in the direction of travel.
    long i = topDown ? 0 : n - 1;
    while (i >= 0 && i < n) {
        long next = i;
        long k = 0;
        const int16_t bandTop = m_boxes[i].y1;
        while (next >= 0 && next < n && m_boxes[next].y1 == bandTop) {
            next += yStep;
            ++k;
        }
        // When both directions agree, the band's first visited box is also the first to output.
        // When they differ, output starts at its other end: top-down but right to left begins at
        // the rightmost box, next - 1.
        long j = (xStep != yStep) ? next - yStep : i;
        for (long c = 0; c < k; ++c, j += xStep) {
            const Box& b = m_boxes[j];
            const int w = b.x2 - b.x1;
            // A box 100 wide and 50 high with maxArea 3000 gives h 30, so strips of 30 and 20
            // rows. A box wider than maxArea gives 0 and stays whole, as it does without a limit.
            // Strips run downwards even when the bands are visited bottom-up.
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
