// The recorder over the real X11 capture: Xvfb (2560 x 1440, see CMakeLists.txt) shows a known
// picture on its root window; recordings of the whole screen and of an area, with a sine as the
// audio written in 20 ms chunks at the pace a device plays them, checked with ffprobe and ffmpeg.
#include "WRecordFile/ScreenRecorder.h"
#include "WRecordFile/ScreenRecorderModule.h"

#include "BareFramework.h"
#include "Command.h"
#include "RecordProbe.h"
#include "TempDir.h"
#include "platform/x11/DrawRootPicture.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace {

using namespace record_test;

constexpr int kScreenWidth = 2560;
constexpr int kScreenHeight = 1440;
constexpr int kAudioRate = 48000;
constexpr double kSineHz = 1000;
constexpr double kSineAmplitude = 0.5;
constexpr int kRecordChunks = 100; // 2 s of 20 ms chunks

class ScreenRecorderPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
        ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
        ASSERT_TRUE(x11_test::DrawRootPicture(screen, kScreenWidth, kScreenHeight));
        FrameModuleFuncTable table{};
        table.cbSize = 40;
        ASSERT_EQ(ScreenRecorder_GetFuncTable(&table), S_OK);
        ASSERT_EQ(table.pfnCreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr, &framework,
                                           reinterpret_cast<void**>(&recorder)),
                  S_OK);
    }
    void TearDown() override
    {
        if (recorder)
            recorder->Release();
    }

    static ScreenRecordParam Param(int left, int top, int width, int height, bool video)
    {
        ScreenRecordParam p{};
        p.bHasVideo = video;
        p.nLeft = left;
        p.nRight = top;
        p.nWidth = width;
        p.nHeight = height;
        p.nFrameRate = 15;
        p.nVideoBitrate = 1500000;
        p.bHasAudio = 1;
        p.nSampleRate = kAudioRate;
        p.nChannels = 2;
        p.nBitsPerSample = 16;
        p.nAudioBitrate = 64000;
        return p;
    }

    // Records while writing 2 s of sine at the pace of a playing device; answers GetRecordTime.
    // The wall time from start to stop goes to m_wallSeconds.
    uint32_t Record(const ScreenRecordParam& param, const std::string& file)
    {
        const std::wstring name = WBASELIB::Utf8ToWide(file.c_str());
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(recorder->StartRecord(&param, name.c_str()), S_OK);
        const uint32_t chunk = kAudioRate / 50;
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; i < kRecordChunks; ++i)
        {
            const auto pcm = MakeSine(kSineHz, kSineAmplitude, kAudioRate, 2, static_cast<uint64_t>(i) * chunk, chunk);
            recorder->WriteAudioData(pcm.data(), static_cast<uint32_t>(pcm.size() * 2));
            next += std::chrono::milliseconds(20);
            std::this_thread::sleep_until(next);
        }
        const uint32_t seconds = recorder->GetRecordTime();
        EXPECT_EQ(recorder->StopRecord(), S_OK);
        m_wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return seconds;
    }

    // The checks every recording with video passes.
    void CheckRecording(const std::string& file, uint32_t recordTime, const std::string& reference, int width,
                        int height, int recordedWidth, int recordedHeight)
    {
        const ProbedFile probe = Probe(file);
        ASSERT_TRUE(probe.ok) << probe.text;
        EXPECT_NE(probe.formatName.find("mp4"), std::string::npos);
        EXPECT_EQ(probe.majorBrand, "isom");
        ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
        EXPECT_EQ(probe.streams[0].codecName, "aac");
        EXPECT_EQ(probe.streams[1].codecName, "h264");
        EXPECT_EQ(probe.streams[1].width, recordedWidth);
        EXPECT_EQ(probe.streams[1].height, recordedHeight);
        // The audio sets the recorded time; the container's length is within half a second of it.
        // Samples are stamped by the clock of their write, so on a machine too busy to encode in
        // real time (audio writes then wait for the picture being encoded) the file is longer by
        // the time the recording ran behind.
        EXPECT_EQ(recordTime, 2u);
        const double behind = std::max(0.0, m_wallSeconds - recordTime);
        EXPECT_NEAR(probe.duration, recordTime, 0.5 + behind) << probe.text;

        const auto boxes = TopLevelBoxes(file);
        const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
        EXPECT_LT(moov, std::find(boxes.begin(), boxes.end(), "mdat"));
        for (const char* type : {"v", "a"})
        {
            SCOPED_TRACE(type);
            EXPECT_TRUE(StrictlyRising(PacketTimes(file, type, "dts_time")));
            auto pts = PacketTimes(file, type, "pts_time");
            EXPECT_FALSE(pts.empty());
            std::sort(pts.begin(), pts.end());
            EXPECT_TRUE(StrictlyRising(pts));
        }
        EXPECT_EQ(DecodeErrors(file), "");
        const Similarity similarity = CompareWithPicture(file, reference, width, height, recordedWidth, recordedHeight);
        EXPECT_GT(similarity.ssim, 0.93);
        EXPECT_GT(similarity.psnr, 28.0);
        const AudioLevels levels = MeasureAudio(file, kAudioRate);
        ASSERT_TRUE(levels.ok);
        EXPECT_NEAR(levels.frequency, kSineHz, 20);
        EXPECT_NEAR(levels.rmsDb, 20 * std::log10(kSineAmplitude / std::sqrt(2.0)), 1.0);
    }

    std::string Crop(int left, int top, int width, int height)
    {
        std::vector<uint8_t> area;
        for (int y = top; y < top + height; ++y)
            area.insert(area.end(), &screen[(static_cast<size_t>(y) * kScreenWidth + left) * 4],
                        &screen[(static_cast<size_t>(y) * kScreenWidth + left + width) * 4]);
        const std::string path = dir.File("crop-" + std::to_string(width) + "x" + std::to_string(height) + ".bgra");
        WriteBytes(path, area.data(), area.size());
        return path;
    }

    std::vector<uint8_t> screen = MakeBgraPicture(kScreenWidth, kScreenHeight);
    BareFramework framework;
    kes_test::TempDir dir{"recorderpeer"};
    IScreenRecorder* recorder = nullptr;
    double m_wallSeconds = 0;
};

TEST_F(ScreenRecorderPeer, WholeScreenIsRecordedAt1920x1080)
{
    const std::string file = dir.File("screen.mp4");
    const uint32_t seconds = Record(Param(0, 0, kScreenWidth, kScreenHeight, true), file);
    CheckRecording(file, seconds, Crop(0, 0, kScreenWidth, kScreenHeight), kScreenWidth, kScreenHeight, 1920, 1080);
}

TEST_F(ScreenRecorderPeer, AreaIsRecordedAtItsSizeRoundedToEight)
{
    const std::string file = dir.File("area.mp4");
    const uint32_t seconds = Record(Param(300, 200, 1000, 700, true), file);
    CheckRecording(file, seconds, Crop(300, 200, 1000, 700), 1000, 700, 1000, 696);
}

TEST_F(ScreenRecorderPeer, AudioOnlyRecordingNamedWmaIsAnMp4File)
{
    const std::string file = dir.File("meeting.wma");
    EXPECT_EQ(Record(Param(0, 0, 0, 0, false), file), 2u);
    const ProbedFile probe = Probe(file);
    ASSERT_TRUE(probe.ok) << probe.text;
    EXPECT_EQ(probe.majorBrand, "isom");
    ASSERT_EQ(probe.streams.size(), 1u);
    EXPECT_EQ(probe.streams[0].codecName, "aac");
    EXPECT_NEAR(probe.duration, 2.0, 0.5 + std::max(0.0, m_wallSeconds - 2.0));
}

TEST_F(ScreenRecorderPeer, RectangleOffTheScreenFailsTheStart)
{
    for (const ScreenRecordParam& p : {Param(2000, 0, 1000, 700, true), Param(0, 1000, 1000, 700, true),
                                       Param(-5, 0, 1000, 700, true)})
    {
        const std::string file = dir.File("off.mp4");
        EXPECT_EQ(recorder->StartRecord(&p, WBASELIB::Utf8ToWide(file.c_str()).c_str()), E_FAIL);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

} // namespace
