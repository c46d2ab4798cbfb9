// Run inside xvfb-run at 1280 x 720 (see CMakeLists.txt): the host component shares the real
// screen through the loopback desktop-share relay to a viewer component in memory mode. The
// Video payloads the relay recorded, written out back to back as an H.264 stream, must decode
// with the ffmpeg command, one picture per payload, to what the screen showed; the viewer's own
// frames must show the same. Both are compared on luma against the screen picture's BT.601
// luma, within kMinLumaPsnr.
//
// The frames carry the picture bottom row first: the encoder converts the screen as an RGB bitmap
// of positive height, which by the bitmap convention is stored bottom-up, and the viewer's
// converter turns it back. A decoder that knows nothing of that shows the screen upside down,
// so the recorded stream is compared with the screen flipped.
#include "Command.h"
#include "ShareRelayHome.h"
#include "TempDir.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "WVncMP/mem/IVncFrameSink.h"
#include "platform/x11/DrawRootPicture.h"
#include "vnchost/VncHostConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace
{

constexpr GUID kShare = {0x7E570070, 0x0071, 0x0004, {8, 7, 6, 5, 4, 3, 2, 1}};
constexpr uint32_t kCode = 0x71DEC;
constexpr uint32_t kHostUser = 7101;
constexpr uint32_t kViewerUser = 7102;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kLumaBytes = static_cast<size_t>(kWidth) * kHeight;
// Flat tiles and smooth bands code well at the host's default quality (about 40 dB seen for the
// recorded stream, a little less for the viewer, which keeps 5-6-5); a stale, shifted or
// garbled picture is far below 20 dB.
constexpr double kMinLumaPsnr = 30.0;
constexpr uint8_t kH264 = 3; // the header byte's codec, high nibble

// A screen picture (B, G, R, X): tiles of 64 pixels whose colours follow from the generation,
// with a horizontal gradient across each, so the codec has more than flat blocks to code.
std::vector<uint8_t> Picture(uint32_t generation)
{
    std::vector<uint8_t> bgra(kLumaBytes * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            uint32_t h = (static_cast<uint32_t>(x / 64) * 2246822519u) ^
                         (static_cast<uint32_t>(y / 64) * 3266489917u) ^ (generation * 668265263u);
            h ^= h >> 15;
            h *= 2654435761u;
            uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
            const int ramp = (x % 64) * 2;
            p[0] = static_cast<uint8_t>(((h >> 8) & 0x7F) + ramp);
            p[1] = static_cast<uint8_t>(((h >> 16) & 0x7F) + ramp);
            p[2] = static_cast<uint8_t>(((h >> 24) & 0x7F) + ramp);
            p[3] = 0xFF;
        }
    return bgra;
}

// BT.601 studio-range luma of the picture, as a video codec's input would hold it; with
// bottomUp, its last row first.
std::vector<uint8_t> Luma(const std::vector<uint8_t>& bgra, bool bottomUp = false)
{
    std::vector<uint8_t> luma(kLumaBytes);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
            const double v = 16 + (65.481 * p[2] + 128.553 * p[1] + 24.966 * p[0]) / 255;
            const int row = bottomUp ? kHeight - 1 - y : y;
            luma[static_cast<size_t>(row) * kWidth + x] = static_cast<uint8_t>(std::lround(v));
        }
    return luma;
}

double LumaPsnr(const uint8_t* got, const std::vector<uint8_t>& want)
{
    double sum = 0;
    for (size_t i = 0; i < want.size(); ++i)
    {
        const double d = static_cast<double>(got[i]) - want[i];
        sum += d * d;
    }
    return sum == 0 ? 99.0
                    : 10 * std::log10(255.0 * 255.0 * static_cast<double>(want.size()) / sum);
}

// The viewer's I420 frames: the luma of the last one, and how many came.
class LastLuma : public IVncFrameSink
{
public:
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length,
                     const uint8_t* bytes) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        ++m_count;
        if (width == kWidth && height == kHeight && length >= kLumaBytes)
            m_luma.assign(bytes, bytes + kLumaBytes);
        else
            m_luma.clear();
        return 0;
    }
    // PSNR of the last frame against want; 0 without one of the screen's size.
    double Psnr(const std::vector<uint8_t>& want)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_luma.size() == kLumaBytes ? LumaPsnr(m_luma.data(), want) : 0;
    }

private:
    std::mutex m_mutex;
    size_t m_count = 0;
    std::vector<uint8_t> m_luma;
};

class ShareDecodePeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(kes_test::HaveProgram("ffmpeg"));
        ASSERT_TRUE(relay.Start("kes-share-decode", kShare, kCode));
    }

    void TearDown() override
    {
        if (view)
        {
            view->StopView();
            view->Release();
        }
        if (host)
        {
            host->StopHost();
            host->Release();
        }
    }

    void StartHostAndViewer()
    {
        ASSERT_EQ(relay.home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr,
                                                        reinterpret_cast<void**>(&host)),
                  S_OK);
        WBASE_NOTIFY quiet{};
        quiet.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        quiet.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void*) { return true; };
        ASSERT_EQ(host->Initialize(relay.sessions, &quiet, nullptr, nullptr), S_OK);
        VncHostConfig hostConfig;
        hostConfig.bShareSound = 0;
        ASSERT_EQ(host->StartHost(&kShare, kHostUser, kCode, relay.server.AppID(),
                                  relay.server.KcpLink().c_str(), &hostConfig),
                  S_OK);
        ASSERT_TRUE(
            relay.server.WaitFor([&] { return relay.server.HostReady(kShare, kHostUser); }));

        ASSERT_EQ(relay.home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                                        reinterpret_cast<void**>(&view)),
                  S_OK);
        ASSERT_EQ(
            view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&frames))),
            S_OK);
        ASSERT_EQ(view->Initialize(relay.sessions, &quiet), S_OK);
        VncViewConfig viewConfig;
        ASSERT_EQ(view->StartView(&kShare, kViewerUser, kHostUser, kCode, relay.server.AppID(),
                                  relay.server.TcpLink().c_str(), &viewConfig),
                  S_OK);
        ASSERT_TRUE(relay.server.WaitFor(
            [&] { return relay.server.ReadyViewers(kShare, kHostUser) == 1; }));
    }

    // Draws the picture and waits until the viewer shows it; the PSNR it reached.
    double ShowAndWait(const std::vector<uint8_t>& picture)
    {
        EXPECT_TRUE(x11_test::DrawRootPicture(picture, kWidth, kHeight));
        const std::vector<uint8_t> luma = Luma(picture);
        double psnr = 0;
        relay.server.WaitFor(
            [&]
            {
                psnr = frames.Psnr(luma);
                return psnr >= kMinLumaPsnr;
            },
            30000);
        return psnr;
    }

    share_e2e::ShareRelayHome relay;
    kes_test::TempDir dir{"kes-share-decode"};
    IVncHostMP* host = nullptr;
    IVncViewMP* view = nullptr;
    LastLuma frames;
};

TEST_F(ShareDecodePeer, FfmpegDecodesTheRecordedVideoPayloadsToTheScreen)
{
    const std::vector<uint8_t> first = Picture(1), second = Picture(2);
    ASSERT_TRUE(x11_test::DrawRootPicture(first, kWidth, kHeight));
    StartHostAndViewer();
    const double viewerFirst = ShowAndWait(first), viewerSecond = ShowAndWait(second);
    EXPECT_GE(viewerFirst, kMinLumaPsnr) << "the viewer never showed the first picture";
    EXPECT_GE(viewerSecond, kMinLumaPsnr) << "the viewer never showed the second picture";
    // The frame the viewer shows went through the relay, which kept it first; whatever follows
    // it shows the same screen.
    uint64_t leftOut = 0;
    const std::vector<testbed::share::Bytes> payloads =
        relay.server.VideoPayloads(kShare, kHostUser, &leftOut);
    ASSERT_GE(payloads.size(), 2u);
    EXPECT_EQ(leftOut, 0u);
    const std::string stream = dir.File("share.h264");
    {
        std::ofstream out(stream, std::ios::binary);
        for (const testbed::share::Bytes& payload : payloads)
        {
            ASSERT_GE(payload.size(), 2u);
            ASSERT_EQ(payload[0] >> 4, kH264);
            out.write(reinterpret_cast<const char*>(payload.data() + 1),
                      static_cast<std::streamsize>(payload.size() - 1));
        }
    }
    EXPECT_EQ(payloads.front()[0] & 1, 1) << "the stream does not begin with a key frame";

    // ffmpeg's own H.264 decoder, its planes as decoded (no conversion, so no range change).
    const std::string planesFile = dir.File("planes.yuv");
    const kes_test::CommandResult r =
        kes_test::Run("ffmpeg -v error -nostdin -f h264 -i " + kes_test::ShellQuote(stream) +
                      " -f rawvideo -pix_fmt yuv420p -vsync passthrough " +
                      kes_test::ShellQuote(planesFile) + " 2>&1");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::ifstream in(planesFile, std::ios::binary);
    const std::vector<uint8_t> decoded{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
    const size_t pictureBytes = kLumaBytes * 3 / 2;
    ASSERT_EQ(decoded.size() % pictureBytes, 0u);
    const size_t pictures = decoded.size() / pictureBytes;
    EXPECT_EQ(pictures, payloads.size()) << "one picture per recorded payload";

    // The first picture is the first picture drawn; the last the second one.
    ASSERT_GE(pictures, 2u);
    const double firstPsnr = LumaPsnr(decoded.data(), Luma(first, true));
    const double lastPsnr =
        LumaPsnr(decoded.data() + (pictures - 1) * pictureBytes, Luma(second, true));
    EXPECT_GE(firstPsnr, kMinLumaPsnr);
    EXPECT_GE(lastPsnr, kMinLumaPsnr);
    RecordProperty("first_luma_psnr_db", std::to_string(firstPsnr));
    RecordProperty("last_luma_psnr_db", std::to_string(lastPsnr));
    std::printf("viewer: first %.1f dB, second %.1f dB; ffmpeg: %zu pictures, first %.1f dB, last "
                "%.1f dB\n",
                viewerFirst, viewerSecond, payloads.size(), firstPsnr, lastPsnr);
}

} // namespace
