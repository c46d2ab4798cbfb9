// The screen recorder component through its module entry, over a capture the test drives and
// the stepped record tick; files checked by ffprobe.
#include "WRecordFile/ScreenRecorder.h"
#include "WRecordFile/ScreenRecorderModule.h"

#include "BareFramework.h"
#include "Command.h"
#include "FakeCapture.h"
#include "RecordProbe.h"
#include "TempDir.h"
#include "TestTick.h"
#include "framework/FrameGuid.h"
#include "framework/FrameUnknown.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

using namespace record_test;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr uint32_t kFrameBytes = kWidth * kHeight * 4;
constexpr int kRecorderRate = 48000;
constexpr uint32_t kChunkBytes = kRecorderRate / 50 * 4; // 20 ms of 16-bit stereo

ScreenRecordParam Param(bool video, bool audio)
{
    ScreenRecordParam p{};
    p.bHasVideo = video;
    p.nLeft = 10;
    p.nRight = 20;
    p.nWidth = kWidth;
    p.nHeight = kHeight;
    p.nFrameRate = 10;
    p.nVideoBitrate = 500000;
    p.bHasAudio = audio;
    p.nSampleRate = kRecorderRate;
    p.nChannels = 2;
    p.nBitsPerSample = 16;
    p.nAudioBitrate = 32000;
    return p;
}

class ScreenRecorderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
        FrameModuleFuncTable table{};
        table.cbSize = 40;
        ASSERT_EQ(ScreenRecorder_GetFuncTable(&table), S_OK);
        ASSERT_EQ(table.pfnCreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr, &framework,
                                           reinterpret_cast<void**>(&recorder)),
                  S_OK);
        ASSERT_NE(recorder, nullptr);
    }
    void TearDown() override
    {
        if (recorder)
            recorder->Release();
    }

    std::wstring Name(const std::string& file) const { return WBASELIB::Utf8ToWide(dir.File(file).c_str()); }
    void Frames(int count, uint32_t size = kFrameBytes)
    {
        for (int i = 0; i < count; ++i)
        {
            ASSERT_TRUE(capture.Deliver(picture.data(), size, kWidth, kHeight));
            tick.Advance(100);
        }
    }
    void Audio(int chunks)
    {
        const auto pcm = MakeSine(440, 0.3, kRecorderRate, 2, 0, kRecorderRate / 50);
        for (int i = 0; i < chunks; ++i)
        {
            EXPECT_EQ(recorder->WriteAudioData(pcm.data(), kChunkBytes), S_OK);
            tick.Advance(20);
        }
    }

    BareFramework framework;
    FakeCapture capture;
    TestTick tick;
    kes_test::TempDir dir{"screenrecorder"};
    std::vector<uint8_t> picture = MakeBgraPicture(kWidth, kHeight);
    IScreenRecorder* recorder = nullptr;
};

TEST(ScreenRecorderModule, TableVersionAndClass)
{
    EXPECT_EQ(ScreenRecorder_GetFuncTable(nullptr), E_POINTER);
    for (uint32_t size : {0u, 39u, 64u})
    {
        FrameModuleFuncTable table{};
        table.cbSize = size;
        EXPECT_EQ(ScreenRecorder_GetFuncTable(&table), E_FAIL) << size;
        EXPECT_EQ(table.pfnGetVersion, nullptr);
    }
    FrameModuleFuncTable table{};
    table.cbSize = 40;
    ASSERT_EQ(ScreenRecorder_GetFuncTable(&table), S_OK);
    uint32_t version = 0, second = 0, reserved = 9;
    ASSERT_EQ(table.pfnGetVersion(&version, &second, &reserved), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(reserved, 0u);
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(table.pfnGetClassTable(&rows, &count, 0), S_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(rows[0].szClassName, "ScreenRecorder");
    const CLSID expected = {0x16FA842A, 0xCE2E, 0x42A5, {0xB5, 0x81, 0xAC, 0x71, 0xB4, 0xDD, 0x65, 0xFE}};
    EXPECT_TRUE(IsEqualGUID(*rows[0].pClsid, expected));

    BareFramework framework;
    void* out = nullptr;
    const CLSID other = {0x16FA842A, 0xCE2E, 0x42A5, {0xB5, 0x81, 0xAC, 0x71, 0xB4, 0xDD, 0x65, 0x00}};
    EXPECT_EQ(table.pfnCreateComponent(other, IID_IScreenRecorder, nullptr, &framework, &out), E_FAIL);
    EXPECT_EQ(table.pfnCreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr, &framework, nullptr),
              E_POINTER);
    // Without a framework object the component cannot be made.
    EXPECT_NE(table.pfnCreateComponent(CLSID_ScreenRecorder, IID_IScreenRecorder, nullptr, nullptr, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    HRESULT hr = S_OK;
    EXPECT_EQ(wrecordfile::CScreenRecorder::CreateInstance(nullptr, nullptr, &hr), nullptr);
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_EQ(wrecordfile::CScreenRecorder::CreateInstance(nullptr, &framework, nullptr), nullptr);
}

TEST_F(ScreenRecorderFixture, AnswersItsInterfaceAndIUnknown)
{
    IScreenRecorder* again = nullptr;
    ASSERT_EQ(recorder->QueryInterface(IID_IScreenRecorder, reinterpret_cast<void**>(&again)), S_OK);
    EXPECT_EQ(again, recorder);
    again->Release();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(recorder->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    unknown->Release();
    EXPECT_EQ(recorder->QueryInterface(IID_IScreenRecorder, nullptr), E_POINTER);
}

// Bad arguments are answered before anything starts.
TEST_F(ScreenRecorderFixture, BadStartArgumentsAreRefused)
{
    const std::wstring name = Name("bad.mp4");
    struct Row
    {
        uint32_t size;
        HRESULT expected;
    };
    for (const Row row : {Row{71, E_INVALIDARG}, Row{73, E_INVALIDARG}, Row{0, E_INVALIDARG}})
    {
        ScreenRecordParam p = Param(true, true);
        p.dwSize = row.size;
        EXPECT_EQ(recorder->StartRecord(&p, name.c_str()), row.expected) << row.size;
    }
    const ScreenRecordParam p = Param(true, false);
    EXPECT_EQ(recorder->StartRecord(nullptr, name.c_str()), E_POINTER);
    EXPECT_EQ(recorder->StartRecord(&p, nullptr), E_POINTER);
    EXPECT_EQ(recorder->StartScreenRecord(nullptr, name.c_str()), E_POINTER);
    EXPECT_FALSE(capture.Running());
    EXPECT_FALSE(std::filesystem::exists(dir.File("bad.mp4")));
    // Neither audio nor video: the writer refuses, the start fails and leaves nothing running.
    const ScreenRecordParam nothing = Param(false, false);
    EXPECT_EQ(recorder->StartRecord(&nothing, name.c_str()), E_FAIL);
    ScreenRecordParam empty = Param(true, false);
    empty.nWidth = 0;
    EXPECT_EQ(recorder->StartRecord(&empty, name.c_str()), E_FAIL);
    ScreenRecordParam noRate = Param(true, false);
    noRate.nFrameRate = 0;
    capture.FailNextStart(); // as the real capture does for a rate below 1
    EXPECT_EQ(recorder->StartRecord(&noRate, name.c_str()), E_FAIL);
    EXPECT_FALSE(capture.Running());
}

// The short form records the screen with the rectangle and rate given.
TEST_F(ScreenRecorderFixture, ShortParametersRecordVideo)
{
    ScreenRecordShortParam shortParam{};
    shortParam.nLeft = 5;
    shortParam.nRight = 7;
    shortParam.nWidth = kWidth;
    shortParam.nHeight = kHeight;
    shortParam.nFrameRate = 12;
    ASSERT_EQ(recorder->StartScreenRecord(&shortParam, Name("short.mp4").c_str()), S_OK);
    const auto rect = capture.LastRect();
    ASSERT_TRUE(rect.has_value());
    EXPECT_EQ(rect->x, 5);
    EXPECT_EQ(rect->y, 7);
    EXPECT_EQ(rect->width, kWidth);
    EXPECT_EQ(capture.LastFrameRate(), 12);
    Frames(5);
    recorder->StopRecord();
    EXPECT_FALSE(capture.Running());
    const ProbedFile probe = Probe(dir.File("short.mp4"));
    ASSERT_EQ(probe.streams.size(), 1u) << probe.text;
    EXPECT_EQ(probe.streams[0].codecName, "h264");
    EXPECT_EQ(PacketTimes(dir.File("short.mp4"), "v", "pts_time").size(), 5u);
}

// A picture of another size (a display of another scale) is not written.
TEST_F(ScreenRecorderFixture, PicturesOfAnotherSizeAreDropped)
{
    const ScreenRecordParam p = Param(true, false);
    ASSERT_EQ(recorder->StartRecord(&p, Name("sizes.mp4").c_str()), S_OK);
    Frames(3, kFrameBytes - 4);
    Frames(4);
    Frames(2, kFrameBytes / 2);
    recorder->StopRecord();
    EXPECT_EQ(PacketTimes(dir.File("sizes.mp4"), "v", "pts_time").size(), 4u);
}

// A second start while recording, with video or audio only, is refused and stops the
// recording, whose file keeps everything written and its index.
TEST_F(ScreenRecorderFixture, SecondStartIsRefusedAndTheFirstFileStaysWhole)
{
    struct Row
    {
        const char* name;
        bool video, audio;
    };
    for (const Row row : {Row{"first-video.mp4", true, false}, Row{"first-audio.wma", false, true}})
    {
        SCOPED_TRACE(row.name);
        const ScreenRecordParam first = Param(row.video, row.audio);
        ASSERT_EQ(recorder->StartRecord(&first, Name(row.name).c_str()), S_OK);
        if (row.video)
            Frames(6);
        if (row.audio)
            Audio(50);
        const ScreenRecordParam second = Param(true, true);
        EXPECT_EQ(recorder->StartRecord(&second, Name("second.mp4").c_str()), E_FAIL);
        EXPECT_FALSE(capture.Running()) << "the refusal stops the recording";
        EXPECT_FALSE(std::filesystem::exists(dir.File("second.mp4")));
        const ProbedFile probe = Probe(dir.File(row.name));
        ASSERT_TRUE(probe.ok) << probe.text;
        ASSERT_EQ(probe.streams.size(), 1u) << probe.text;
        if (row.video)
            EXPECT_EQ(PacketTimes(dir.File(row.name), "v", "pts_time").size(), 6u);
        else
            EXPECT_NEAR(probe.duration, 1.0, 0.1);
        // Idle again: the next start succeeds.
        ASSERT_EQ(recorder->StartRecord(&first, Name(std::string("again-") + row.name).c_str()), S_OK);
        recorder->StopRecord();
    }
}

TEST_F(ScreenRecorderFixture, FailedCaptureStartLeavesTheRecorderIdle)
{
    capture.FailNextStart();
    const ScreenRecordParam p = Param(true, true);
    EXPECT_EQ(recorder->StartRecord(&p, Name("nocapture.mp4").c_str()), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(dir.File("nocapture.mp4")));
    EXPECT_EQ(recorder->StartRecord(&p, Name("capture.mp4").c_str()), S_OK);
    EXPECT_TRUE(capture.Running());
}

// With audio the recorded time is the audio written; without, the tick less the pauses. A
// second pause changes nothing; a resume adds exactly the paused span.
TEST_F(ScreenRecorderFixture, RecordTimeAndPauseAccounting)
{
    const ScreenRecordParam audio = Param(false, true);
    ASSERT_EQ(recorder->StartRecord(&audio, Name("time.wma").c_str()), S_OK);
    tick.Advance(60000); // the wall clock does not count with audio
    Audio(100);          // 2 s
    EXPECT_EQ(recorder->GetRecordTime(), 2u);
    // A 2-second call counts its 2 seconds.
    const auto pcm = MakeSine(440, 0.3, kRecorderRate, 2, 0, 2 * kRecorderRate);
    EXPECT_EQ(recorder->WriteAudioData(pcm.data(), static_cast<uint32_t>(pcm.size() * 2)), S_OK);
    EXPECT_EQ(recorder->GetRecordTime(), 4u);
    EXPECT_EQ(recorder->PauseRecord(true), S_OK);
    Audio(100); // discarded while paused
    EXPECT_EQ(recorder->GetRecordTime(), 4u);
    EXPECT_EQ(recorder->PauseRecord(false), S_OK);
    recorder->StopRecord();
    // Stamped by the tick of each write, the long call's frames are one unit apart, but every
    // sample of the 4 s is there.
    EXPECT_GE(PacketTimes(dir.File("time.wma"), "a", "pts_time").size(), 4u * kRecorderRate / 1024);

    const ScreenRecordParam video = Param(true, false);
    ASSERT_EQ(recorder->StartRecord(&video, Name("time.mp4").c_str()), S_OK);
    tick.Advance(3000);
    EXPECT_EQ(recorder->GetRecordTime(), 3u);
    EXPECT_EQ(recorder->PauseRecord(true), S_OK);
    tick.Advance(4000);
    EXPECT_EQ(recorder->PauseRecord(true), S_OK); // no second pause start
    tick.Advance(1000);
    EXPECT_EQ(recorder->PauseRecord(false), S_OK); // 5 s paused
    EXPECT_EQ(recorder->PauseRecord(false), S_OK);
    tick.Advance(2000);
    EXPECT_EQ(recorder->GetRecordTime(), 5u);
}

// Frames and audio written while paused are left out; the paused span is absent from the stamps.
TEST_F(ScreenRecorderFixture, PausedSpanIsAbsentFromTheFile)
{
    const ScreenRecordParam p = Param(true, false);
    ASSERT_EQ(recorder->StartRecord(&p, Name("pause.mp4").c_str()), S_OK);
    Frames(10); // 1 s
    recorder->PauseRecord(true);
    Frames(30); // 3 s, dropped
    recorder->PauseRecord(false);
    Frames(10);
    recorder->StopRecord();
    auto pts = PacketTimes(dir.File("pause.mp4"), "v", "pts_time");
    ASSERT_EQ(pts.size(), 20u);
    std::sort(pts.begin(), pts.end());
    EXPECT_LT(pts.back(), 2.05);
    for (size_t i = 1; i < pts.size(); ++i)
        EXPECT_NEAR(pts[i] - pts[i - 1], 0.1, 0.011);
}

// Folder names of 300 and 600 characters are recorded to as they are, never cut (the second
// is longer than the 512 bytes a fixed name field would keep).
TEST_F(ScreenRecorderFixture, LongFolderNamesAreKeptWhole)
{
    for (const size_t length : {size_t{300}, size_t{600}})
    {
        SCOPED_TRACE(length);
        // Components of at most 200 characters: the file system's limit is per component.
        std::filesystem::path folder = dir.Path() / std::to_string(length);
        while (folder.string().size() < length)
            folder /= std::string(std::min<size_t>(200, length - folder.string().size() - 1), 'f');
        ASSERT_EQ(folder.string().size(), length);
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "rec.mp4").string();
        const ScreenRecordParam p = Param(true, true);
        ASSERT_EQ(recorder->StartRecord(&p, WBASELIB::Utf8ToWide(file.c_str()).c_str()), S_OK);
        Frames(3);
        Audio(10);
        recorder->StopRecord();
        const ProbedFile probe = Probe(file);
        ASSERT_TRUE(probe.ok) << probe.text;
        EXPECT_EQ(probe.streams.size(), 2u);
    }
}

// Closing right after the start leaves a valid file.
TEST_F(ScreenRecorderFixture, StopRightAfterStartLeavesAValidFile)
{
    const ScreenRecordParam p = Param(true, true);
    ASSERT_EQ(recorder->StartRecord(&p, Name("quick.mp4").c_str()), S_OK);
    EXPECT_EQ(recorder->StopRecord(), S_OK);
    EXPECT_EQ(recorder->StopRecord(), S_OK);
    EXPECT_TRUE(Probe(dir.File("quick.mp4")).ok);
    EXPECT_EQ(recorder->WriteAudioData(picture.data(), 64), S_OK);
}

// The framework's exit stops the capture and closes the file while the component still lives.
TEST_F(ScreenRecorderFixture, FrameworkExitStopsTheRecording)
{
    const ScreenRecordParam p = Param(true, false);
    ASSERT_EQ(recorder->StartRecord(&p, Name("exit.mp4").c_str()), S_OK);
    Frames(4);
    FRAMEWORKSDK::CFrameUnknown::RunFrameExit(&framework);
    EXPECT_FALSE(capture.Running());
    EXPECT_EQ(PacketTimes(dir.File("exit.mp4"), "v", "pts_time").size(), 4u);
}

} // namespace
