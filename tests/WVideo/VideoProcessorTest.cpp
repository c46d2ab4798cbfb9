// The video processor's own rules on synthetic frames: rotation and flip handling, when a
// converter is used, which parameter changes reopen the encoder, encoding switched off, bad
// input, a full input pool, a bounded stop and the statistics records.
#include "MediaTestUtil.h"
#include "ProcessorFixture.h"
#include "WVideo/proc/VideoProcessorApi.h"

#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cstring>
#include <future>
#include <string>

using namespace wvideo_test;

namespace {

// The default picture is 160 x 120. In I420 that is 19,200 luma and twice 4,800 chroma bytes,
// 28,800 in all, the figure the size messages below are checked against.
constexpr int kW = 160;
constexpr int kH = 120;

// RGB32 picture whose first rows in memory are white and last rows black.
std::vector<uint8_t> TopWhiteRgb32(int w, int h)
{
    std::vector<uint8_t> pic(static_cast<size_t>(w) * h * 4, 0);
    // Half of the bytes is half of the rows, here rows 0 to 59 of 120, since the rows have equal
    // length and no padding.
    std::memset(pic.data(), 0xFF, pic.size() / 2);
    return pic;
}

class VideoProcessorTest : public ProcessorFixture
{
};

// An angle such as 45 does not make SetParam fail. It is replaced by 0, and GetEncoderParam shows
// the value really in use.
TEST_F(VideoProcessorTest, RotationOutsideTheFourAnglesIsStoredAsZero)
{
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam(30, 45)));
    Video_Encoder_Param p{};
    ASSERT_TRUE(m_proc->GetEncoderParam(&p));
    EXPECT_EQ(p.nRotation, 0);
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    Prime(pic);
    Process(pic);
    EXPECT_EQ(LastRawFormat().biWidth, kW);
    EXPECT_TRUE(LastRaw() == pic) << "no rotation, no flip: the picture passes untouched";

    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam(30, 90)));
    ASSERT_TRUE(m_proc->GetEncoderParam(&p));
    EXPECT_EQ(p.nRotation, 90);
    Process(pic);
    EXPECT_EQ(LastRawFormat().biWidth, kH) << "90 degrees swaps width and height";
    EXPECT_EQ(LastRawFormat().biHeight, kW);
    // A null output pointer is answered with false, even while valid parameters are set.
    EXPECT_FALSE(m_proc->GetEncoderParam(nullptr));
}

// The flip flag and a negative height each turn the rows over. The third setup uses both and must
// give back the input unchanged.
TEST_F(VideoProcessorTest, VerticalFlipOfPlanarInputGoesThroughTheConverter)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 2);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam(), true));
    Prime(pic);
    Process(pic);
    EXPECT_TRUE(LastRaw() == FlipI420Rows(pic, kW, kH));
    // A negative height says the same as the flag; both together cancel out.
    BitmapInfoHeader negative = Header(kCsI420, kW, kH);
    negative.biHeight = -kH;
    ASSERT_TRUE(SetParam(negative, ProcParam(), false));
    Process(pic);
    EXPECT_TRUE(LastRaw() == FlipI420Rows(pic, kW, kH));
    ASSERT_TRUE(SetParam(negative, ProcParam(), true));
    Process(pic);
    EXPECT_TRUE(LastRaw() == pic);
}

TEST_F(VideoProcessorTest, Yv12IsTurnedIntoI420BeforeRotating)
{
    std::vector<uint8_t> i420 = MakeI420(kW, kH, 4);
    std::vector<uint8_t> yv12 = i420;
    const size_t y = static_cast<size_t>(kW) * kH;
    // Swapping the two chroma planes makes YV12 out of I420. With y at 19,200, bytes 19,200 to
    // 23,999 change places with bytes 24,000 to 28,799, and the luma stays.
    std::swap_ranges(yv12.begin() + y, yv12.begin() + y + y / 4, yv12.begin() + y + y / 4);
    ASSERT_TRUE(SetParam(Header(kCsYV12, kW, kH), ProcParam(30, 180)));
    Prime(yv12);
    Process(yv12);
    EXPECT_EQ(LastRawFormat().biCompression, kFourCC_I420);
    // 180 degrees is both flips: each plane read backwards.
    std::vector<uint8_t> expected(i420.size());
    // Reading a plane from its last byte to its first reverses the rows and the pixels within them
    // together. It is done plane by plane so that Y, U and V keep their places in the buffer.
    auto turnPlane = [&](size_t offset, size_t n) {
        std::reverse_copy(i420.begin() + offset, i420.begin() + offset + n, expected.begin() + offset);
    };
    turnPlane(0, y);
    turnPlane(y, y / 4);
    turnPlane(y + y / 4, y / 4);
    EXPECT_TRUE(LastRaw() == expected);
}

// The four cases cover the height sign and the flip flag together. The picture is turned over when
// exactly one of them is set, so white stays on top in the first and last cases.
TEST_F(VideoProcessorTest, RgbRowOrderFollowsHeightSignAndFlag)
{
    const std::vector<uint8_t> pic = TopWhiteRgb32(kW, kH);
    struct Case
    {
        bool negativeHeight;
        bool vflip;
        bool topWhite;
    };
    // Positive height, no flag: rows in memory order (the first rows come out on top).
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, false}, {true, true, true}};
    // The processor is primed once, after the first SetParam. The later cases change the format of
    // the same running processor.
    bool primed = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.negativeHeight) + " " + std::to_string(c.vflip));
        BitmapInfoHeader f = Header(kCsRGB32, kW, kH);
        if (c.negativeHeight)
            f.biHeight = -kH;
        ASSERT_TRUE(SetParam(f, ProcParam(), c.vflip));
        if (!primed)
            Prime(pic);
        primed = true;
        Process(pic);
        const std::vector<uint8_t> raw = LastRaw();
        // The output must be a whole I420 picture before single bytes of it are read below.
        ASSERT_EQ(raw.size(), static_cast<size_t>(kW) * kH * 3 / 2);
        const uint8_t top = raw[0];
        // The first luma byte of the last row is at 160 x 119 = 19,040.
        const uint8_t bottom = raw[static_cast<size_t>(kW) * (kH - 1)];
        // White gives a luma far above 200 and black one far below it, so the threshold tells them
        // apart without depending on the exact conversion range.
        EXPECT_EQ(top > 200, c.topWhite) << int(top);
        EXPECT_EQ(bottom > 200, !c.topWhite) << int(bottom);
    }
}

TEST_F(VideoProcessorTest, BitrateOnlyChangeReopensInModeOneAndSameSizeWindowLeavesTheEncoder)
{
    const std::vector<uint8_t> pic = MakeI420(320, 240, 1);
    // Automatic profile: 320 x 240 at 30 fps has level 0 and at most 300 kbit/s.
    Video_Encoder_Param param = ProcParam(30, 0, 1000000);
    // The automatic profile is asked for 1,000,000 bit/s and cuts that to the 300,000 its level
    // allows. SetVideoBitRate later moves the reported mode from 0 to 1.
    param.nEncoderMode = 0;
    ASSERT_TRUE(m_proc->SetParam(1, Header(kCsI420, 320, 240), 30, false, false, false, param));
    Video_Encoder_Param p{};
    ASSERT_TRUE(m_proc->GetEncoderParam(&p));
    EXPECT_EQ(p.nBitRate, 300000);
    EXPECT_EQ(p.nFrameRate, 30);
    EXPECT_EQ(p.nEncoderMode, 0);
    Prime(pic);
    Process(pic);
    Encode(pic);
    Encode(pic);
    // 220 and 230 kbit/s both fall between the 20 and 25 fps entries: the second change is
    // the bitrate alone.
    ASSERT_TRUE(m_proc->SetVideoBitRate(220000));
    Encode(pic);
    Encode(pic);
    ASSERT_TRUE(m_proc->SetVideoBitRate(230000));
    ASSERT_TRUE(m_proc->GetEncoderParam(&p));
    EXPECT_EQ(p.nBitRate, 230000);
    // The frame rate follows the bitrate down, from 30 to 20. It was already chosen for 220
    // kbit/s, so the step to 230 changes nothing but the bitrate.
    EXPECT_EQ(p.nFrameRate, 20);
    EXPECT_EQ(p.nEncoderMode, 1);
    Encode(pic);
    Encode(pic);
    // A window that leaves the encoder size as it is changes nothing.
    ASSERT_TRUE(m_proc->AdjustVideoParamByWndSize(640, 480));
    Encode(pic);
    std::vector<bool> keys;
    for (const EncodedFrame& f : m_sink.Frames())
        keys.push_back(f.key);
    // The flags are read in groups: two frames after the start, two at 220 kbit/s, two at 230 and
    // one after the window call. The first three groups open with a key frame, and the last frame
    // is no key because the encoder was kept.
    EXPECT_EQ(keys, (std::vector<bool>{true, false, true, false, true, false, false}));
}

TEST_F(VideoProcessorTest, WindowSizeChangeReopensAtTheFittedSize)
{
    const std::vector<uint8_t> pic = MakeI420(640, 480, 1);
    // Manual profile: the window smaller than the picture sets the encoder size.
    ASSERT_TRUE(SetParam(Header(kCsI420, 640, 480), ProcParam(30, 0, 1000000)));
    Prime(pic);
    Process(pic);
    Encode(pic);
    // The picture stays 640 x 480 at the input. The window alone makes the encoder smaller, which
    // takes a reopen and so a key frame.
    ASSERT_TRUE(m_proc->AdjustVideoParamByWndSize(320, 240));
    Encode(pic);
    const std::vector<EncodedFrame> frames = m_sink.Frames();
    ASSERT_EQ(frames.size(), 2u);
    // The frame header gives sizes in units of 8 pixels: 320 / 8 = 40 and 240 / 8 = 30.
    EXPECT_EQ(frames[1].Header().width8, 40);
    EXPECT_EQ(frames[1].Header().height8, 30);
    EXPECT_TRUE(frames[1].key);
    EXPECT_TRUE(Logged("INF:CVideoProcessor::AdjustVideoParamByWndSize stmid[7] input w[640] h[480],resize w[320] h[240]."));
    EXPECT_EQ(LastRawFormat().biWidth, 640) << "the raw callback sees the picture before scaling";
}

TEST_F(VideoProcessorTest, RawFramesFlowWhileEncodingIsOff)
{
    // Encoding is switched off before the format is set, and the raw callback must still run for
    // the five pictures. The priming picture is not among the counted raw frames.
    m_proc->EnableEncode(false);
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Prime(pic);
    for (int i = 0; i < 5; ++i)
        Process(pic);
    EXPECT_EQ(RawCount(), 5u);
    EXPECT_EQ(m_proc->EncoderFramesHandled(), 0u);
    EXPECT_EQ(m_sink.Count(), 0u);
}

// The length of a sample is checked twice: when it is written, and again when the processing
// thread takes it from the queue. The second check is needed because the format can change between
// the two.
TEST_F(VideoProcessorTest, WrongLengthIsRefusedAtTheDoorAndAgainWhenQueuedUnderAnOldFormat)
{
    const std::vector<uint8_t> small = MakeI420(kW, kH, 1);
    const std::vector<uint8_t> large = MakeI420(2 * kW, 2 * kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Prime(small);
    Process(small);
    ASSERT_EQ(RawCount(), 1u);

    // Both bad samples are refused inside the write call and never reach the queue, so the counter
    // of handled frames must stand still.
    const uint64_t handled = m_proc->FramesHandled();
    Write(large);
    Write(std::vector<uint8_t>(small.size() - 1, 0));
    EXPECT_EQ(m_proc->FramesHandled(), handled);
    // 115,200 is the I420 size of 320 x 240. The other sample is a single byte short, so the
    // length has to match exactly and not merely be large enough.
    EXPECT_TRUE(Logged("ERR:CVideoProcessor::WriteVideoSample stmid[7] Invalid video sample size 115200,correct size = 28800."));
    EXPECT_TRUE(Logged("ERR:CVideoProcessor::WriteVideoSample stmid[7] Invalid video sample size 28799,correct size = 28800."));

    // Hold the processing thread in the raw callback while a frame of the old size waits in the
    // queue and the format changes under it.
    m_gate.Close();
    Write(small);
    ASSERT_TRUE(m_gate.WaitForArrival());
    Write(small); // queued under the old format
    ASSERT_TRUE(SetParam(Header(kCsI420, 2 * kW, 2 * kH), ProcParam()));
    // Two frames are outstanding here, the one held in the callback and the one queued behind it.
    // A refused frame counts as handled too, so the wait below ends when both are through.
    const uint64_t before = m_proc->FramesHandled();
    m_gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return m_proc->FramesHandled() >= before + 2; }));
    // The two raw frames are the one processed before the gate closed and the one held in the
    // callback.
    EXPECT_EQ(RawCount(), 2u) << "the queued frame of the old size is not processed";
    EXPECT_TRUE(Logged("ERR:CVideoProcessor::ProcessData stmid[7] invalid video sample size 28800,correct size = 115200."));
    // A picture of the new size must pass afterwards, which shows that the refused frame did not
    // stop the thread.
    Process(large);
    EXPECT_EQ(RawCount(), 3u);
}

TEST_F(VideoProcessorTest, RefusedConverterFormatDropsFramesUntilAGoodOneAndResumesWithAKeyFrame)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Prime(pic);
    Process(pic);
    Encode(pic);
    Encode(pic);
    ASSERT_EQ(m_sink.Count(), 2u);

    // A packed layout the converter does not know.
    BitmapInfoHeader unknown = Header(kCsYUYV, kW, kH);
    // Only the compression code is replaced; size and bit count stay those of a YUYV header.
    // Packed with the first letter in the lowest byte, the code is 0x47504A4D, the 1196444237 of
    // the log line.
    unknown.biCompression = MakeFourCC('M', 'J', 'P', 'G');
    EXPECT_FALSE(SetParam(unknown, ProcParam()));
    EXPECT_TRUE(Logged("ERR:CVideoProcessor::CreateImgConverter stmid[7] TImage_Convert_SetFormat,input compression = 1196444237."));
    // The buffer is as long as the header says, so its length agrees with the format that was
    // asked for.
    const std::vector<uint8_t> packed(unknown.biSizeImage, 0x40);
    for (int i = 0; i < 3; ++i)
        Process(packed);
    // The three raw frames date from before the refusal, one from Process and two from Encode. The
    // packed pictures add none.
    EXPECT_EQ(RawCount(), 3u) << "nothing of the refused layout is converted or delivered";
    EXPECT_EQ(m_sink.Count(), 2u);

    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Encode(pic);
    Encode(pic);
    const std::vector<EncodedFrame> frames = m_sink.Frames();
    ASSERT_EQ(frames.size(), 4u);
    // Frame 2 is the first one after the good format is back. A receiver can start from it without
    // the frames lost in between.
    EXPECT_TRUE(frames[2].key) << "the same parameters as before still reopen the encoder";
    EXPECT_FALSE(frames[3].key);
}

// These calls go to the processor directly, because the frame rate is a separate argument of its
// SetParam and one of the cases sets it to 0.
TEST_F(VideoProcessorTest, SetParamRefusesUnusableFormats)
{
    struct Case
    {
        const char* what;
        int w, h, fps;
    };
    // The last case is large but even on both sides. 65,536 x 32,768 pixels at three bytes each
    // are 6,442,450,944 bytes, above the 4,294,967,295 that 32 bits can hold, whereas the I420
    // size alone would still fit.
    const Case cases[] = {{"zero width", 0, 120, 30}, {"zero height", 160, 0, 30}, {"no frame rate", 160, 120, 0},
                          {"odd width", 161, 120, 30}, {"odd height", 160, 121, 30},
                          {"three bytes a pixel overflow 32 bits", 65536, 32768, 30}};
    for (const Case& c : cases) {
        BitmapInfoHeader f = Header(kCsI420, c.w, c.h);
        EXPECT_FALSE(m_proc->SetParam(0, f, c.fps, false, false, false, ProcParam())) << c.what;
    }
}

TEST_F(VideoProcessorTest, FullInputPoolDropsWithoutBlockingTheWriter)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Prime(pic);
    m_gate.Close();
    Write(pic);
    ASSERT_TRUE(m_gate.WaitForArrival());
    // One buffer is held by the blocked thread: two more fit, the rest are dropped at once.
    for (int i = 0; i < 5; ++i)
        Write(pic);
    // Of the five writes two find a buffer and three fail with this message. The writes return
    // while the gate is still closed, so the writer does not depend on the processing thread.
    EXPECT_TRUE(Logged("ERR:CVideoProcessor::WriteVideoSample stmid[7] GetFreeBuffer Fail."));
    // The count is taken while the thread is still blocked. Three frames are then due, the held
    // one and the two that were queued.
    const uint64_t before = m_proc->FramesHandled();
    m_gate.Open();
    ASSERT_TRUE(WaitUntil([&] { return m_proc->FramesHandled() >= before + 3; }));
    Process(pic);
    // Three frames from the full pool and the one written after it make four. The buffers came
    // back into use once the thread moved on.
    EXPECT_EQ(RawCount(), 4u);
}

TEST_F(VideoProcessorTest, StopEndsBothThreadsWhileFramesFlow)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    Prime(pic);
    for (int i = 0; i < 3; ++i)
        Write(pic);
    // Stop must not wait for the queues to drain or for a frame that never comes.
    auto stopped = std::async(std::launch::async, [&] { m_proc->Stop(); });
    // Ready means that Stop returned within the 30 seconds, although three frames had just been
    // written and may still be under way.
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(m_proc->IsRunning());
    Video_Encoder_Param p{};
    ASSERT_TRUE(m_proc->GetEncoderParam(&p));
    EXPECT_EQ(p.nBitRate, 0) << "the parameters are zeroed";
    EXPECT_EQ(m_proc->TextCount(), 0u);
}

// A parsed statistics record: its keys in order.
std::vector<std::string> Keys(const std::string& line, rapidjson::Document* doc)
{
    std::vector<std::string> keys;
    // The whole log line is parsed, so a record must be plain JSON with nothing before it. The
    // parsed document stays with the caller, which reads the values from it.
    doc->Parse(line.c_str());
    // A line that is not a JSON object gives an empty list, which cannot match the expected keys.
    if (doc->HasParseError() || !doc->IsObject())
        return keys;
    // Members are visited in the order they were written, so the comparison covers the order of
    // the keys as well as their names.
    for (auto it = doc->MemberBegin(); it != doc->MemberEnd(); ++it)
        keys.emplace_back(it->name.GetString());
    return keys;
}

TEST_F(VideoProcessorTest, StatisticsRecordsEveryFiveSecondsOnTheTickSeam)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam(30, 0, 500000)));
    Prime(pic);
    Process(pic);
    // Each encoded frame moves the clock by a second (write and raw callback), so a record of
    // each kind comes every fifth frame.
    for (int i = 0; i < 12; ++i)
        Encode(pic);
    std::vector<std::string> proc;
    std::vector<std::string> enc;
    // LoggedLines returns a copy, so the loop is not disturbed if a thread of the processor logs
    // meanwhile.
    for (const std::string& line : LoggedLines()) {
        if (line.find("\"title\":\"vidproc\"") != std::string::npos)
            proc.push_back(line);
        if (line.find("\"title\":\"videncthr\"") != std::string::npos)
            enc.push_back(line);
    }
    // Twelve encoded frames move the clock by about twelve seconds, enough for two periods of five
    // seconds but not for a third.
    ASSERT_EQ(proc.size(), 2u);
    ASSERT_EQ(enc.size(), 2u);
    rapidjson::Document doc;
    EXPECT_EQ(Keys(proc[0], &doc),
              (std::vector<std::string>{"title", "stmid", "encw", "ench", "enccsp", "bctlencfr", "actlencfr"}));
    EXPECT_EQ(doc["stmid"].GetInt(), 7);
    EXPECT_EQ(doc["encw"].GetInt(), kW);
    EXPECT_EQ(doc["ench"].GetInt(), kH);
    EXPECT_EQ(doc["enccsp"].GetUint(), kFourCC_I420);
    EXPECT_EQ(doc["bctlencfr"].GetUint(), 30u);
    // The rate is a whole number: 6 frames / 5 seconds = 1.2, stored as 1.
    EXPECT_EQ(doc["actlencfr"].GetUint(), 1u) << "six frames over five seconds";
    EXPECT_EQ(Keys(enc[0], &doc), (std::vector<std::string>{"title", "stmid", "encid", "encmode", "uencbr", "aencbr",
                                                             "uencfr", "aencfr", "encwidth", "encheight"}));
    EXPECT_EQ(doc["encid"].GetInt(), 3);
    EXPECT_EQ(doc["encmode"].GetInt(), 1);
    // The configured rate is recorded in kbit/s, 500,000 / 1000 = 500. The measured rate below
    // depends on what the encoder produced, so it is only required to be above zero.
    EXPECT_EQ(doc["uencbr"].GetInt(), 500);
    EXPECT_GT(doc["aencbr"].GetUint(), 0u);
    EXPECT_EQ(doc["uencfr"].GetInt(), 30);
    EXPECT_EQ(doc["aencfr"].GetUint(), 1u);
    EXPECT_EQ(doc["encwidth"].GetUint(), static_cast<uint32_t>(kW));
    EXPECT_EQ(doc["encheight"].GetUint(), static_cast<uint32_t>(kH));
}

TEST_F(VideoProcessorTest, TextItemsAreCountedAndLeaveThePictureAlone)
{
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    ASSERT_TRUE(SetParam(Header(kCsI420, kW, kH), ProcParam()));
    m_proc->SetText(L"hello");
    m_proc->SetText2(L"again", 0xFF, 1, 10, 5, 5);
    m_proc->SetText3(3, L"three", 0xFF, 1, 0, 5, 5);
    // SetText and SetText2 write the same item, so the second replaces the first. SetText3 adds
    // item 3 under its own id, which makes two.
    EXPECT_EQ(m_proc->TextCount(), 2u);
    Prime(pic);
    Process(pic);
    EXPECT_TRUE(LastRaw() == pic);
    // A null text removes the item with this id and leaves the other one in place.
    m_proc->SetText3(3, nullptr, 0, 0, 0, 0, 0);
    EXPECT_EQ(m_proc->TextCount(), 1u);
}

// With a null handle, the functions that return a result give false and the others simply return.
TEST(VideoProcessorApi, NullHandlesAreAnsweredWithoutACall)
{
    Video_Encoder_Param p{};
    BitmapInfoHeader f{};
    EXPECT_FALSE(WVideo_Processor_SetVideoBitRate(nullptr, 1));
    EXPECT_FALSE(WVideo_Processor_SetVideoMinBitRate(nullptr, 1));
    EXPECT_FALSE(WVideo_Processor_SetAdaptationListener(nullptr, nullptr));
    EXPECT_FALSE(WVideo_Processor_GetEncoderParam(nullptr, &p));
    EXPECT_FALSE(WVideo_Processor_SetParam(nullptr, 0, &f, 30, false, false, false, &p));
    EXPECT_FALSE(WVideo_Processor_AdjustVideoParamByWndSize(nullptr, 1, 1));
    WVideo_Processor_EnableEncode(nullptr, true);
    WVideo_Processor_SetText(nullptr, L"x");
    WVideo_Processor_WriteVideoSample(nullptr, nullptr, 0, 0);
    // Destroy takes the address of a handle, so there are two null cases: a handle that is null
    // and no handle at all.
    WVideoProcessor* none = nullptr;
    WVideo_Processor_Destroy(&none);
    WVideo_Processor_Destroy(nullptr);
}

// This stream goes through the C functions on the initialised module instead of the processor
// fixture, so neither the gate nor the test clock is involved.
class VideoProcessorApiStream : public VideoModuleFixture
{
};

TEST_F(VideoProcessorApiStream, CreateEncodeDestroy)
{
    // The sink is handed to the processor as callback context, so it is declared first and has to
    // live until the processor is destroyed.
    EncodedSink sink;
    WVideoProcessor* proc = WVideo_Processor_Create(11, &sink, &EncodedSink::Callback);
    ASSERT_NE(proc, nullptr);
    Video_Encoder_Param p = ProcParam(30);
    BitmapInfoHeader f = Header(kCsI420, kW, kH);
    ASSERT_TRUE(WVideo_Processor_SetParam(proc, 0, &f, 30, false, false, false, &p));
    WVideo_Processor_EnableEncode(proc, true);
    const std::vector<uint8_t> pic = MakeI420(kW, kH, 1);
    // The system clock paces here: keep writing until frames come out.
    ASSERT_TRUE(WaitUntil([&] {
        // The condition also does the writing: it sends one picture, sleeps 40 ms and then looks
        // at the sink. That is at most 25 pictures a second, below the configured 30.
        WVideo_Processor_WriteVideoSample(proc, pic.data(), static_cast<uint32_t>(pic.size()), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return sink.Count() >= 2;
    }));
    WVideo_Processor_Destroy(&proc);
    // Destroy clears the caller's handle through the pointer it is given.
    EXPECT_EQ(proc, nullptr);
    EXPECT_TRUE(sink.Frames()[0].key);
}

} // namespace
