// Energy levels of 16-bit PCM and their life on the tick seam.
#include "TickSeam.h"

#include "waudiofilter/analysis/EnergyFilter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace audio_filter;

namespace {

// Checks how the energy filter turns 16-bit PCM into a level from 0 to 100, how long that level
// lasts, and which summing routine serves which format. Square waves make the mean magnitude known
// in advance, since every sample has the same size. The timed tests set the clock through TickSeam
// before they call the filter, so window ends and expiry do not depend on real time.
std::vector<int16_t> Square(int16_t high, int16_t low, size_t count)
{
    std::vector<int16_t> pcm(count);
    for (size_t i = 0; i < count; ++i)
        pcm[i] = i % 2 ? low : high;
    return pcm;
}

uint32_t Bytes(const std::vector<int16_t>& pcm) { return static_cast<uint32_t>(pcm.size() * 2); }

TEST(EnergyFilter, LevelsOfKnownBuffers)
{
    struct Case
    {
        const char* name;
        std::vector<int16_t> pcm;
        int32_t level;
    };
    // 328 / 32768 is about 0.01, or -40 dB. A magnitude of 3 is about -81 dBFS, some 15 dB above
    // -96, so it falls under the floor and reads 0. One step below 32768 already reads 98 instead
    // of 100.
    const std::vector<Case> cases = {
        {"full-scale square", Square(32767, -32767, 320), 98},
        {"mean magnitude 32768", Square(-32768, -32768, 320), 100},
        {"silence", Square(0, 0, 320), 0},
        {"-40 dBFS", Square(328, -328, 320), 47},
        {"below 20 dB above -96 dBFS", Square(3, -3, 320), 0},
    };
    for (const Case& c : cases)
    {
        CEnergyFilter filter;
        filter.Start();
        EXPECT_EQ(filter.Compute(c.pcm.data(), Bytes(c.pcm)), c.level) << c.name;
        EXPECT_EQ(filter.GetLevel(), c.level) << c.name;
    }
}

TEST(EnergyFilter, ComputeBeforeStartAndOnTinyBuffersIsZero)
{
    const std::vector<int16_t> loud = Square(32767, -32767, 320);
    CEnergyFilter filter;
    EXPECT_EQ(filter.Compute(loud.data(), Bytes(loud)), 0);
    filter.Start();
    // One byte holds no whole 16-bit sample.
    EXPECT_EQ(filter.Compute(loud.data(), 1), 0);
    EXPECT_EQ(filter.Compute(nullptr, 0), 0);
}

TEST(EnergyFilter, LevelLivesFiveHundredMilliseconds)
{
    audiotest::TickSeam tick;
    const std::vector<int16_t> pcm = Square(328, -328, 320);
    CEnergyFilter filter;
    filter.Start();
    // The clock must be set before Compute, because the level's age counts from that call.
    tick.Set(1000000);
    ASSERT_EQ(filter.Compute(pcm.data(), Bytes(pcm)), 47);
    tick.Set(1000499);
    EXPECT_EQ(filter.GetLevel(), 47);
    tick.Set(1000501); // 501 ms after the computation
    EXPECT_EQ(filter.GetLevel(), 0);
}

TEST(EnergyFilter, ProcessTurnsEachHundredMillisecondWindowIntoTheLevel)
{
    audiotest::TickSeam tick;
    tick.Set(5000);
    CEnergyFilter filter;
    filter.Start();
    const std::vector<int16_t> quiet = Square(328, -328, 160);
    const std::vector<int16_t> loud = Square(32767, -32767, 160);
    // The nine blocks arrive at ticks 5000 to 5080, and the clock then stands at 5090, still
    // inside the first 100 ms.
    for (int i = 0; i < 9; ++i)
    {
        filter.Process(quiet.data(), Bytes(quiet));
        tick.Advance(10);
    }
    EXPECT_EQ(filter.GetLevel(), 0) << "no window has closed yet";
    tick.Advance(20);
    // This call closes the quiet window and opens the next with loud samples.
    filter.Process(loud.data(), Bytes(loud));
    // The call came at 5110. Its loud samples must count for the new window, or this level would
    // be above 47.
    EXPECT_EQ(filter.GetLevel(), 47);
    tick.Advance(110);
    // At 5220 the loud window is 110 ms old, so this quiet block closes it.
    filter.Process(quiet.data(), Bytes(quiet));
    EXPECT_EQ(filter.GetLevel(), 98);
}

TEST(EnergyFilter, RoutinesSumMagnitudes)
{
    // -32768 has no positive counterpart in 16 bits, so its magnitude must be taken in a wider
    // type.
    const int16_t pcm16[] = {-5, 7, -32768, 1};
    EXPECT_EQ(SelectEnergyFunc(1, 16)(pcm16, 4), 5u + 7 + 32768 + 1);
    // The count is in samples, not frames: two channels with a count of 4 sum the same four
    // values.
    EXPECT_EQ(SelectEnergyFunc(2, 16)(pcm16, 4), 5u + 7 + 32768 + 1);
    const uint8_t pcm8[] = {0x80, 0xFF, 0x01, 0x7F};
    // The sum is 255, with 0x80 as silence adding nothing; read as signed bytes, the same data
    // would give 257.
    EXPECT_EQ(SelectEnergyFunc(1, 8)(pcm8, 4), 0u + 0x7F + 1 + 0x7F);
    EXPECT_EQ(SelectEnergyFunc(2, 8)(pcm8, 4), 0u + 0x7F + 1 + 0x7F);
    // An unsupported channel count or sample width yields null, so callers must test the result
    // before calling it.
    EXPECT_EQ(SelectEnergyFunc(3, 16), nullptr);
    EXPECT_EQ(SelectEnergyFunc(1, 24), nullptr);
}

} // namespace
