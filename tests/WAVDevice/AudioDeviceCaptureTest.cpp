// The audio device's capture path: what the engine's callbacks queue, what the worker delivers
// to the raw, processed and encoded sinks, and how it cuts 20 ms frames for the encode chain.
// The test thread plays the engine's capture thread.
#include "AudioDeviceHarness.h"
#include "CaptureLogMgr.h"

#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using devtest::DeviceHarness;
using devtest::KeepingSink;

// AMR-WB at 16 kHz mono packs two 20 ms frames per packet.
constexpr uint32_t kFramesPerPacket = 2;

TEST(AudioDeviceCapture, RawChunksReachTheRawSinksUnlessMutedOrUnwanted)
{
    DeviceHarness h;
    std::vector<uint8_t> chunk(320, 7);
    EXPECT_EQ(h.Callback()->HandleCaptureCallback(chunk.data(), 320), 0u) << "no raw sink";
    KeepingSink raw;
    ASSERT_EQ(h.device->AddCapRawDataSink(&raw, 11), S_OK);
    ASSERT_EQ(h.device->AddCapRawDataSink(&raw, 12), S_OK);
    EXPECT_EQ(h.Callback()->HandleCaptureCallback(chunk.data(), 320), 320u);
    h.device->SetCapMute(true);
    EXPECT_EQ(h.Callback()->HandleCaptureCallback(chunk.data(), 320), 0u) << "muted";
    h.device->SetCapMute(false);
    h.Drain();
    ASSERT_EQ(raw.Count(), 2u) << "one chunk and the drain's marker; the unwanted and the muted ones not";
    EXPECT_EQ(raw.Blocks()[0], chunk);
    EXPECT_EQ(raw.Users(), (std::vector<uint64_t>{11, 11})) << "a second registration keeps the first entry";
    ASSERT_EQ(h.device->RemoveCapRawDataSink(&raw), S_OK);
    EXPECT_EQ(h.Callback()->HandleCaptureCallback(chunk.data(), 320), 0u);
}

TEST(AudioDeviceCapture, ProcessedChunksAreCutIntoFramesAndEncoded)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> chunkBytes; // processed chunks, in order
        size_t packets;                   // encoded packets delivered
    };
    // 640 bytes make a frame; two frames make a packet.
    const std::vector<Case> cases = {
        {"two 10 ms chunks make one frame", {320, 320}, 0},
        {"four 10 ms chunks make one packet", {320, 320, 320, 320}, 1},
        {"a 960-byte chunk leaves 320 bytes behind", {960, 320}, 1},
        {"a chunk larger than the accumulator is taken in pieces", {48000}, 48000 / 640 / kFramesPerPacket},
        {"after a large chunk the remainder continues", {31998, 642}, (31998 + 642) / 640 / kFramesPerPacket},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DeviceHarness h;
        KeepingSink encoded;
        KeepingSink processed;
        ASSERT_EQ(h.device->AddCapDataSink(&encoded, 5), S_OK);
        ASSERT_EQ(h.device->AddCapProcessedDataSink(&processed, 6), S_OK);
        uint64_t frame = 0;
        for (uint32_t bytes : c.chunkBytes)
        {
            const std::vector<int16_t> pcm = devtest::Tone(frame, bytes / 2, 1, 16000);
            frame += bytes / 2;
            EXPECT_EQ(h.Callback()->HandleCaptureProcessedCallback(pcm.data(), bytes), bytes);
        }
        h.Drain();
        EXPECT_EQ(processed.Count(), c.chunkBytes.size());
        EXPECT_EQ(encoded.Count(), c.packets);
        for (uint64_t user : encoded.Users())
            EXPECT_EQ(user, 5u);
        h.Forget(encoded);
        h.Forget(processed);
    }
}

TEST(AudioDeviceCapture, WithoutConsumersThePartialFrameIsDropped)
{
    DeviceHarness h;
    uint64_t frame = 0;
    const std::vector<int16_t> pcm = devtest::Tone(0, 160, 1, 16000);
    EXPECT_EQ(h.Callback()->HandleCaptureProcessedCallback(pcm.data(), 320), 0u) << "nobody takes packets";
    KeepingSink encoded;
    ASSERT_EQ(h.device->AddCapDataSink(&encoded, 0), S_OK);
    // One chunk went before the sink came: three more make 1.5 frames, not two.
    h.FeedProcessed(3, &frame);
    EXPECT_EQ(encoded.Count(), 0u) << "encoding started from an empty accumulator";
    h.FeedProcessed(1, &frame);
    EXPECT_EQ(encoded.Count(), 1u);

    // A partial frame is also dropped when the last consumer leaves.
    h.FeedProcessed(1, &frame);
    ASSERT_EQ(h.device->RemoveCapDataSink(&encoded), S_OK);
    EXPECT_EQ(h.Callback()->HandleCaptureProcessedCallback(pcm.data(), 320), 0u);
    ASSERT_EQ(h.device->AddCapDataSink(&encoded, 0), S_OK);
    h.FeedProcessed(3, &frame);
    EXPECT_EQ(encoded.Count(), 1u);
    h.device->SetCapMute(true);
    EXPECT_EQ(h.Callback()->HandleCaptureProcessedCallback(pcm.data(), 320), 0u) << "muted";
    h.Forget(encoded);
}

TEST(AudioDeviceCapture, DisabledSinksLeaveTheLoopbackFed)
{
    DeviceHarness h;
    ASSERT_EQ(h.device->StartPlay(0), S_OK);
    KeepingSink encoded;
    KeepingSink processed;
    h.device->AddCapDataSink(&encoded, 0);
    h.device->AddCapProcessedDataSink(&processed, 0);
    ASSERT_EQ(h.Impl()->Enable(false), S_OK);
    ASSERT_EQ(h.device->SetPlayLocal(true), S_OK);
    uint64_t frame = 0;
    h.FeedProcessed(100, &frame);
    EXPECT_EQ(encoded.Count(), 0u);
    EXPECT_EQ(processed.Count(), 0u);
    // The own voice comes back through the mix.
    std::vector<int16_t> out(160);
    int32_t peak = 0;
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_EQ(h.Callback()->HandlePlayCallback(out.data(), 320), 320u);
        for (int16_t s : out)
            peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
        if (i % 16 == 15)
            h.Drain();
    }
    EXPECT_GT(peak, 2000) << "the loopback source played the encoded tone";
    h.Impl()->Enable(true);
    h.FeedProcessed(4, &frame);
    EXPECT_GE(encoded.Count(), 1u);
    EXPECT_EQ(processed.Count(), 4u);
    h.Forget(encoded);
    h.Forget(processed);
}

TEST(AudioDeviceCapture, CaptureRecordAtOnceThenEveryFiveSeconds)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    ASSERT_EQ(h.device->StartCapture(0), S_OK);
    std::vector<uint8_t> chunk(320);
    h.Callback()->HandleCaptureCallback(chunk.data(), 320);
    ASSERT_EQ(log.Count("\"title\":\"audiocap\""), 1u) << "the first chunk writes a record";
    const std::string id = std::to_string(h.device->GetStreamID());
    EXPECT_EQ(log.Count("{\"title\":\"audiocap\",\"stmid\":" + id + ",\"devid\":0,\"devname\":\"\",\"samrt\":"), 1u);
    h.Callback()->HandleCaptureCallback(chunk.data(), 320);
    EXPECT_EQ(log.Count("\"title\":\"audiocap\""), 1u);
    const int64_t before = WBASELIB::GetClockOffsetForTesting();
    WBASELIB::SetClockOffsetForTesting(before + 5000);
    h.Callback()->HandleCaptureCallback(chunk.data(), 320);
    WBASELIB::SetClockOffsetForTesting(before);
    EXPECT_EQ(log.Count("\"title\":\"audiocap\""), 2u);
    // 640 bytes over 5000 ms and what the test itself took: 640 × 2000 / 5000 = 256 at most.
    const std::string last = log.Lines().back();
    const size_t at = last.find("\"samrt\":");
    ASSERT_NE(at, std::string::npos) << last;
    const int rate = std::stoi(last.substr(at + 8));
    EXPECT_LE(rate, 256);
    EXPECT_GE(rate, 200);
}

// With nothing queued the worker sleeps: its loop does not turn, however long nothing comes (the
// clock moving a minute on included). A chunk queued then is handed on at once, in one turn.
TEST(AudioDeviceCapture, TheWorkerSleepsUntilAChunkIsQueued)
{
    DeviceHarness h;
    KeepingSink raw;
    ASSERT_EQ(h.device->AddCapRawDataSink(&raw, 3), S_OK);
    const uint64_t turns = h.Impl()->WorkerTurns();
    const int64_t offset = WBASELIB::GetClockOffsetForTesting();
    WBASELIB::SetClockOffsetForTesting(offset + 60000);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    WBASELIB::SetClockOffsetForTesting(offset);
    EXPECT_EQ(h.Impl()->WorkerTurns(), turns) << "the worker woke with nothing queued";

    std::vector<uint8_t> chunk(320, 5);
    ASSERT_EQ(h.Callback()->HandleCaptureCallback(chunk.data(), 320), 320u);
    ASSERT_TRUE(raw.WaitFor(1));
    EXPECT_EQ(h.Impl()->WorkerTurns(), turns + 1);
    h.Forget(raw);
}

} // namespace
