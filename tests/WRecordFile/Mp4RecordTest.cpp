// The MP4 writer on its own, on the test tick: files checked by ffprobe and ffmpeg.
#include "WRecordFile/Mp4Record.h"
#include "WRecordFile/RecordSalvage.h"
#include "WRecordFile/ScreenRecorder.h"

#include "Command.h"
#include "FileSizeLimit.h"
#include "WVideo/codec/HWAccController.h"
#include "framework/ConfigCenter.h"
#include "framework/FramePtr.h"
#include "RecordProbe.h"
#include "TempDir.h"
#include "TestTick.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using namespace record_test;
using wrecordfile::CMp4Record;
using wrecordfile::kSampleAudio;
using wrecordfile::kSampleVideo;
using wrecordfile::RecordVideoSize;

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr uint32_t kChunkMs = 20;
constexpr uint32_t kChunkSamples = kRate * kChunkMs / 1000;
constexpr double kToneHz = 1000;
constexpr double kToneAmplitude = 0.5; // RMS -9.03 dBFS

ScreenRecordParam WriterParam(int width, int height, int fps, bool video, bool audio)
{
    ScreenRecordParam p{};
    p.bHasVideo = video;
    p.nWidth = width;
    p.nHeight = height;
    p.nFrameRate = fps;
    p.nVideoBitrate = 1500000;
    p.bHasAudio = audio;
    p.nSampleRate = kRate;
    p.nChannels = kChannels;
    p.nBitsPerSample = 16;
    p.nAudioBitrate = 64000;
    return p;
}

class Mp4RecordFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
        ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    }

    HRESULT Open(CMp4Record& writer, const std::string& name, const ScreenRecordParam& param)
    {
        const std::wstring wide = WBASELIB::Utf8ToWide(dir.File(name).c_str());
        EXPECT_EQ(writer.SetOutputFileName(wide.c_str()), S_OK);
        const wrecordfile::RecordStreamInfo info = wrecordfile::CScreenRecorder::StreamInfoOf(param);
        return writer.OpenRaw(&info, nullptr, nullptr);
    }

    // Writes ms of sine in 20 ms chunks and the picture at the frame rate, stepping the tick.
    void Drive(CMp4Record& writer, uint32_t ms, const std::vector<uint8_t>* picture, int fps, bool audio)
    {
        for (uint32_t t = 0; t < ms; t += kChunkMs)
        {
            if (audio)
            {
                const auto pcm = MakeSine(kToneHz, kToneAmplitude, kRate, kChannels, m_samples, kChunkSamples);
                ASSERT_EQ(writer.WriteStreamSample(kSampleAudio, 0, reinterpret_cast<const uint8_t*>(pcm.data()),
                                                   static_cast<uint32_t>(pcm.size() * 2)),
                          S_OK);
                m_samples += kChunkSamples;
            }
            while (picture && m_frames * 1000 <= static_cast<uint64_t>(m_elapsed) * fps)
            {
                ASSERT_EQ(writer.WriteStreamSample(kSampleVideo, 0, picture->data(),
                                                   static_cast<uint32_t>(picture->size())),
                          S_OK);
                ++m_frames;
            }
            tick.Advance(kChunkMs);
            m_elapsed += kChunkMs;
        }
    }

    kes_test::TempDir dir{"wrecordfile"};
    TestTick tick;
    uint64_t m_samples = 0;
    uint64_t m_frames = 0;
    uint32_t m_elapsed = 0;
};

TEST(Mp4RecordSize, FollowsTheEncodersLimitsAndMultiples)
{
    struct Row
    {
        int32_t width, height;
        bool hardware;
        RecordVideoSize expected;
    };
    const Row rows[] = {
        {2560, 1440, false, {1920, 1080}}, {1440, 1080, false, {1440, 1080}}, {1000, 700, false, {1000, 696}},
        {3840, 1600, false, {1920, 800}},  {1080, 1920, false, {600, 1080}},  {1000, 700, true, {960, 696}},
        {1920, 1080, false, {1920, 1080}}, {7, 7, false, {0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + (row.hardware ? " hw" : ""));
        EXPECT_EQ(CMp4Record::OutputSize(row.width, row.height, row.hardware), row.expected);
    }
}

// With a hardware encoder granted, the writer finds none on this platform, gives the grant back
// and records with the software encoder at the software encoder's size.
TEST_F(Mp4RecordFile, GrantedHardwareEncoderIsGivenBackWhenNoneExists)
{
    constexpr const char* kBudget = "avcore.video.gpu.enc.num";
    FRAMEWORKSDK::CFramePtr<CConfigCenter> centre(new CConfigCenter(nullptr));
    centre->Set(kBudget, "1");
    CHWAccController controller;
    controller.Init(centre.Get());
    const auto picture = MakeBgraPicture(1000, 700);
    {
        CMp4Record writer(&controller);
        ASSERT_EQ(Open(writer, "hw.mp4", WriterParam(1000, 700, 10, true, false)), S_OK);
        EXPECT_FALSE(writer.HardwareEncoder());
        EXPECT_EQ(writer.VideoSize(), (RecordVideoSize{1000, 696}));
        EXPECT_EQ(centre->Increase(kBudget, 0), 0) << "the grant is back while the file is open";
        Drive(writer, 300, &picture, 10, false);
    }
    EXPECT_EQ(centre->Increase(kBudget, 0), 0);
    EXPECT_TRUE(controller.IncreaseCurHWAccEncoder()) << "the budget is whole";
    controller.DecreaseCurHWAccEncoder();
    controller.Init(nullptr);
    const ProbedFile probe = Probe(dir.File("hw.mp4"));
    ASSERT_EQ(probe.streams.size(), 1u) << probe.text;
    EXPECT_EQ(probe.streams[0].width, 1000);
    EXPECT_EQ(probe.streams[0].height, 696);
}

// A disk that is full at the start, or fills while the recording runs (a file-size limit the
// writes run into): the write error is kept, samples after it are dropped, and the close does
// not call the file whole. What was written up to the last whole fragment stays and plays, as
// ffprobe and ffmpeg read it; a file of which nothing plays is gone.
TEST_F(Mp4RecordFile, AFileThatCannotBeWrittenWholeKeepsItsWholeFragmentsOrGoes)
{
    const auto picture = MakeBgraPicture(320, 240);
    struct Row
    {
        uint64_t room;
        bool kept;
    };
    for (const Row row : {Row{0, false}, Row{1024, false}, Row{48 << 10, true}, Row{160 << 10, true}})
    {
        SCOPED_TRACE(row.room);
        const std::string name = "full-" + std::to_string(row.room) + ".mp4";
        CMp4Record writer;
        uint32_t writtenMs = 0;
        {
            kes_test::FileSizeLimit full(row.room);
            ASSERT_TRUE(full.Ok());
            // A header that stays in the output buffer lets the open succeed even on a full disk;
            // an open that fails has closed the writer itself.
            if (Open(writer, name, WriterParam(320, 240, 5, true, true)) == S_OK)
            {
                // 20 ms of audio a step, a picture every tenth: until a write fails, at most 60 s.
                const auto pcm = MakeSine(kToneHz, kToneAmplitude, kRate, kChannels, 0, kChunkSamples);
                for (int step = 0; step < 3000 && writer.WriteError() == 0; ++step)
                {
                    writer.WriteStreamSample(kSampleAudio, 0, reinterpret_cast<const uint8_t*>(pcm.data()),
                                             static_cast<uint32_t>(pcm.size() * 2));
                    if (step % 10 == 0)
                        writer.WriteStreamSample(kSampleVideo, 0, picture.data(),
                                                 static_cast<uint32_t>(picture.size()));
                    tick.Advance(kChunkMs);
                    writtenMs += kChunkMs;
                }
                if (row.room > 0)
                {
                    EXPECT_NE(writer.WriteError(), 0) << "the writes ran into the limit";
                    EXPECT_EQ(writer.WriteStreamSample(kSampleVideo, 0, picture.data(),
                                                       static_cast<uint32_t>(picture.size())),
                              S_FALSE);
                }
                EXPECT_EQ(writer.Close(), E_FAIL);
            }
        }
        EXPECT_NE(writer.WriteError(), 0);
        const std::string file = dir.File(name);
        ASSERT_EQ(std::filesystem::exists(file), row.kept);
        if (!row.kept)
        {
            EXPECT_EQ(writer.KeptMs(), 0u);
            continue;
        }
        EXPECT_LE(std::filesystem::file_size(file), row.room);
        const ProbedFile probe = Probe(file);
        ASSERT_TRUE(probe.ok) << probe.text;
        ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
        EXPECT_GT(probe.duration, 0.5) << probe.text;
        EXPECT_LT(probe.duration, writtenMs / 1000.0) << probe.text;
        // The writer's own reading of what it kept agrees with ffprobe's, within a fragment.
        EXPECT_NEAR(writer.KeptMs() / 1000.0, probe.duration, 1.0) << probe.text;
        EXPECT_EQ(DecodeErrors(file), "");
        const auto boxes = TopLevelBoxes(file);
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes.back(), "mdat") << "the file ends with a whole fragment";
    }
}

// A recording with a sound track that gets no sound (nothing played) still writes its pictures
// while it runs, so a disk that fills keeps them: the index is not held back for the silent
// track.
TEST_F(Mp4RecordFile, PicturesReachTheFileWhileTheSoundTrackHasNone)
{
    constexpr int kWidth = 64;
    constexpr int kHeight = 48;
    constexpr uint64_t kRoom = 64 << 10;
    std::vector<uint8_t> picture(kWidth * kHeight * 4);
    uint32_t noise = 12345;
    CMp4Record writer;
    {
        kes_test::FileSizeLimit full(kRoom);
        ASSERT_TRUE(full.Ok());
        ASSERT_EQ(Open(writer, "silent.mp4", WriterParam(kWidth, kHeight, 5, true, true)), S_OK);
        // Pictures of noise at 5 a second, up to two minutes, until a write fails.
        for (int step = 0; step < 600 && writer.WriteError() == 0; ++step)
        {
            for (uint8_t& byte : picture)
                byte = static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 24);
            writer.WriteStreamSample(kSampleVideo, 0, picture.data(), static_cast<uint32_t>(picture.size()));
            tick.Advance(200);
        }
        EXPECT_NE(writer.WriteError(), 0) << "the pictures reached the file while recording";
        EXPECT_EQ(writer.Close(), E_FAIL);
    }
    const std::string file = dir.File("silent.mp4");
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(writer.KeptMs(), 0u);
    EXPECT_FALSE(PacketTimes(file, "v", "pts_time").empty());
}

// The pictures of a recording whose sound track gets nothing reach the file within seconds, in
// whole fragments, while it runs: neither the encoder nor the wait for the silent track holds
// them for long.
TEST_F(Mp4RecordFile, PicturesReachTheFileInWholeFragmentsWithinSeconds)
{
    const auto picture = MakeBgraPicture(320, 240);
    CMp4Record writer;
    ASSERT_EQ(Open(writer, "soon.mp4", WriterParam(320, 240, 5, true, true)), S_OK);
    Drive(writer, 10000, &picture, 5, false);
    {
        const int fd = ::open(dir.File("soon.mp4").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_GT(wrecordfile::WholeFragmentsEnd(fd), 0u) << "whole fragments are in the file after 10 s";
        ::close(fd);
    }
    EXPECT_EQ(writer.Close(), S_OK);
}

// The main path: picture and sine, 2 s at 15 fps, 1000 x 700 recorded at 1000 x 696.
TEST_F(Mp4RecordFile, PictureAndSineMakeAValidMp4)
{
    const auto picture = MakeBgraPicture(1000, 700);
    WriteBytes(dir.File("ref.bgra"), picture.data(), picture.size());
    {
        CMp4Record writer;
        ASSERT_EQ(Open(writer, "both.mp4", WriterParam(1000, 700, 15, true, true)), S_OK);
        EXPECT_EQ(writer.VideoSize(), (RecordVideoSize{1000, 696}));
        EXPECT_FALSE(writer.HardwareEncoder());
        Drive(writer, 2000, &picture, 15, true);
        EXPECT_EQ(writer.Close(), S_OK);
    }
    const std::string file = dir.File("both.mp4");
    const ProbedFile probe = Probe(file);
    ASSERT_TRUE(probe.ok) << probe.text;
    EXPECT_NE(probe.formatName.find("mp4"), std::string::npos) << probe.text;
    EXPECT_EQ(probe.majorBrand, "isom") << probe.text;
    ASSERT_EQ(probe.streams.size(), 2u) << probe.text;
    EXPECT_EQ(probe.streams[0].codecName, "aac");
    EXPECT_EQ(probe.streams[0].sampleRate, kRate);
    EXPECT_EQ(probe.streams[0].channels, kChannels);
    EXPECT_EQ(probe.streams[1].codecName, "h264");
    EXPECT_EQ(probe.streams[1].width, 1000);
    EXPECT_EQ(probe.streams[1].height, 696);
    // Within one audio frame and one video frame of the 2 s written.
    EXPECT_NEAR(probe.duration, 2.0, 0.1) << probe.text;

    const auto boxes = TopLevelBoxes(file);
    const auto moov = std::find(boxes.begin(), boxes.end(), "moov");
    const auto mdat = std::find(boxes.begin(), boxes.end(), "mdat");
    ASSERT_NE(moov, boxes.end());
    ASSERT_NE(mdat, boxes.end());
    EXPECT_LT(moov, mdat) << "the index of the tracks comes first";
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "moof"), boxes.end()) << "the samples go in fragments";

    for (const char* type : {"v", "a"})
    {
        SCOPED_TRACE(type);
        EXPECT_TRUE(StrictlyRising(PacketTimes(file, type, "dts_time")));
        auto pts = PacketTimes(file, type, "pts_time");
        std::sort(pts.begin(), pts.end());
        EXPECT_TRUE(StrictlyRising(pts));
    }
    EXPECT_EQ(PacketTimes(file, "v", "pts_time").size(), m_frames);

    EXPECT_EQ(DecodeErrors(file), "");
    const Similarity similarity = CompareWithPicture(file, dir.File("ref.bgra"), 1000, 700, 1000, 696);
    EXPECT_GT(similarity.ssim, 0.95);
    EXPECT_GT(similarity.psnr, 30.0);
    const AudioLevels levels = MeasureAudio(file, kRate);
    ASSERT_TRUE(levels.ok);
    EXPECT_NEAR(levels.frequency, kToneHz, 20);
    EXPECT_NEAR(levels.rmsDb, 20 * std::log10(kToneAmplitude / std::sqrt(2.0)), 1.0);
}

// The software encoder's limits: large screens are scaled down, the rest rounded to 8.
TEST_F(Mp4RecordFile, RecordedSizesFollowTheInput)
{
    struct Row
    {
        int width, height, recordedWidth, recordedHeight;
    };
    for (const Row row : {Row{2560, 1440, 1920, 1080}, Row{1440, 1080, 1440, 1080}, Row{1000, 700, 1000, 696}})
    {
        const std::string name = std::to_string(row.width) + "x" + std::to_string(row.height);
        SCOPED_TRACE(name);
        const auto picture = MakeBgraPicture(row.width, row.height);
        WriteBytes(dir.File(name + ".bgra"), picture.data(), picture.size());
        {
            CMp4Record writer;
            ASSERT_EQ(Open(writer, name + ".mp4", WriterParam(row.width, row.height, 10, true, false)), S_OK);
            m_frames = 0;
            m_elapsed = 0;
            Drive(writer, 500, &picture, 10, false);
        }
        const ProbedFile probe = Probe(dir.File(name + ".mp4"));
        ASSERT_EQ(probe.streams.size(), 1u) << probe.text;
        EXPECT_EQ(probe.streams[0].width, row.recordedWidth);
        EXPECT_EQ(probe.streams[0].height, row.recordedHeight);
        EXPECT_EQ(DecodeErrors(dir.File(name + ".mp4")), "");
        const Similarity similarity = CompareWithPicture(dir.File(name + ".mp4"), dir.File(name + ".bgra"), row.width,
                                                         row.height, row.recordedWidth, row.recordedHeight);
        EXPECT_GT(similarity.ssim, 0.95);
        EXPECT_GT(similarity.psnr, 30.0);
    }
}

// Only "mp4", "mov" and raw "h264" come from the extension; any other name is an MP4 file.
TEST_F(Mp4RecordFile, ContainerFollowsOnlyTheThreeExtensions)
{
    struct Row
    {
        const char* name;
        bool video;
        const char* format; // a part of ffprobe's format name
        const char* brand;
    };
    const Row rows[] = {
        {"audio.wma", false, "mp4", "isom"}, {"noext", false, "mp4", "isom"},    {"clip.avi", true, "mp4", "isom"},
        {"clip.MOV", true, "mov", "qt  "},   {"clip.h264", true, "h264", ""},    {"dir.x/plain", false, "mp4", "isom"},
    };
    std::filesystem::create_directories(dir.Path() / "dir.x");
    const auto picture = MakeBgraPicture(320, 240);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        {
            CMp4Record writer;
            ASSERT_EQ(Open(writer, row.name, WriterParam(320, 240, 10, row.video, !row.video)), S_OK);
            m_frames = 0;
            m_elapsed = 0;
            Drive(writer, 300, row.video ? &picture : nullptr, 10, !row.video);
        }
        const ProbedFile probe = Probe(dir.File(row.name));
        ASSERT_TRUE(probe.ok) << probe.text;
        EXPECT_NE(probe.formatName.find(row.format), std::string::npos) << probe.text;
        EXPECT_EQ(probe.majorBrand, row.brand);
        ASSERT_EQ(probe.streams.size(), 1u);
        EXPECT_EQ(probe.streams[0].codecName, row.video ? "h264" : "aac");
    }
}

TEST_F(Mp4RecordFile, CloseRightAfterOpenLeavesAValidEmptyFile)
{
    {
        CMp4Record writer;
        ASSERT_EQ(Open(writer, "empty.mp4", WriterParam(640, 480, 10, true, true)), S_OK);
        EXPECT_EQ(writer.Close(), S_OK);
        EXPECT_EQ(writer.Close(), S_OK);
        EXPECT_EQ(writer.WriteStreamSample(kSampleAudio, 0, reinterpret_cast<const uint8_t*>("abcd"), 4), S_FALSE);
    }
    const ProbedFile probe = Probe(dir.File("empty.mp4"));
    ASSERT_TRUE(probe.ok) << probe.text;
    // The tracks' index is written before any sample: the tracks are there, with no samples.
    EXPECT_EQ(probe.streams.size(), 2u) << probe.text;
    EXPECT_TRUE(PacketTimes(dir.File("empty.mp4"), "v", "pts_time").empty());
    EXPECT_EQ(probe.majorBrand, "isom");
    const auto boxes = TopLevelBoxes(dir.File("empty.mp4"));
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), "moov"), boxes.end());
}

// The answers of writes a writer cannot take.
TEST_F(Mp4RecordFile, WritesItCannotTakeAreAnsweredAndDropped)
{
    const auto picture = MakeBgraPicture(320, 240);
    const auto pcm = MakeSine(kToneHz, kToneAmplitude, kRate, kChannels, 0, kChunkSamples);
    const auto* audio = reinterpret_cast<const uint8_t*>(pcm.data());
    const auto audioBytes = static_cast<uint32_t>(pcm.size() * 2);

    CMp4Record unopened;
    EXPECT_EQ(unopened.WriteStreamSample(kSampleVideo, 0, picture.data(), 320 * 240 * 4), S_FALSE);

    CMp4Record audioOnly;
    ASSERT_EQ(Open(audioOnly, "a.mp4", WriterParam(320, 240, 10, false, true)), S_OK);
    EXPECT_EQ(audioOnly.WriteStreamSample(kSampleVideo, 0, picture.data(), 320 * 240 * 4), E_UNEXPECTED);
    EXPECT_EQ(audioOnly.WriteStreamSample(7, 0, picture.data(), 4), S_OK) << "other types are ignored";

    CMp4Record videoOnly;
    ASSERT_EQ(Open(videoOnly, "v.mp4", WriterParam(320, 240, 10, true, false)), S_OK);
    EXPECT_EQ(videoOnly.WriteStreamSample(kSampleAudio, 0, audio, audioBytes), E_UNEXPECTED);
    // A picture shorter than the input size is never read.
    EXPECT_EQ(videoOnly.WriteStreamSample(kSampleVideo, 0, picture.data(), 320 * 240 * 4 - 1), S_FALSE);
    EXPECT_EQ(videoOnly.WriteStreamSample(kSampleVideo, 0, nullptr, 320 * 240 * 4), S_FALSE);
    videoOnly.Close();
    EXPECT_TRUE(PacketTimes(dir.File("v.mp4"), "v", "pts_time").empty());
}

TEST_F(Mp4RecordFile, BadOpenArgumentsAreRefused)
{
    CMp4Record unnamed;
    const auto info = wrecordfile::CScreenRecorder::StreamInfoOf(WriterParam(320, 240, 10, true, true));
    EXPECT_EQ(unnamed.OpenRaw(&info, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(unnamed.SetOutputFileName(nullptr), E_POINTER);

    CMp4Record writer;
    EXPECT_EQ(Open(writer, "none.mp4", WriterParam(320, 240, 10, false, false)), E_INVALIDARG);
    EXPECT_EQ(writer.OpenRaw(nullptr, nullptr, nullptr), E_POINTER);

    ScreenRecordParam threeChannels = WriterParam(320, 240, 10, false, true);
    threeChannels.nChannels = 3;
    CMp4Record surround;
    EXPECT_EQ(Open(surround, "three.mp4", threeChannels), E_FAIL);

    CMp4Record tiny;
    EXPECT_EQ(Open(tiny, "tiny.mp4", WriterParam(7, 7, 10, true, false)), E_FAIL);
}

// Two samples in one clock unit are both kept: the second is stamped one unit later.
TEST_F(Mp4RecordFile, SamplesInOneClockUnitAreAllKept)
{
    const auto picture = MakeBgraPicture(320, 240);
    {
        CMp4Record writer;
        ASSERT_EQ(Open(writer, "burst.mp4", WriterParam(320, 240, 10, true, false)), S_OK);
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(writer.WriteStreamSample(kSampleVideo, 0, picture.data(), 320 * 240 * 4), S_OK);
    }
    auto pts = PacketTimes(dir.File("burst.mp4"), "v", "pts_time");
    EXPECT_EQ(pts.size(), 12u);
    std::sort(pts.begin(), pts.end());
    EXPECT_TRUE(StrictlyRising(pts));
}

// A call of 2 s of audio, far more than the staging holds, is converted in pieces: all of it
// reaches the file as the same tone.
TEST_F(Mp4RecordFile, AudioCallLongerThanTheStagingIsWrittenWhole)
{
    constexpr uint32_t kSamples = 2 * kRate;
    static_assert(kSamples > CMp4Record::kMaxConvertSamples);
    {
        CMp4Record writer;
        ASSERT_EQ(Open(writer, "long.mp4", WriterParam(0, 0, 0, false, true)), S_OK);
        const auto pcm = MakeSine(kToneHz, kToneAmplitude, kRate, kChannels, 0, kSamples);
        ASSERT_EQ(writer.WriteStreamSample(kSampleAudio, 0, reinterpret_cast<const uint8_t*>(pcm.data()),
                                           static_cast<uint32_t>(pcm.size() * 2)),
                  S_OK);
    }
    // Every whole 1024-sample frame, plus the encoder's delayed output.
    const auto packets = PacketTimes(dir.File("long.mp4"), "a", "pts_time");
    EXPECT_GE(packets.size(), kSamples / 1024);
    const AudioLevels levels = MeasureAudio(dir.File("long.mp4"), kRate);
    ASSERT_TRUE(levels.ok);
    EXPECT_NEAR(levels.frequency, kToneHz, 20);
    EXPECT_NEAR(levels.rmsDb, 20 * std::log10(kToneAmplitude / std::sqrt(2.0)), 1.0);
}

// The time spent paused is absent from the stamps, also for a stream that starts after a pause.
TEST_F(Mp4RecordFile, PausedTimeIsLeftOutOfTheStamps)
{
    const auto picture = MakeBgraPicture(320, 240);
    {
        CMp4Record writer;
        ASSERT_EQ(Open(writer, "paused.mp4", WriterParam(320, 240, 10, true, true)), S_OK);
        Drive(writer, 1000, &picture, 10, false); // video only for 1 s
        tick.Advance(5000);                       // 5 s paused
        writer.SetTotalPause(5000);
        Drive(writer, 1000, &picture, 10, true); // audio joins after the pause
    }
    const std::string file = dir.File("paused.mp4");
    auto video = PacketTimes(file, "v", "pts_time");
    std::sort(video.begin(), video.end());
    ASSERT_FALSE(video.empty());
    EXPECT_LT(video.back(), 2.1);
    for (size_t i = 1; i < video.size(); ++i)
        EXPECT_LT(video[i] - video[i - 1], 0.3) << "a gap at " << video[i - 1];
    const auto audio = PacketTimes(file, "a", "pts_time");
    ASSERT_FALSE(audio.empty());
    EXPECT_LT(audio.front(), 0.1) << "the audio's first stamp counts from its own start";
    EXPECT_LT(audio.back(), 1.1);
}

} // namespace
