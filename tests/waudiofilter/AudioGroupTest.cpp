// The mixing group: saturating mixes, the limiter, source ids and per-source routing.
#include "SourceTestUtil.h"
#include "TickSeam.h"

#include "waudiofilter/mixing/AudioGroup.h"
#include "waudiofilter/mixing/AudioMix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using namespace audio_filter;
using namespace audiotest;

namespace {

// Checks the mixing functions on bare sample arrays and then the source group built on them.
// Sources are added to a group under an id, take PCM in 10 ms chunks and are mixed when the group
// is read; two or more go through the limiter, while a single one passes unchanged. The limiter's
// gain is in 1/4096 steps, rests at 4095 and is carried from sample to sample and from call to
// call. Tests that check mixed samples of buffered sources hold the clock still with TickSeam,
// because a source's start delay depends on when its chunks arrive.
TEST(AudioMix, TwoAndThreeSaturate)
{
    struct Case
    {
        int16_t a, b, sum;
    };
    // The range is symmetric: -16384 + -16384 = -32768 would fit 16 bits but becomes -32767, and
    // so does -32768 + 0.
    const Case cases[] = {
        {30000, 10000, 32767}, {-30000, -10000, -32767}, {-16384, -16384, -32767}, {-16384, -16383, -32767},
        {100, -300, -200},     {32767, 0, 32767},       {-32768, 0, -32767},     {16383, 16384, 32767},
    };
    for (const Case& c : cases)
    {
        // WAudio_MixTwo adds into its first argument, so it works on a copy and c.a is still
        // intact for WAudio_MixThree.
        int16_t a = c.a;
        WAudio_MixTwo(&a, &c.b, 1);
        EXPECT_EQ(a, c.sum) << c.a << " + " << c.b;
        // No case sums to 1, so an output that was never written would show.
        int16_t out = 1;
        WAudio_MixThree(&c.a, &c.b, &out, 1);
        EXPECT_EQ(out, c.sum) << c.a << " + " << c.b;
    }
}

TEST(AudioMix, LimiterDropsOnClippingAndRecovers)
{
    // Two sources of a constant 20000.
    std::vector<int32_t> sums(4, 40000);
    std::vector<int16_t> out(4);
    int32_t gain = 4095;
    // 40000 * 4095 >> 12 is 39990, which clips. The gain becomes the one that would just fit,
    // 32767 * 4096 / 39990 = 3356, and in the same step recovers 1/32 of the way to rest: (4095 -
    // 3356) >> 5 = 23.
    WAudio_MixLimit(sums.data(), out.data(), 1, &gain);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(gain, 3379) << "134213632 / 39990 = 3356, then 23 more";
    // Starts from the gain the first call left: 40000 * 3379 >> 12 is 32998, still too loud, so
    // the first sample clips again.
    WAudio_MixLimit(sums.data(), out.data(), 4, &gain);
    for (int16_t s : out)
        EXPECT_EQ(s, 32767);
    EXPECT_LT(gain, 4095);

    // Two sources of 1000: 2000 * 4095 >> 12.
    std::vector<int32_t> quiet = {2000, -2000};
    gain = 4095;
    WAudio_MixLimit(quiet.data(), out.data(), 2, &gain);
    EXPECT_EQ(out[0], 1999);
    // Rounded toward zero like the positive side. A plain arithmetic shift of -2000 * 4095 would
    // give -2000.
    EXPECT_EQ(out[1], -1999);
    EXPECT_EQ(gain, 4095);
    // Used as it stands, this gain would turn 2000 into 4394.
    gain = 9000;
    WAudio_MixLimit(quiet.data(), out.data(), 1, &gain);
    EXPECT_EQ(out[0], 1999) << "a gain above the resting one is lowered first";

    // Recovery: 1/32 of the distance per sample, a distance below 32 stays.
    gain = 3000;
    std::vector<int32_t> zeros(1, 0);
    WAudio_MixLimit(zeros.data(), out.data(), 1, &gain);
    // 1095 >> 5 is 34, so one silent sample raises the gain to 3034.
    EXPECT_EQ(gain, 3000 + (1095 >> 5));
    // The distance of 25 shifts down to 0, so recovery ends a little short of 4095.
    gain = 4070;
    WAudio_MixLimit(zeros.data(), out.data(), 1, &gain);
    EXPECT_EQ(gain, 4070);
}

TEST(AudioMix, LimiterProductIsWideEnoughForManySources)
{
    // 33 full-scale sources: the product of sum and gain leaves 32 bits.
    const std::vector<int32_t> sums = {33 * 32767, -33 * 32767, 1048833};
    std::vector<int16_t> out(3);
    int32_t gain = 4095;
    // The first product is 1081311 * 4095 = 4427968545, past 2^32 = 4294967296. Cut to 32 bits it
    // would leave 133001249, which scales to 32471 and would look like a sample that needs no
    // limiting.
    WAudio_MixLimit(sums.data(), out.data(), 3, &gain);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -32767);
    EXPECT_EQ(out[2], 32767);
    // Up to 32 sources nothing changes: the same gain as in 32 bits.
    const std::vector<int32_t> full = {32 * 32767};
    gain = 4095;
    WAudio_MixLimit(full.data(), out.data(), 1, &gain);
    // 4293787680 still fits an unsigned 32-bit value, though not a signed one. Shifted it is
    // 1048288, so the expected gain is 128 + (3967 >> 5) = 251.
    const uint32_t p = 32u * 32767u * 4095u;
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(gain, static_cast<int32_t>(134213632u / (p >> 12) + ((4095 - 134213632u / (p >> 12)) >> 5)));
}

// A raw source of 16 kHz mono in the group, fed with 80 ms of a constant so it plays.
uint32_t ConstantSource(WAudioSourceGroup* group, int16_t value)
{
    const WaveFormatEx format = Pcm(16000, 1);
    const uint32_t id = WAudio_SourceGroup_AddSource(group, AUDIO_SOURCE_RAW, &format);
    // 160 samples are 10 ms at 16 kHz. WAudio_SourceGroup_WriteSource counts in bytes, hence 320
    // below.
    const std::vector<int16_t> chunk(160, value);
    for (int i = 0; i < 8; ++i)
        WAudio_SourceGroup_WriteSource(group, id, chunk.data(), 320);
    return id;
}

TEST(AudioGroup, MixesSourcesThroughTheLimiter)
{
    struct Case
    {
        std::vector<int16_t> values;
        int16_t first;
        int16_t rest;
    };
    // Two sources of 1000 give 1999 because the resting gain is just under one. The lone 1234
    // would come out as 1233 if it went through the limiter too.
    const Case cases[] = {
        {{20000, 20000}, 32767, 32767},
        {{1000, 1000}, 1999, 1999},
        {{-20000, -20000, -20000}, -32767, -32767},
        {{1234}, 1234, 1234}, // one source passes through unchanged
        {{}, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.values.size());
        // Each source's chunks come in one burst on a standing clock: a busy machine's pause
        // between two of them would read as jitter and raise its start delay above what it holds.
        const TickSeam standing;
        // A new group for each case, so that neither sources nor a lowered gain carry over from
        // the case before.
        Group group = MakeGroup(16000, 1);
        for (int16_t v : c.values)
            ASSERT_NE(ConstantSource(group.get(), v), 0u);
        const auto out = Mix(group.get(), 160);
        EXPECT_EQ(out[0], c.first);
        for (size_t i = 1; i < out.size(); ++i)
            ASSERT_EQ(out[i], c.rest) << i;
    }
}

// Sources that run short together give silence, not the last mixed block again: a repeated
// 10 ms block is a buzz for as long as the senders are quiet.
TEST(AudioGroup, SourcesThatAllRunShortMixToSilence)
{
    const TickSeam standing; // as in MixesSourcesThroughTheLimiter
    // Two sources are needed here, since a lone one does not go through the mix.
    Group group = MakeGroup(16000, 1);
    ASSERT_NE(ConstantSource(group.get(), 1000), 0u);
    ASSERT_NE(ConstantSource(group.get(), 1000), 0u);
    // Each source holds eight blocks.
    for (int block = 0; block < 8; ++block)
        ASSERT_EQ(Mix(group.get(), 160).back(), 1999) << block;
    for (int block = 0; block < 4; ++block)
        EXPECT_EQ(Mix(group.get(), 160), std::vector<int16_t>(160, 0)) << block;
}

TEST(AudioGroup, OneSourceIsBitExactAndTwoStayInRange)
{
    const TickSeam standing; // as in MixesSourcesThroughTheLimiter
    Group group = MakeGroup(16000, 1);
    const WaveFormatEx format = Pcm(16000, 1);
    const uint32_t a = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_RAW, &format);
    // 1280 samples are 80 ms, written below as eight chunks.
    const auto pcm = Sine(16000, 1, {440.0}, 30000, 1280);
    for (size_t off = 0; off < pcm.size(); off += 160)
        WAudio_SourceGroup_WriteSource(group.get(), a, pcm.data() + off, 320);
    // A peak of 30000 would come out as 29992 from the limiter, so equality shows that it was
    // bypassed. This read also uses up half of what a holds.
    EXPECT_EQ(Mix(group.get(), 640), std::vector<int16_t>(pcm.begin(), pcm.begin() + 640));

    // Added only now, so b starts at the beginning of the sine while a has exactly 640 samples
    // left, enough for the next read.
    const uint32_t b = WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_RAW, &format);
    for (size_t off = 0; off < pcm.size(); off += 160)
        WAudio_SourceGroup_WriteSource(group.get(), b, pcm.data() + off, 320);
    // a is 640 samples ahead of b; their sum reaches 60000 where both peak.
    const auto out = Mix(group.get(), 640);
    for (size_t i = 0; i < out.size(); ++i)
    {
        // The limiter changes the level, so only the sign is compared with the true sum, and sums
        // within 2000 of zero are left out.
        const int32_t sum = pcm[640 + i] + pcm[i];
        ASSERT_GE(out[i], -32767);
        ASSERT_TRUE(sum <= 2000 || out[i] > 0) << i;
        ASSERT_TRUE(sum >= -2000 || out[i] < 0) << i;
    }
}

TEST(AudioGroup, SourceIdsWrapAndSkipIdsInUse)
{
    Group group = MakeGroup(16000, 1);
    WAudioSourceGroup* g = group.get();
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 1u);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 2u);
    // Moves the id counter close to its end, so that the wrap is reached after two sources.
    g->SetNextSourceIdForTesting(0xFFFFFFFEu);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 0xFFFFFFFEu);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 0xFFFFFFFFu);
    // After 0xFFFFFFFF the counter passes over 0, then over 1 and 2, which are still in use.
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 3u) << "0 is never handed out";
    // Frees id 1, which the next wrap can then hand out again.
    EXPECT_TRUE(WAudio_SourceGroup_RemoveSource(g, 1));
    g->SetNextSourceIdForTesting(0xFFFFFFFFu);
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 1u) << "0xFFFFFFFF is in use";
    // The id is taken before the kind is checked: the counter stands at 2, passes 2 and 3 as in
    // use and spends 4 on the failed call.
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, 3, nullptr), 0u) << "an unknown kind";
    EXPECT_EQ(WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr), 5u) << "the unknown kind used up 4";
}

TEST(AudioGroup, UnknownIdsAndNullGroups)
{
    Group group = MakeGroup(16000, 1);
    WAudioSourceGroup* g = group.get();
    int16_t buffer[16] = {};
    EXPECT_FALSE(WAudio_SourceGroup_IsSourceExist(g, 9));
    EXPECT_FALSE(WAudio_SourceGroup_RemoveSource(g, 9));
    EXPECT_FALSE(WAudio_SourceGroup_WriteSource(g, 9, buffer, 32));
    EXPECT_EQ(WAudio_SourceGroup_ReadSourceData(g, 9, buffer, 32), 0u);
    EXPECT_FALSE(WAudio_SourceGroup_SetSourceVolume(g, 9, 40));
    // An unknown id reads as 0, not as the 80 a new source starts with.
    EXPECT_EQ(WAudio_SourceGroup_GetSourceVolume(g, 9), 0);
    EXPECT_FALSE(WAudio_SourceGroup_EnableSourceCalEnergy(g, 9, true));
    EXPECT_EQ(WAudio_SourceGroup_GetSourceEnergy(g, 9), 0);
    EXPECT_FALSE(WAudio_SourceGroup_SetSyncTime(g, 9, nullptr));
    const uint32_t id = WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_ENCODED, nullptr);
    EXPECT_TRUE(WAudio_SourceGroup_IsSourceExist(g, id));
    EXPECT_EQ(WAudio_SourceGroup_GetSourceVolume(g, id), 80);
    EXPECT_TRUE(WAudio_SourceGroup_SetSourceVolume(g, id, 40));
    EXPECT_EQ(WAudio_SourceGroup_GetSourceVolume(g, id), 40);
    EXPECT_TRUE(WAudio_SourceGroup_WriteSource(g, id, buffer, 3)) << "the source exists; what it made of it is its own";

    EXPECT_EQ(WAudio_SourceGroup_AddSource(nullptr, AUDIO_SOURCE_ENCODED, nullptr), 0u);
    EXPECT_EQ(WAudio_SourceGroup_Read(nullptr, buffer, 32), 0u);
    EXPECT_FALSE(WAudio_SourceGroup_EnableCalEnergy(nullptr, true));
    EXPECT_EQ(WAudio_SourceGroup_GetEnergy(nullptr), 0);
    // Must simply return; there is no result to check.
    WAudio_SourceGroup_Destroy(nullptr);

    WaveFormatEx eightBit = Pcm(16000, 1);
    // The same format is accepted by MakeGroup above, so each refusal here comes from the one
    // field that was changed.
    eightBit.wBitsPerSample = 8;
    EXPECT_EQ(WAudio_SourceGroup_Create(&eightBit), nullptr);
    WaveFormatEx notPcm = Pcm(16000, 1);
    notPcm.wFormatTag = 3;
    EXPECT_EQ(WAudio_SourceGroup_Create(&notPcm), nullptr);
    EXPECT_EQ(WAudio_SourceGroup_Create(nullptr), nullptr);
}

TEST(AudioGroup, AfterUninitNoSourceCanBeAdded)
{
    Group group = MakeGroup(16000, 1);
    ASSERT_NE(WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_ENCODED, nullptr), 0u);
    // Uninit drops the sources and closes the group for new ones, but the object stays valid for
    // the calls below until its handle releases it.
    group->Uninit();
    EXPECT_FALSE(WAudio_SourceGroup_IsSourceExist(group.get(), 1));
    EXPECT_EQ(WAudio_SourceGroup_AddSource(group.get(), AUDIO_SOURCE_ENCODED, nullptr), 0u);
}

TEST(AudioGroup, MetersTheMixedOutput)
{
    TickSeam tick;
    tick.Set(700000);
    Group group = MakeGroup(16000, 1);
    ConstantSource(group.get(), 5000);
    // The source already holds data, yet the level is 0 until metering is switched on.
    EXPECT_EQ(WAudio_SourceGroup_GetEnergy(group.get()), 0) << "no meter";
    EXPECT_TRUE(WAudio_SourceGroup_EnableCalEnergy(group.get(), true));
    // The clock is moved by hand, 150 before each mix, so the reading does not depend on how fast
    // the test runs.
    tick.Set(700150);
    Mix(group.get(), 160);
    tick.Set(700300);
    Mix(group.get(), 160);
    // A lone source passes unchanged, so the mean of the mixed output is exactly 5000.
    EXPECT_EQ(WAudio_SourceGroup_GetEnergy(group.get()), EnergyLevelOfMean(5000));
    EXPECT_TRUE(WAudio_SourceGroup_EnableCalEnergy(group.get(), false));
    EXPECT_EQ(WAudio_SourceGroup_GetEnergy(group.get()), 0);
}

} // namespace

namespace {

// The receiving thread writes, the play-out thread mixes and the application thread adds,
// removes and turns sources while both run: every call goes through the group lock.
TEST(AudioGroup, WritersReadersAndSettingsOnTheirOwnThreads)
{
    Group group = MakeGroup(16000, 1);
    WAudioSourceGroup* g = group.get();
    const WaveFormatEx format = Pcm(16000, 1);
    const uint32_t first = WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_RAW, &format);
    const std::vector<int16_t> chunk(160, 3000);
    std::atomic<bool> done{false};
    std::atomic<int> mixes{0};
    // Ids start at 1, so this covers first and the next three. Some do not exist yet and one is
    // soon removed, so writes to missing ids run alongside adds and removals.
    std::thread writer([&] {
        while (!done)
            for (uint32_t id = first; id < first + 4; ++id)
                WAudio_SourceGroup_WriteSource(g, id, chunk.data(), 320);
    });
    std::thread player([&] {
        std::vector<int16_t> out(160);
        while (!done)
        {
            WAudio_SourceGroup_Read(g, out.data(), 320);
            ++mixes;
        }
    });
    for (int round = 0; round < 200; ++round)
    {
        const uint32_t id = WAudio_SourceGroup_AddSource(g, AUDIO_SOURCE_RAW, &format);
        WAudio_SourceGroup_SetSourceVolume(g, id, round % 160);
        WAudio_SourceGroup_EnableSourceCalEnergy(g, first, round % 2 == 0);
        WAudio_SourceGroup_GetSourceEnergy(g, first);
        WAudio_SourceGroup_EnableCalEnergy(g, round % 3 == 0);
        WAudio_SourceGroup_GetEnergy(g);
        // Odd rounds remove their source and even ones leave it, so the group keeps growing while
        // it is being mixed.
        if (round % 2)
            WAudio_SourceGroup_RemoveSource(g, id);
    }
    // The 200 rounds may be over before the player has done much; this makes sure it has mixed at
    // least 100 times.
    while (mixes < 100)
        std::this_thread::yield();
    // Has to come before the joins, as both loops end only on this flag. Both threads must be
    // joined before the group goes away, since they use it through g.
    done = true;
    writer.join();
    player.join();
    EXPECT_TRUE(WAudio_SourceGroup_IsSourceExist(g, first));
}

} // namespace
