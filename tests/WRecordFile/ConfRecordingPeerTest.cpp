// A meeting recording end to end: the conference recorder makes this screen recorder and the
// real mixing group through its host's factory, takes the played blocks of an audio device
// and records the Xvfb screen (1280 x 720, see CMakeLists.txt). Also StopRecord racing the
// capture and audio threads, for ThreadSanitizer.
#include "WRecordFile/ScreenRecorder.h"
#include "WRecordFile/ScreenRecorderModule.h"

#include "BareFramework.h"
#include "Command.h"
#include "RecordProbe.h"
#include "TempDir.h"
#include "WAVDevice/AudioGroupWrap.h"
#include "WAVDevice/IAudioGroup.h"
#include "fakes/FakeAudioDevice.h"
#include "frameclient/IComponentFactory.h"
#include "meetingcore/config/DeviceParams.h"
#include "meetingcore/recording/ConfRecorderHost.h"
#include "meetingcore/recording/StandardConfRecorder.h"
#include "platform/x11/DrawRootPicture.h"
#include "platform/x11/ScreenGeometry.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace {

using namespace record_test;

constexpr int kConfScreenWidth = 1280;
constexpr int kConfScreenHeight = 720;
// 480 / 48000 = 0.01 s, so 200 blocks make two seconds.
constexpr uint32_t kBlockSamples = 480; // 10 ms at 48 kHz, as the device plays them

// Makes the screen recorder through the record module's entry and the mixing group through its
// create function, both on a framework object that offers nothing.
class RecorderFactory final : public IComponentFactory
{
public:
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // A constant count suffices because the factory is a member of the host, which decides its
    // lifetime. No `Release` destroys it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, void** out) override
    {
        if (clsid == CLSID_ScreenRecorder)
            return ScreenRecorder_CreateComponent(clsid, iid, outer, &framework, out);
        if (clsid == CLSID_AudioGroup)
        {
            // A table of one row lets the shared creation function find the mixing group without
            // going through the device module's entry.
            const ComponentClassEntry row{"AudioGroup", &CLSID_AudioGroup, nullptr,
                                          &av_device::CAudioGroupWrap::CreateInstance};
            return FrameModuleCreateComponent(clsid, iid, outer, &framework, out, &row, 1);
        }
        *out = nullptr;
        return E_FAIL;
    }
    HRESULT EnumComponent(const GUID*, EnumComponentProc, void*) override { return E_NOTIMPL; }

    BareFramework framework;
};

class RecordingHost final : public IConfRecorderHost
{
public:
    IComponentFactory* RecorderComponentFactory() override { return &factory; }
    IMultiAVMP* RecorderMediaProcessor() override { return nullptr; }
    IAudioDevice* RecorderAudioDevice() override { return &device; }
    // Copies the settings on each call, so a test can change `param` at any point before the
    // recorder reads it.
    bool ReadRecorderParam(RecordParam& out) override
    {
        out = param;
        return true;
    }
    platform::IScreenGeometry* RecorderScreenGeometry() override { return geometry.get(); }
    // The same number the tests pass to the recorder's constructor.
    uint32_t RecorderLocalUserID() override { return 7; }

    RecorderFactory factory;
    fakes::FakeAudioDevice device{1};
    std::unique_ptr<platform::IScreenGeometry> geometry = platform::CreateX11ScreenGeometry();
    RecordParam param;
};

class ConfRecordingPeer : public ::testing::Test
{
protected:
    // A failed ASSERT here skips the test body. The order matters too: the picture must be on the
    // root window before a recording starts, and the same bytes are saved as the reference the
    // video is later compared with.
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
        ASSERT_TRUE(x11_test::DrawRootPicture(screen, kConfScreenWidth, kConfScreenHeight));
        WriteBytes(dir.File("screen.bgra"), screen.data(), screen.size());
        host.param.nRecordType = 2;    // the screen
        host.param.nRecordQuality = 3; // 15 fps
        host.param.nRecordRect = 1;    // all of it
        host.param.strRecordPath = dir.File("rec");
    }

    // The device's play block number n of the sine.
    std::vector<uint8_t> Block(uint64_t n) const
    {
        // The offset `n * kBlockSamples` lets each block continue the sine where the last one
        // ended: block 3 starts at sample 1440. At 1000 Hz a period is 48 samples, so a block
        // holds ten whole periods.
        const auto pcm = MakeSine(1000, 0.5, 48000, 2, n * kBlockSamples, kBlockSamples);
        const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
        // The factor 2 turns 16-bit samples into bytes.
        return std::vector<uint8_t>(bytes, bytes + pcm.size() * 2);
    }
    // Answers the first entry found, and directory order is unspecified, so the folder must hold
    // just one recording. An empty folder gives an empty string.
    std::string RecordedFile() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(host.param.strRecordPath))
            return entry.path().string();
        return {};
    }

    std::vector<uint8_t> screen = MakeBgraPicture(kConfScreenWidth, kConfScreenHeight);
    // Declared before `host`, so it is destroyed after it and the folder outlasts the host.
    kes_test::TempDir dir{"confrecording"};
    RecordingHost host;
};

TEST_F(ConfRecordingPeer, MeetingRecordingIsAValidFile)
{
    CStandardConfRecorder recorder(&host, 7);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(recorder.StartRecord(), 1);
    // Starting the recorder attached it to the device's playback. After the stop the count must be
    // back at 0.
    EXPECT_EQ(host.device.PlaySinkCount(), 1u);
    // Deadlines are added to a fixed start, so the time spent in `Play` does not pile up. A late
    // round finds its deadline past, does not sleep, and the loop catches up.
    auto next = std::chrono::steady_clock::now();
    for (uint64_t n = 0; n < 200; ++n) // 2 s at the pace of a playing device
    {
        host.device.Play(Block(n));
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Read before the stop, while the recording is still running.
    EXPECT_EQ(recorder.GetRecordTime(), 2u);
    recorder.StopRecord();
    // Measured from before the start to after the stop, it widens the duration tolerance below: a
    // run of 2.6 s allows 0.5 + 0.6 = 1.1 s of difference.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(host.device.PlaySinkCount(), 0u);

    const std::string file = RecordedFile();
    ASSERT_NE(file, "");
    EXPECT_EQ(std::filesystem::path(file).extension(), ".mp4");
    const ProbedFile probe = Probe(file);
    ASSERT_TRUE(probe.ok) << probe.text;
    // Asserted because the lines below index both streams: audio is first, video second.
    ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
    EXPECT_EQ(probe.streams[0].codecName, "aac");
    EXPECT_EQ(probe.streams[1].codecName, "h264");
    EXPECT_EQ(probe.streams[1].width, kConfScreenWidth);
    EXPECT_EQ(probe.streams[1].height, kConfScreenHeight);
    // Stamped by the clock of each write: longer by the time a busy machine ran behind.
    EXPECT_NEAR(probe.duration, 2.0, 0.5 + std::max(0.0, wall - 2.0));
    const auto boxes = TopLevelBoxes(file);
    // With the index (`moov`) ahead of the data (`mdat`), a player can begin before it has read
    // the whole file. A missing `moov` fails too, since `find` then answers the end.
    EXPECT_LT(std::find(boxes.begin(), boxes.end(), "moov"), std::find(boxes.begin(), boxes.end(), "mdat"));
    // Decode times are compared within each stream, not across them, since audio and video packets
    // are interleaved.
    for (const char* type : {"v", "a"})
        EXPECT_TRUE(StrictlyRising(PacketTimes(file, type, "dts_time"))) << type;
    EXPECT_EQ(DecodeErrors(file), "");
    const Similarity similarity =
        CompareWithPicture(file, dir.File("screen.bgra"), kConfScreenWidth, kConfScreenHeight, kConfScreenWidth,
                           kConfScreenHeight);
    // The limits leave room for the loss of H.264 encoding, so the picture must be close, not
    // identical.
    EXPECT_GT(similarity.ssim, 0.93);
    EXPECT_GT(similarity.psnr, 28.0);
    const AudioLevels levels = MeasureAudio(file, 48000);
    ASSERT_TRUE(levels.ok);
    EXPECT_NEAR(levels.frequency, 1000, 20);
    // A sine of amplitude 0.5 has an RMS of 0.5 / 1.414 = 0.354, which is about -9.03 dB.
    EXPECT_NEAR(levels.rmsDb, 20 * std::log10(0.5 / std::sqrt(2.0)), 1.0);
}

// The conference recorder's stop while the device's audio thread plays and the capture thread
// hands pictures: every file ends whole.
TEST_F(ConfRecordingPeer, StopRacingTheAudioAndCaptureThreads)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // Removes the last round's file, so `RecordedFile` can find only this round's.
        std::filesystem::remove_all(host.param.strRecordPath);
        CStandardConfRecorder recorder(&host, 7);
        ASSERT_EQ(recorder.StartRecord(), 1);
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> played{0};
        // Plays without pacing, as fast as blocks can be made, to keep the calls dense around the
        // stop.
        std::thread audio([&] {
            for (uint64_t n = 0; !stop; ++n)
            {
                host.device.Play(Block(n));
                played = n + 1;
            }
        });
        // Waits until blocks are known to be flowing, so the stop meets a running thread. The
        // rounds stop after at least 100, 150 and 200 blocks, at different points of the
        // recording.
        while (played < 100 + static_cast<uint64_t>(round) * 50)
            std::this_thread::yield();
        recorder.StopRecord();
        // Set only after `StopRecord` has returned, so the audio thread plays throughout the stop.
        // Setting it earlier would remove the race being tested.
        stop = true;
        // The thread uses `stop` and `played` by reference, so it must end before they go out of
        // scope.
        audio.join();
        const ProbedFile probe = Probe(RecordedFile());
        EXPECT_TRUE(probe.ok) << probe.text;
        EXPECT_FALSE(probe.streams.empty());
    }
}

// The component's own stop while its audio writer and capture threads run.
TEST_F(ConfRecordingPeer, ComponentStopRacingItsWriters)
{
    IScreenRecorder* recorder = nullptr;
    ASSERT_EQ(host.factory.CreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr,
                                           reinterpret_cast<void**>(&recorder)),
              S_OK);
    // Zeroed first, then filled. The video is 640 x 360, half the screen each way, and the audio
    // settings match what `Block` produces.
    ScreenRecordParam p{};
    p.bHasVideo = 1;
    p.nWidth = 640;
    p.nHeight = 360;
    p.nFrameRate = 30;
    p.bHasAudio = 1;
    p.nSampleRate = 48000;
    p.nChannels = 2;
    p.nBitsPerSample = 16;
    p.nAudioBitrate = 64000;
    // The same recorder serves all three rounds, so it must also be able to start again after a
    // stop.
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const std::string file = dir.File("race" + std::to_string(round) + ".mp4");
        // The temporary wide string lives until the end of this full expression, which covers the
        // whole call.
        ASSERT_EQ(recorder->StartRecord(&p, WBASELIB::Utf8ToWide(file.c_str()).c_str()), S_OK);
        std::atomic<bool> stop{false};
        std::atomic<uint64_t> written{0};
        std::thread audio([&] {
            for (uint64_t n = 0; !stop; ++n)
            {
                const auto block = Block(n);
                // The result is ignored, because blocks keep coming during and after the stop,
                // when no particular answer can be expected.
                recorder->WriteAudioData(block.data(), static_cast<uint32_t>(block.size()));
                recorder->GetRecordTime();
                written = n + 1;
            }
        });
        // Passes true on even steps and false on odd ones, so a full run of 20 ends with false at
        // step 19. The stop may fall between any two of them, after a true as well.
        std::thread pauser([&] {
            for (int i = 0; i < 20 && !stop; ++i)
                recorder->PauseRecord(i % 2 == 0);
        });
        // Counts calls made, not audio accepted, so it advances whatever the pausing thread is
        // doing.
        while (written < 100)
            std::this_thread::yield();
        EXPECT_EQ(recorder->StopRecord(), S_OK);
        // Both threads are still free to call the recorder while `StopRecord` runs. They are told
        // to end only now and are joined before the next round starts or the recorder is released.
        stop = true;
        audio.join();
        pauser.join();
        EXPECT_TRUE(Probe(file).ok);
    }
    recorder->Release();
}

} // namespace
