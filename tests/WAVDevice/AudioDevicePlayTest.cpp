// The audio device's play side: sources and their stream ids, received frames, the mix handed
// to the engine, soft mute, play sinks and the loopback source. The test thread plays the
// engine's play thread.
#include "AudioDeviceHarness.h"
#include "CaptureLogMgr.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "avcommon/AVPlaySyncTime.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using devtest::DeviceHarness;
using devtest::KeepingSink;

// The tests feed packets into device sources, pull the mix by calling the play callback as the
// engine would, and compare what came out with what the play sinks kept. Packets come from a
// second device whose capture path encodes a tone, so no stored sound is needed. Each pull asks
// for 320 bytes, which is 160 samples of 16 bits. Delivery to sinks runs on a worker, so the tests
// drain it at intervals and before reading a sink. Sound is told from silence by the largest
// absolute sample.
int32_t Peak(const std::vector<int16_t>& samples)
{
    // An empty vector gives 0. Samples are widened before abs because 32768, the magnitude of the
    // lowest sample, does not fit in int16_t.
    int32_t peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
    return peak;
}

// Encoded packets of a tone, as the device's own capture path makes them.
std::vector<std::vector<uint8_t>> EncodeTone(uint32_t chunks)
{
    // A device of its own, so that encoding leaves no state behind in the device under test.
    DeviceHarness sender;
    KeepingSink encoded;
    sender.device->AddCapDataSink(&encoded, 0);
    uint64_t frame = 0;
    sender.FeedProcessed(chunks, &frame);
    // The sink is declared after the device and is destroyed first, so it is taken off before the
    // device could be left with a dead pointer.
    sender.device->RemoveCapDataSink(&encoded);
    return encoded.Blocks();
}

TEST(AudioDevicePlay, SourcesAndTheirStreamIds)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    const uint32_t id = h.device->AddSource(1, nullptr);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(h.device->GetSourceStreamID(id), 0u) << "no device manager, no stream id";
    EXPECT_EQ(h.device->SourceIsExist(id), 1u);
    EXPECT_EQ(h.device->AddSource(2, nullptr), 0u) << "a raw source needs its format";
    // Type 9 is not a source type the device accepts; like the missing format above, it is
    // answered with id 0 and not with an error code.
    EXPECT_EQ(h.device->AddSource(9, nullptr), 0u);
    const WaveFormatEx raw = h.Format();
    const uint32_t rawId = h.device->AddSource(2, &raw);
    EXPECT_NE(rawId, 0u);
    CAVPlaySyncTime clock;
    EXPECT_EQ(h.device->SetSyncTime(id, &clock), S_OK);
    // A null clock detaches the one set before. The clock is declared after the harness and dies
    // first, so no source may keep it.
    EXPECT_EQ(h.device->SetSyncTime(id, nullptr), S_OK);
    EXPECT_EQ(h.device->SetSyncTime(999, &clock), E_FAIL);
    EXPECT_EQ(h.device->WriteSource(id, "1234567890", 10), E_FAIL) << "play not requested";
    EXPECT_EQ(h.device->SetSourceVolume(id, 40), S_OK);
    // The start values differ from the expected 40, 100 and 0, so each output is shown to be
    // written.
    int32_t volume = 0;
    int32_t max = 0;
    int32_t min = -1;
    EXPECT_EQ(h.device->GetSourceVolume(id, &volume, &max, &min), S_OK);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, 0);
    // Every output pointer is optional: with all of them null the call still succeeds.
    EXPECT_EQ(h.device->GetSourceVolume(id, nullptr, nullptr, nullptr), S_OK);
    int32_t energy = -1;
    EXPECT_EQ(h.device->GetSourceEnergy(id, &energy, nullptr, nullptr), S_OK);
    EXPECT_EQ(energy, 0);
    EXPECT_EQ(h.device->RemoveSource(id), S_OK);
    EXPECT_EQ(h.device->GetSourceStreamID(id), 0u);
    EXPECT_EQ(h.device->SourceIsExist(id), 0u);
    // Removal is not repeatable: the id is unknown from here on, and calls that need the source
    // fail.
    EXPECT_EQ(h.device->RemoveSource(id), E_FAIL);
    EXPECT_EQ(h.device->SetSyncTime(id, &clock), E_FAIL);
    // Refused calls are logged as well: two sources were made and two requests turned down, which
    // gives four lines.
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::AddSource stmid["), 4u);
}

TEST(AudioDevicePlay, SourcesGetFreshStreamIdsFromTheDeviceManager)
{
    DeviceHarness h; // the engine made with the fake streams is shared with the manager
    devtest::IdentityFramework framework;
    HRESULT hr = E_FAIL;
    ASSERT_NE(av_device::CGlobalDeviceManager::CreateInstance(nullptr, &framework, &hr), nullptr);
    av_device::CGlobalDeviceManager* manager = av_device::CGlobalDeviceManager::GetInstance();
    // The test holds its own reference until the inner block has destroyed the second harness, so
    // the manager outlives the device that asks it for ids.
    manager->AddRef();
    {
        // This device is built while a manager exists. Without one, as in the test above, a source
        // gets stream id 0.
        DeviceHarness withManager;
        const uint32_t a = withManager.device->AddSource(1, nullptr);
        const uint32_t b = withManager.device->AddSource(1, nullptr);
        const uint32_t streamA = withManager.device->GetSourceStreamID(a);
        EXPECT_NE(streamA, 0u);
        // Ids are handed out in sequence, so two sources added one after the other get neighbours.
        EXPECT_EQ(withManager.device->GetSourceStreamID(b), streamA + 1);
        // The device drew its own stream id when it was built, before any source, so that id is
        // lower.
        EXPECT_GT(streamA, withManager.device->GetStreamID());
        EXPECT_EQ(withManager.device->GetCapDevicesCount(), 1);
        wchar_t name[16] = {};
        EXPECT_EQ(withManager.device->GetCapDeviceInfo(0, name, 16), S_OK);
        EXPECT_EQ(std::wstring(name), L"Headset");
    }
    manager->Release();
}

TEST(AudioDevicePlay, TheMixPlaysAndSoftMuteSilencesItButNotTheFlow)
{
    const auto packets = EncodeTone(200);
    ASSERT_EQ(packets.size(), 50u) << "two seconds in packets of 40 ms";
    for (bool softMute : {false, true})
    {
        SCOPED_TRACE(softMute ? "soft mute" : "playing");
        DeviceHarness h;
        // Play must be requested before the packets are written, or WriteSource refuses them with
        // E_FAIL.
        ASSERT_EQ(h.device->StartPlay(0), S_OK);
        const uint32_t id = h.device->AddSource(1, nullptr);
        KeepingSink played;
        ASSERT_EQ(h.device->AddPlayDataSink(&played, 3), S_OK);
        ASSERT_EQ(h.device->SetPlaySoftMute(softMute), S_OK);
        // Starts as the opposite of the expected answer, so a getter that writes nothing is
        // caught.
        bool mute = !softMute;
        ASSERT_EQ(h.device->GetPlaySoftMute(&mute), S_OK);
        EXPECT_EQ(mute, softMute);
        // Everything is queued before the first pull. 150 pulls of 160 samples take 1.5 seconds at
        // 16 kHz, less than the two seconds encoded, so the tone need not run out.
        for (const auto& p : packets)
            ASSERT_EQ(h.device->WriteSource(id, p.data(), static_cast<uint32_t>(p.size())), S_OK);
        std::vector<int16_t> out(160);
        std::vector<int16_t> all;
        for (int i = 0; i < 150; ++i)
        {
            // The buffer is filled with 1 and not 0, so a muted callback that leaves it untouched
            // would give a peak of 1 and fail the silence check.
            std::fill(out.begin(), out.end(), int16_t{1});
            ASSERT_EQ(h.Callback()->HandlePlayCallback(out.data(), 320), 320u) << "the full count either way";
            all.insert(all.end(), out.begin(), out.end());
            // Draining after every 16 chunks lets the worker give chunks back before the pool runs
            // short. It happens nine times, the last at i = 143; the call after the loop covers
            // the remaining six chunks.
            if (i % 16 == 15)
                h.Drain();
        }
        h.Drain();
        // Taken off before its blocks are read and before it is destroyed, which happens ahead of
        // the harness.
        ASSERT_EQ(h.device->RemovePlayDataSink(&played), S_OK);
        std::vector<int16_t> sunk;
        for (const auto& b : played.Blocks())
        {
            const auto* s = reinterpret_cast<const int16_t*>(b.data());
            sunk.insert(sunk.end(), s, s + b.size() / 2);
        }
        // Comparing all samples in order also shows that no chunk was lost, doubled or swapped on
        // the way to the sink.
        EXPECT_EQ(sunk, all) << "the play sink gets what the engine got";
        if (softMute)
            EXPECT_EQ(Peak(all), 0);
        else
            EXPECT_GT(Peak(all), 4000);
        // The sources were consumed at the play rate either way.
        int32_t energy = 0;
        h.device->GetPlayEnergy(&energy, nullptr, nullptr);
        EXPECT_GE(energy, 0);
    }
}

TEST(AudioDevicePlay, BadFramesAreDroppedAndTheOtherSourcesKeepPlaying)
{
    const auto packets = EncodeTone(200);
    ASSERT_EQ(packets.size(), 50u) << "two seconds in packets of 40 ms";
    DeviceHarness h;
    ASSERT_EQ(h.device->StartPlay(0), S_OK);
    const uint32_t good = h.device->AddSource(1, nullptr);
    // The second source takes only damaged packets, so whatever is heard later comes from the
    // first.
    const uint32_t bad = h.device->AddSource(1, nullptr);
    for (size_t i = 0; i < packets.size(); ++i)
    {
        const auto& p = packets[i];
        ASSERT_EQ(h.device->WriteSource(good, p.data(), static_cast<uint32_t>(p.size())), S_OK);
        // The same packet cut short at every length, into a source of its own, and one to an
        // unknown source.
        const auto cut = static_cast<uint32_t>(i % p.size());
        // The result is not looked at, since some cuts may be taken and others refused. The cut is
        // always shorter than the packet: packet 0 is cut to 0 bytes, and packet 7, if longer than
        // that, to 7.
        h.device->WriteSource(bad, p.data(), cut);
        EXPECT_EQ(h.device->WriteSource(4242, p.data(), static_cast<uint32_t>(p.size())), E_FAIL);
    }
    std::vector<int16_t> out(160);
    std::vector<int16_t> all;
    for (int i = 0; i < 150; ++i)
    {
        ASSERT_EQ(h.Callback()->HandlePlayCallback(out.data(), 320), 320u);
        all.insert(all.end(), out.begin(), out.end());
        if (i % 16 == 15)
            h.Drain();
    }
    EXPECT_GT(Peak(all), 4000) << "the good source played";
    // Damaged packets do not remove their source; only its owner does that.
    EXPECT_EQ(h.device->SourceIsExist(bad), 1u);
}

TEST(AudioDevicePlay, PlayChunksGoBackToThePoolWithoutSinks)
{
    DeviceHarness h;
    std::vector<int16_t> out(160);
    // Far more than the pool holds: each one went back after the worker passed it over.
    for (int i = 0; i < 200; ++i)
    {
        // Play was not started and there are no sources, yet the callback must still answer with
        // the full count.
        ASSERT_EQ(h.Callback()->HandlePlayCallback(out.data(), 320), 320u);
        if (i % 16 == 15)
            h.Drain();
    }
    KeepingSink played;
    h.device->AddPlayDataSink(&played, 0);
    // One more chunk after the 200 must reach the new sink, which it could not if the pool had
    // been used up. The sink is served by the worker, hence the wait.
    h.Callback()->HandlePlayCallback(out.data(), 320);
    EXPECT_TRUE(played.WaitFor(1));
    h.Forget(played);
    EXPECT_EQ(h.device->AddPlayDataSink(nullptr, 0), E_POINTER);
    EXPECT_EQ(h.device->GetPlayDataFormat(nullptr), E_POINTER);
}

TEST(AudioDevicePlay, PlayLocalKeepsOneLoopbackSource)
{
    struct Case
    {
        const char* what;
        // Applied in order; the last one decides both the reported state and whether the source
        // remains.
        std::vector<bool> switches;
        bool loopbackLeft; // source id 1 exists at the end
    };
    // Switching on twice must not add a second source, and a single switch off must then be enough
    // to remove the only one.
    for (const Case& c : {Case{"on then off", {true, false}, false}, Case{"on twice", {true, true}, true},
                          Case{"off while off", {false}, false}, Case{"on, on, off", {true, true, false}, false}})
    {
        SCOPED_TRACE(c.what);
        DeviceHarness h;
        for (bool on : c.switches)
            ASSERT_EQ(h.device->SetPlayLocal(on), S_OK);
        // The loopback source takes the group's first id; a second loopback would take the next.
        EXPECT_EQ(h.device->SourceIsExist(1), c.loopbackLeft ? 1u : 0u);
        EXPECT_EQ(h.device->SourceIsExist(2), 0u);
        // Set to the opposite of the expected state, so the getter has to write it.
        bool local = !c.switches.back();
        ASSERT_EQ(h.device->GetPlayLocal(&local), S_OK);
        EXPECT_EQ(local, c.switches.back());
        EXPECT_EQ(h.device->GetSourceStreamID(1), 0u) << "no stream id for the loopback";
    }
}

TEST(AudioDevicePlay, PlayRecordEveryFiveSeconds)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    ASSERT_EQ(h.device->StartPlay(0), S_OK);
    std::vector<int16_t> out(160);
    // The very first pull writes a record at once, without waiting for an interval to pass.
    h.Callback()->HandlePlayCallback(out.data(), 320);
    // The record carries the device's own stream id and not that of a source.
    const std::string id = std::to_string(h.device->GetStreamID());
    EXPECT_EQ(log.Count("{\"title\":\"audioplay\",\"stmid\":" + id + ",\"devid\":0,\"devname\":\"Headset\",\"samrt\":"),
              1u);
    // The second pull follows directly, well inside the interval, so the count stays at one.
    h.Callback()->HandlePlayCallback(out.data(), 320);
    EXPECT_EQ(log.Count("\"title\":\"audioplay\""), 1u);
}

} // namespace
