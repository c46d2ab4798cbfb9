// The built-in capture object end to end on a synthetic 640 × 480 camera: every frame headed
// as the encoder thread heads them, the stream decoded by ffmpeg with the frame numbers of the
// pattern in order and none repeated, the pictures close to the pattern, and the dumped
// elementary stream accepted by ffprobe.
#include "Command.h"
#include "TempDir.h"
#include "fakes/FakeCamera.h"

#include "WAVDevice/VideoCapture.h"
#include "WVideo/WVideo.h"
#include "avcommon/AVTransHeader.h"
#include "platform/camera/SyntheticCamera.h"

#include <gtest/gtest.h>
#include <libyuv/convert.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// Both sides must be multiples of 8, because the frame header carries them divided by 8: 640 is
// sent as 80 and 480 as 60.
constexpr int kPeerWidth = 640;
constexpr int kPeerHeight = 480;
// Smooth moving content at 1.5 Mbit/s: far better than this in practice.
constexpr double kPsnrFloor = 32.0;

// users, frames and keys grow together under the lock, so one index means the same frame in all
// three.
class CollectingSink final : public IVideoDataSink
{
public:
    HRESULT OnVideoData(uint64_t user, const void* data, uint32_t length, bool keyFrame) override
    {
        std::lock_guard lock(m_mutex);
        users.push_back(user);
        const auto* bytes = static_cast<const uint8_t*>(data);
        // Copies the bytes, so the frames can still be examined after the call that delivered them
        // has returned.
        frames.emplace_back(bytes, bytes + length);
        keys.push_back(keyFrame);
        m_changed.notify_all();
        return S_OK;
    }
    bool WaitFor(size_t n)
    {
        std::unique_lock lock(m_mutex);
        // The condition is checked before waiting, so frames that came earlier count. After a
        // minute without enough of them the result is false.
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] { return frames.size() >= n; });
    }

    // The test reads the vectors without this lock only once the capture has been stopped and
    // released.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<uint64_t> users;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keys;
};

// A file that can't be opened gives an empty vector, so callers notice a failure by the size.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Peak signal-to-noise ratio in decibels, from the mean squared difference. If every pixel is off
// by 10 the mean is 100 and the result about 28.1, below the floor; off by 1 gives about 48.1.
double LumaPsnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum += d * d;
    }
    // Identical planes would divide by zero, so they get a fixed high value, the same one the
    // search for the worst picture starts from.
    if (sum == 0)
        return 100.0;
    return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(n)));
}

// The luma plane the encoder was given for pattern frame `number`.
std::vector<uint8_t> PatternLuma(int32_t number)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kPeerWidth) * kPeerHeight * 4);
    platform::RenderSyntheticFrame(bgra.data(), kPeerWidth, kPeerHeight, kPeerWidth * 4, static_cast<uint64_t>(number));
    std::vector<uint8_t> y(static_cast<size_t>(kPeerWidth) * kPeerHeight);
    // The conversion needs somewhere to put the colour planes, a quarter of the luma size each;
    // they are dropped afterwards.
    std::vector<uint8_t> u(y.size() / 4), v(y.size() / 4);
    // libyuv names ARGB by the little-endian word, which is B, G, R, A in memory, so the buffer
    // fits as rendered.
    libyuv::ARGBToI420(bgra.data(), kPeerWidth * 4, y.data(), kPeerWidth, u.data(), kPeerWidth / 2, v.data(),
                       kPeerWidth / 2, kPeerWidth, kPeerHeight);
    return y;
}

TEST(CapturePeerTest, ASyntheticCameraThroughTheBuiltInCaptureDecodesBackToThePattern)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
    ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
    WVideo_Initialize(7, nullptr, nullptr);
    kes_test::TempDir dir("capture-peer");
    av_device::SetCaptureDumpFolder(dir.Path().string());
    auto camera = std::make_shared<platform::SyntheticCamera>();
    kes_fakes::ScopedCameraList list({camera});

    CollectingSink sink;
    auto* capture = new av_device::CVideoCapture(21);
    const Video_CapEnc_Param param = kes_fakes::CaptureTestParam(kPeerWidth, kPeerHeight);
    ASSERT_EQ(capture->StartCapture(&param, &sink), S_OK);
    // Encoding is off until the device asks for it.
    ASSERT_EQ(capture->EnableEncode(true), S_OK);
    ASSERT_EQ(capture->StartRecordCapEnc(), S_OK);
    // Kept now because stopping the recording empties DumpPath.
    const std::string dump = capture->DumpPath();
    // At least 30: more may arrive before the stop, so the checks below use the number actually
    // collected.
    ASSERT_TRUE(sink.WaitFor(30));
    capture->StopRecordCapEnc();
    capture->StopCapture();
    capture->Release();
    av_device::SetCaptureDumpFolder("");
    WVideo_Release();

    // Headers: H.264 at the camera's size, the first frame a key frame, user value 0.
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < sink.frames.size(); ++i) {
        const std::vector<uint8_t>& frame = sink.frames[i];
        // Must hold before the header is read; a frame also needs at least one byte beyond the
        // header.
        ASSERT_GT(frame.size(), avcommon::kFullVideoHeaderSize);
        const avcommon::VideoFrameHeader header = avcommon::VideoFrameHeader::Read(frame.data());
        EXPECT_EQ(header.codec, 3) << i;
        EXPECT_TRUE(header.marker) << i;
        EXPECT_EQ(header.width8 * 8, kPeerWidth) << i;
        EXPECT_EQ(header.height8 * 8, kPeerHeight) << i;
        EXPECT_EQ(header.keyFrame, static_cast<bool>(sink.keys[i])) << i;
        EXPECT_EQ(sink.users[i], 0u);
        // The extension's length varies by frame, so it is added to the fixed header to find where
        // the H.264 data begins.
        const size_t skip = avcommon::kFullVideoHeaderSize + header.extCount;
        ASSERT_LE(skip, frame.size());
        stream.insert(stream.end(), frame.begin() + static_cast<std::ptrdiff_t>(skip), frame.end());
    }
    EXPECT_TRUE(sink.keys.front());
    const std::string streamPath = dir.File("sink.264");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // ffmpeg opens it.
    std::ofstream(streamPath, std::ios::binary).write(reinterpret_cast<const char*>(stream.data()),
                                                      static_cast<std::streamsize>(stream.size()));

    const std::string yuvPath = dir.File("decoded.yuv");
    const kes_test::CommandResult decode =
        kes_test::Run("ffmpeg -hide_banner -nostdin -v error -i " + kes_test::ShellQuote(streamPath) +
                      " -f rawvideo -pix_fmt yuv420p " + kes_test::ShellQuote(yuvPath) + " 2>&1");
    ASSERT_EQ(decode.exitCode, 0) << decode.output;
    const std::vector<uint8_t> yuv = ReadAll(yuvPath);
    // A yuv420p picture is the luma plane and two quarter-size colour planes: 640 × 480 × 3 / 2 =
    // 460800 bytes.
    const size_t frameBytes = static_cast<size_t>(kPeerWidth) * kPeerHeight * 3 / 2;
    ASSERT_EQ(yuv.size() % frameBytes, 0u);
    // One decoded picture for each frame sent, so a frame the decoder dropped fails here.
    ASSERT_EQ(yuv.size() / frameBytes, sink.frames.size());
    // Below any frame number, so a first picture numbered 0 passes.
    int32_t previous = -1;
    double worst = 100.0;
    for (size_t f = 0; f * frameBytes < yuv.size(); ++f) {
        const uint8_t* luma = yuv.data() + f * frameBytes;
        const int32_t number = platform::ReadSyntheticNumberFromLuma(luma, kPeerWidth, kPeerHeight, kPeerWidth);
        // Strictly greater: numbers may skip when the camera's frames are not all encoded, but a
        // repeat or a step back fails.
        ASSERT_GT(number, previous) << "frame " << f;
        previous = number;
        // Rendered afresh from the number read out of the picture, so skipped frames don't shift
        // the comparison.
        const std::vector<uint8_t> expected = PatternLuma(number);
        worst = std::min(worst, LumaPsnr(luma, expected.data(), expected.size()));
    }
    EXPECT_GE(worst, kPsnrFloor);
    RecordProperty("frames", static_cast<int>(sink.frames.size()));
    // The cast cuts off the fraction, so the report shows whole decibels; the check above uses the
    // exact value.
    RecordProperty("worst_luma_psnr_db", static_cast<int>(worst));

    // The dump is an elementary stream ffprobe takes as H.264 of the camera's size.
    ASSERT_FALSE(dump.empty());
    // Checks the file the capture object wrote itself, apart from the stream pieced together from
    // the sink.
    const kes_test::CommandResult probe =
        kes_test::Run("ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,width,height -of "
                      "default=noprint_wrappers=1 " +
                      kes_test::ShellQuote(dump) + " 2>&1");
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    EXPECT_NE(probe.output.find("codec_name=h264"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("width=640"), std::string::npos) << probe.output;
    EXPECT_NE(probe.output.find("height=480"), std::string::npos) << probe.output;
}

} // namespace
