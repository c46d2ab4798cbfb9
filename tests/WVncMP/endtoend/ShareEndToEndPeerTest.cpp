// Run inside xvfb-run at 1280 x 720 (see CMakeLists.txt): the host component made through the
// module list shares the real screen through the loopback desktop-share relay with two viewer
// components in memory mode. The host streams H.264, each viewer keeps the picture in 5-6-5 and
// hands its sink I420 frames; every frame the test waits for must show the screen as drawn,
// within what 5-6-5 and 4:2:0 lose, save for the codec's few larger errors. Both viewers send
// pointer and key events while the screen changes and updates flow, so that under
// ThreadSanitizer input and updates meet in every component.
#include "ShareRelayHome.h"
#include "ViewerOwner.h"

#include "WVncMP/IVncHostMP.h"
#include "WVncMP/mem/IVncFrameSink.h"
#include "WVncMP/vncview/CVncViewMP.h"
#include "platform/x11/CursorSource.h"
#include "platform/x11/DrawRootPicture.h"
#include "vnchost/VncHostConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr GUID kShare = {0x7E570070, 0x0070, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint32_t kCode = 0x70E2E;
constexpr uint32_t kHostUser = 7001;
constexpr uint32_t kFirstViewerUser = 7002;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr size_t kFrameBytes = 1382400; // 1280 x 720 x 12 / 8
// Tiles of one colour, 32 pixels on a side: every 2 x 2 block of 4:2:0 and every 16 x 16 block
// of the video codec lies within one, so the comparison sees the formats' loss, not chroma or
// coding error bleeding across an edge.
constexpr int kTile = 32;
// 5-6-5 keeps 5 bits of red and blue (up to 4 off after widening), and the conversion to I420
// and back rounds each of Y, U and V once more.
constexpr int kFormatTolerance = 12;
// The host streams the screen as H.264 (Video rectangles) to viewers, which ask for no
// encoding: along the tiles' edges the codec leaves a few values further off, none by this much
// (about 50 seen), and not more than this share of all channel values (under 1% seen). A stale,
// shifted or swapped picture is off nearly everywhere.
constexpr int kCodecTolerance = 80;
constexpr double kCodecShare = 0.03;

// Frames handed over on each viewer's thread: the last one kept, the rest counted.
class LastFrameSink : public IVncFrameSink
{
public:
    struct Frame
    {
        uint32_t width = 0, height = 0;
        std::vector<uint8_t> bytes;
    };
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_last = {width, height, std::vector<uint8_t>(bytes, bytes + length)};
        ++m_count;
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_count;
    }
    Frame Last(size_t* count)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        *count = m_count;
        return m_last;
    }

private:
    std::mutex m_mutex;
    Frame m_last;
    size_t m_count = 0;
};

// A screen picture (B, G, R, X bytes) of tiles whose colours follow from the generation.
std::vector<uint8_t> Picture(uint32_t generation)
{
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t h = (static_cast<uint32_t>(x / kTile) * 73856093u) ^ (static_cast<uint32_t>(y / kTile) * 19349663u) ^
                         (generation * 83492791u);
            h *= 2654435761u;
            uint8_t* p = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
            p[0] = static_cast<uint8_t>(h >> 8);
            p[1] = static_cast<uint8_t>(h >> 16);
            p[2] = static_cast<uint8_t>(h >> 24);
            p[3] = 0xFF;
        }
    return bgra;
}

struct Box
{
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Where the host draws the cursor into what it shares, widened to the codec's 16 x 16 blocks
// and one block more on each side, whose coding the cursor's pixels change.
Box CursorBox(platform::ICursorSource& cursors)
{
    const std::optional<platform::CursorImage> cursor = cursors.Current();
    if (!cursor)
        return {};
    const int left = cursor->x - cursor->xhot, top = cursor->y - cursor->yhot;
    return {(left & ~15) - 16, (top & ~15) - 16, ((left + cursor->width + 15) & ~15) + 16,
            ((top + cursor->height + 15) & ~15) + 16};
}

// Empty when frame shows picture outside skip within the tolerances; else what is off.
// The I420 samples go back to RGB with BT.601's studio-range matrix, independent of the
// converter that made them.
std::string Mismatch(const LastFrameSink::Frame& frame, const std::vector<uint8_t>& picture, const Box& skip)
{
    if (frame.width != kWidth || frame.height != kHeight || frame.bytes.size() != kFrameBytes)
        return "frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", " +
               std::to_string(frame.bytes.size()) + " bytes";
    const uint8_t* yPlane = frame.bytes.data();
    const uint8_t* uPlane = yPlane + kWidth * kHeight;
    const uint8_t* vPlane = uPlane + (kWidth / 2) * (kHeight / 2);
    size_t beyondFormat = 0, values = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (skip.Holds(x, y))
                continue;
            const double c = 1.164 * (yPlane[y * kWidth + x] - 16);
            const int chroma = (y / 2) * (kWidth / 2) + x / 2;
            const double d = uPlane[chroma] - 128, e = vPlane[chroma] - 128;
            const double rgb[3] = {c + 1.596 * e, c - 0.392 * d - 0.813 * e, c + 2.017 * d};
            const uint8_t* p = &picture[(static_cast<size_t>(y) * kWidth + x) * 4];
            const int want[3] = {p[2], p[1], p[0]};
            for (int i = 0; i < 3; ++i) {
                const int got = static_cast<int>(std::lround(std::clamp(rgb[i], 0.0, 255.0)));
                ++values;
                beyondFormat += std::abs(got - want[i]) > kFormatTolerance ? 1 : 0;
                if (std::abs(got - want[i]) > kCodecTolerance)
                    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " +
                           std::to_string(i) + ": " + std::to_string(got) + " for " + std::to_string(want[i]);
            }
        }
    if (static_cast<double>(beyondFormat) > kCodecShare * static_cast<double>(values))
        return std::to_string(beyondFormat) + " of " + std::to_string(values) + " channel values off by more than " +
               std::to_string(kFormatTolerance);
    return {};
}

class ShareEndToEndPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        cursors = platform::CreateX11CursorSource();
        ASSERT_NE(cursors, nullptr) << "the server offers no XFIXES";
        ASSERT_TRUE(relay.Start("kes-share-e2e", kShare, kCode, true));
    }

    void TearDown() override
    {
        for (IVncViewMP* view : views) {
            view->StopView();
            view->Release();
        }
        if (host) {
            host->StopHost();
            host->Release();
        }
    }

    static bool CountHostEvent(uint32_t, void*, uint64_t, uint32_t event, void* user)
    {
        if (event == 1)
            ++static_cast<ShareEndToEndPeer*>(user)->hostLogins;
        return true;
    }

    // The host with remote input allowed, logged in and through its handshake with the relay.
    void StartHost()
    {
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr,
                                                  reinterpret_cast<void**>(&host)),
                  S_OK);
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &ShareEndToEndPeer::CountHostEvent;
        notify.pUserData = this;
        ASSERT_EQ(host->Initialize(sessions, &notify, nullptr, nullptr), S_OK);
        VncHostConfig config;
        config.bAcceptKeyboardEvent = 1;
        config.bAcceptPointerEvent = 1;
        config.bShareSound = 0;
        ASSERT_EQ(host->StartHost(&kShare, kHostUser, kCode, server.AppID(), server.KcpLink().c_str(), &config),
                  S_OK);
        ASSERT_TRUE(server.WaitFor([&] { return hostLogins.load() > 0 && server.HostReady(kShare, kHostUser); }));
    }

    // A viewer component in memory mode with input allowed, logged in; its handshake follows.
    void StartViewer(size_t index)
    {
        IVncViewMP* view = nullptr;
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                                  reinterpret_cast<void**>(&view)),
                  S_OK);
        views.push_back(view);
        ASSERT_EQ(view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&sinks[index]))), S_OK);
        const WBASE_NOTIFY target = owners[index].Target();
        ASSERT_EQ(view->Initialize(sessions, &target), S_OK);
        VncViewConfig config;
        config.bSendKeyboardEvent = 1;
        config.bSendPointerEvent = 1;
        ASSERT_EQ(view->StartView(&kShare, kFirstViewerUser + static_cast<uint32_t>(index), kHostUser, kCode,
                                  server.AppID(), server.TcpLink().c_str(), &config),
                  S_OK);
        ASSERT_EQ(owners[index].Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK});
    }

    vncview::CViewWindow::Callback* Input(size_t index)
    {
        return static_cast<vncview::CVncViewMP*>(views[index])->Input();
    }

    // Waits until the last frame of every sink shows picture (the cursor left out where it stands
    // now); the mismatch of the last frame seen otherwise.
    std::string WaitForPicture(const std::vector<uint8_t>& picture)
    {
        std::string result, last[2];
        size_t seen[2] = {0, 0};
        bool matched[2] = {false, false};
        server.WaitFor(
            [&] {
                for (size_t i = 0; i < 2; ++i) {
                    if (matched[i] || sinks[i].Count() == seen[i])
                        continue;
                    const LastFrameSink::Frame frame = sinks[i].Last(&seen[i]);
                    const std::string mismatch = Mismatch(frame, picture, CursorBox(*cursors));
                    matched[i] = mismatch.empty();
                    if (!matched[i])
                        last[i] = "viewer " + std::to_string(i) + " frame " + std::to_string(seen[i]) + ": " + mismatch;
                }
                return matched[0] && matched[1];
            },
            30000);
        if (matched[0] && matched[1])
            return {};
        result = last[0] + "; " + last[1];
        // What the owners heard says whether a viewer ended.
        for (size_t i = 0; i < 2; ++i) {
            result += "; viewer " + std::to_string(i) + " events";
            for (const auto& e : owners[i].All())
                result += " " + std::to_string(e.code);
        }
        return result;
    }

    share_e2e::ShareRelayHome relay; // its session manager and relay stop after the components
    FrameworkHome& home = relay.home;
    testbed::share::ShareTestServer& server = relay.server;
    ISessionManager2*& sessions = relay.sessions;
    std::unique_ptr<platform::ICursorSource> cursors;
    IVncHostMP* host = nullptr;
    std::atomic<int> hostLogins{0};
    std::vector<IVncViewMP*> views;
    LastFrameSink sinks[2];
    viewrig::OwnerEvents owners[2];
};

TEST_F(ShareEndToEndPeer, TwoMemoryViewersShowTheScreenWhileBothSendInput)
{
    uint32_t generation = 1;
    std::vector<uint8_t> picture = Picture(generation);
    ASSERT_TRUE(x11_test::DrawRootPicture(picture, kWidth, kHeight));
    StartHost();
    StartViewer(0);
    StartViewer(1);
    ASSERT_TRUE(server.WaitFor([&] { return server.ReadyViewers(kShare, kHostUser) == 2; }));
    EXPECT_EQ(WaitForPicture(picture), "");

    // Each viewer's input goes out from a thread of its own, as a window's would, until the
    // screen has changed a few times and both viewers have shown the changes.
    std::atomic<bool> done{false};
    std::atomic<int> sent[2] = {0, 0};
    std::vector<std::thread> inputs;
    for (size_t v = 0; v < 2; ++v) {
        vncview::CViewWindow::Callback* input = Input(v);
        ASSERT_NE(input, nullptr);
        inputs.emplace_back([input, v, &done, &sent] {
            for (int i = 0; !done || i < 20; ++i) {
                const int x = (i * 37 + static_cast<int>(v) * 400) % kWidth;
                const int y = (i * 23 + static_cast<int>(v) * 200) % kHeight;
                input->pointerEvent(rfb::Point(x, y), 0);
                // Shift_L and Control_L, pressed and released: nothing on the bare root reacts.
                const uint32_t key = v == 0 ? 0xFFE1 : 0xFFE3;
                input->keyEvent(key, true);
                input->keyEvent(key, false);
                ++sent[v];
                // Paced as a hand would: the host injects each event into the X server, and a
                // backlog of many thousands would hold up the last one the test waits for.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    constexpr uint32_t kChanges = 4;
    for (uint32_t i = 0; i < kChanges; ++i) {
        picture = Picture(++generation);
        const size_t before[2] = {sinks[0].Count(), sinks[1].Count()};
        ASSERT_TRUE(x11_test::DrawRootPicture(picture, kWidth, kHeight));
        EXPECT_TRUE(server.WaitFor([&] { return sinks[0].Count() > before[0] && sinks[1].Count() > before[1]; },
                                   30000));
    }
    done = true;
    for (std::thread& t : inputs)
        t.join();
    EXPECT_GE(sent[0].load(), 20);
    EXPECT_GE(sent[1].load(), 20);

    // Each viewer's events reach the host in their order, but the two viewers' interleave as
    // the machine lets them: events of one viewer may still be on their way after the other's
    // last one. So each viewer in turn sends a last pointer event of its own, to a place none of
    // their earlier ones went, and the next goes once the host's pointer is there: then all of
    // that viewer's input has been injected. After the second, the cursor stands still and both
    // viewers must show the last picture around it.
    const rfb::Point last[2] = {rfb::Point(1101, 601), rfb::Point(1100, 90)};
    for (size_t v = 0; v < 2; ++v) {
        Input(v)->pointerEvent(last[v], 0);
        EXPECT_TRUE(server.WaitFor([&] {
            const auto cursor = cursors->Current();
            return cursor && cursor->x == last[v].x && cursor->y == last[v].y;
        }, 60000)) << "viewer " << v << "'s pointer never reached the host's screen";
    }
    picture = Picture(++generation);
    ASSERT_TRUE(x11_test::DrawRootPicture(picture, kWidth, kHeight));
    EXPECT_EQ(WaitForPicture(picture), "");
}

} // namespace
