// Region union, intersection and subtraction against pixman's region code on the same random
// rectangle sets (screen-damage-like: many small and some large rectangles on a 1920 x 1080
// screen).
#include "WVncMP/rfb/Region.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <random>
#include <vector>

namespace {

// The generator is seeded by the caller, so calls with the same seed and count give the same list
// and both libraries work on identical rectangles.
std::vector<rfb::Rect> damage(unsigned seed, int count)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> x(0, 1900), y(0, 1060), small(1, 64), large(64, 600);
    std::vector<rfb::Rect> v;
    for (int i = 0; i < count; ++i) {
        const int px = x(rng), py = y(rng);
        // One rectangle in eight is large, starting with the first: a count of 16 gives 2 large
        // and 14 small, 256 gives 32 and 224.
        const bool big = i % 8 == 0;
        v.push_back(rfb::Rect(px, py, px + (big ? large(rng) : small(rng)), py + (big ? large(rng) : small(rng))));
    }
    return v;
}

// Both operands, each built twice from the same rectangles, once per library. Keep a Pair in
// place: its destructor frees pixman's storage, which a member-wise copy would share.
struct Pair
{
    rfb::Region a, b;
    pixman_region32_t pa, pb;

    explicit Pair(int count)
    {
        // The unions below read their destination as a source too, so it must be a valid empty
        // region first.
        pixman_region32_init(&pa);
        pixman_region32_init(&pb);
        for (const rfb::Rect& r : damage(1, count)) {
            a.assignUnion(rfb::Region(r));
            // pixman takes a corner and a size, where rfb::Rect was built from two corners.
            pixman_region32_union_rect(&pa, &pa, r.tl.x, r.tl.y, r.width(), r.height());
        }
        for (const rfb::Rect& r : damage(2, count)) {
            b.assignUnion(rfb::Region(r));
            pixman_region32_union_rect(&pb, &pb, r.tl.x, r.tl.y, r.width(), r.height());
        }
    }
    ~Pair()
    {
        pixman_region32_fini(&pa);
        pixman_region32_fini(&pb);
    }
};

enum Op { kUnion, kIntersect, kSubtract };

template <Op op>
void BM_Region(benchmark::State& state)
{
    Pair p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The operator is a template argument, so the choice is settled at compile time and adds
        // no branch to the timing.
        rfb::Region r = op == kUnion ? p.a.unite(p.b) : op == kIntersect ? p.a.intersect(p.b) : p.a.subtract(p.b);
        benchmark::DoNotOptimize(r.numRects());
    }
    // Counts what the unions left in both operands, which overlaps can make differ from twice the
    // argument.
    state.counters["boxes"] = p.a.numRects() + p.b.numRects();
}

template <Op op>
void BM_Pixman(benchmark::State& state)
{
    Pair p(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pixman_region32_t r;
        // Set up and released within the iteration, so pixman's timing includes freeing the
        // result, as the other benchmark's includes destroying its region.
        pixman_region32_init(&r);
        if (op == kUnion)
            pixman_region32_union(&r, &p.pa, &p.pb);
        else if (op == kIntersect)
            pixman_region32_intersect(&r, &p.pa, &p.pb);
        else
            pixman_region32_subtract(&r, &p.pa, &p.pb);
        benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
        pixman_region32_fini(&r);
    }
}

// Building a region from rectangles in order, as the comparing tracker does with its blocks.
void BM_RegionBuild(benchmark::State& state)
{
    const std::vector<rfb::Rect> rects = damage(3, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        rfb::Region r;
        r.setOrderedRects(rects);
        benchmark::DoNotOptimize(r.numRects());
    }
}

void BM_PixmanBuild(benchmark::State& state)
{
    // Same seed as BM_RegionBuild, hence the same rectangles.
    const std::vector<rfb::Rect> rects = damage(3, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pixman_region32_t r;
        pixman_region32_init(&r);
        // Grows the region one union at a time, where BM_RegionBuild hands over the whole list in
        // one call.
        for (const rfb::Rect& x : rects)
            pixman_region32_union_rect(&r, &r, x.tl.x, x.tl.y, x.width(), x.height());
        benchmark::DoNotOptimize(pixman_region32_n_rects(&r));
        pixman_region32_fini(&r);
    }
}

} // namespace

// The argument counts rectangles per operand, so 256 feeds 512 into a Pair.
BENCHMARK(BM_Region<kUnion>)->Arg(16)->Arg(256);
BENCHMARK(BM_Pixman<kUnion>)->Arg(16)->Arg(256);
BENCHMARK(BM_Region<kIntersect>)->Arg(16)->Arg(256);
BENCHMARK(BM_Pixman<kIntersect>)->Arg(16)->Arg(256);
BENCHMARK(BM_Region<kSubtract>)->Arg(16)->Arg(256);
BENCHMARK(BM_Pixman<kSubtract>)->Arg(16)->Arg(256);
// Here the argument is the whole input, as only one region is built.
BENCHMARK(BM_RegionBuild)->Arg(16)->Arg(256);
BENCHMARK(BM_PixmanBuild)->Arg(16)->Arg(256);
