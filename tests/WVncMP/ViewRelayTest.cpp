// The viewer component against the test relay standing in for the desktop-share server, over
// real sessions of the session layer: a test host behind the relay plays streams made with the
// host's writer and the real encoders, and the viewer's memory frames must show the host's
// picture; the host's pixel-format message, a desktop-size change, empty rectangles, trailing
// bytes, a rectangle past the frame and an unknown message each end as they should.
#include "ShareEnd.h"
#include "ViewerOwner.h"
#include "ViewerRig.h"

#include "../sessionmanager/FrameworkHome.h"
#include "WVncMP/mem/CVncVideoRenderMem.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/vncview/CVncViewMP.h"
#include "testbed/share/ShareTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

using testbed::share::ShareTestServer;
using viewrig::Host32;
using viewrig::Host565;
using viewrig::TestHost;

constexpr GUID kRelayViewShare = {0x7E1A0001, 0x0002, 0x0003, {9, 8, 7, 6, 5, 4, 3, 2}};
constexpr uint32_t kRelayViewCode = 0xBEEF;
constexpr uint32_t kRelayHostUser = 801;
constexpr uint32_t kRelayViewerUser = 802;

// Frames handed over on the viewer thread, read by the test.
class LockedFrameSink : public IVncFrameSink
{
public:
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_frames.push_back({width, height, Bytes(bytes, bytes + length)});
        return 0;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames.size();
    }
    viewrig::RecordingFrameSink::Frame Last()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames.back();
    }

private:
    std::mutex m_mutex;
    std::vector<viewrig::RecordingFrameSink::Frame> m_frames;
};

// The I420 picture the memory render makes of the host picture translated to 5-6-5.
Bytes ExpectedFrame(const rfb::ManagedPixelBuffer& source)
{
    const int w = source.width(), h = source.height();
    const rfb::PixelFormat& pf = source.getPF();
    std::vector<uint16_t> picture(static_cast<size_t>(w) * h);
    for (int i = 0; i < w * h; ++i) {
        uint32_t p = 0;
        std::memcpy(&p, source.data() + static_cast<size_t>(i) * (pf.bpp / 8), pf.bpp / 8);
        picture[static_cast<size_t>(i)] = viewrig::To565(p, pf);
    }
    vncview::mem::CVncVideoRenderMem render;
    render.Init(nullptr);
    render.SetVideoFormat(vncview::mem::CVncVideoRenderMem::WindowFormat(w, h));
    viewrig::RecordingFrameSink sink;
    render.Render(reinterpret_cast<const uint8_t*>(picture.data()), &sink);
    return sink.frames.empty() ? Bytes() : sink.frames[0].bytes;
}

class ViewRelay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-view-relay"));
        ASSERT_TRUE(server.Start(home.Factory()));
        server.UseManualClock();
        server.RegisterShare(kRelayViewShare, kRelayViewCode);
    }
    void TearDown() override
    {
        if (view) {
            view->StopView();
            view->Release();
        }
        if (sessions)
            sessions->Release();
        host.reset();
        server.Stop();
    }

    // The host logged in, through its handshake with the relay, with a desktop of host's.
    void StartHost(TestHost& desk)
    {
        host = std::make_unique<sharetest::ShareEnd>(home.Factory(), server.TcpLink(), server.AppID(), 2048);
        ASSERT_EQ(host->processor.SendHostLogin(kRelayViewShare, kRelayHostUser, kRelayViewCode), S_OK);
        ASSERT_TRUE(host->Pump([&] { return !host->hostLogins.empty(); }));
        ASSERT_TRUE(host->WriteAll(TestHost::Version()));
        ASSERT_TRUE(host->Pump([&] { return host->Stream().size() == 12; }));
        ASSERT_TRUE(host->WriteAll(TestHost::SecurityTypes({1})));
        ASSERT_TRUE(host->Pump([&] { return host->Stream().size() == 13; }));
        ASSERT_TRUE(host->WriteAll(TestHost::SecurityOk()));
        ASSERT_TRUE(host->Pump([&] { return host->Stream().size() == 14; }));
        ASSERT_TRUE(host->WriteAll(desk.ServerInit()));
        ASSERT_TRUE(server.WaitFor([&] { return server.HostReady(kRelayViewShare, kRelayHostUser); }));
    }

    // The viewer component in memory mode, logged in and through its handshake.
    void StartViewer()
    {
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                  reinterpret_cast<void**>(&sessions)),
                  S_OK);
        sessions->Start(false);
        ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncViewMP, IID_IVncViewMP, nullptr,
                                                  reinterpret_cast<void**>(&view)),
                  S_OK);
        ASSERT_EQ(view->SetViewOption(reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&sink))), S_OK);
        const WBASE_NOTIFY target = owner.Target();
        ASSERT_EQ(view->Initialize(sessions, &target), S_OK);
        const VncViewConfig config = viewrig::ViewerRig::DefaultConfig();
        ASSERT_EQ(view->StartView(&kRelayViewShare, kRelayViewerUser, kRelayHostUser, kRelayViewCode,
                                  server.AppID(), server.TcpLink().c_str(), &config),
                  S_OK);
        ASSERT_EQ(owner.Codes(1), std::vector<uint32_t>{VNCVIEW_NOTIFY_LOGIN_OK});
        ASSERT_TRUE(server.WaitFor([&] { return server.ReadyViewers(kRelayViewShare, kRelayHostUser) == 1; }));
    }

    // Sends a block as the host and waits until the viewer showed one more frame.
    void ShowBlock(const Bytes& block)
    {
        const size_t before = sink.Count();
        ASSERT_TRUE(host->WriteAll(block));
        ASSERT_TRUE(server.WaitFor([&] { return sink.Count() > before; }, 30000));
    }

    FrameworkHome home;
    ShareTestServer server;
    std::unique_ptr<sharetest::ShareEnd> host;
    ISessionManager2* sessions = nullptr;
    IVncViewMP* view = nullptr;
    LockedFrameSink sink;
    viewrig::OwnerEvents owner;
};

TEST_F(ViewRelay, EveryEncodingShowsTheHostPicture)
{
    TestHost desk(Host32(), 160, 96);
    StartHost(desk);
    StartViewer();
    int seed = 0;
    for (int encoding : {rfb::encodingRaw, rfb::encodingRRE, rfb::encodingHextile, rfb::encodingZRLE,
                         rfb::encodingTight}) {
        SCOPED_TRACE(encoding);
        auto source = viewrig::Pattern(Host32(), 160, 96, ++seed);
        ShowBlock(desk.Update(source.get(), rfb::Rect(0, 0, 160, 96), encoding));
        const auto frame = sink.Last();
        EXPECT_EQ(frame.width, 160u);
        EXPECT_EQ(frame.height, 96u);
        EXPECT_TRUE(frame.bytes == ExpectedFrame(*source));
    }
}

TEST_F(ViewRelay, PixelFormatMessageDesktopSizeEmptyRectAndTrailingBytes)
{
    TestHost desk(Host32(), 64, 64);
    StartHost(desk);
    StartViewer();
    auto first = viewrig::Pattern(Host32(), 64, 64, 4);
    ShowBlock(desk.Update(first.get(), rfb::Rect(0, 0, 64, 64), rfb::encodingHextile));

    // Message 10, then an update in the new format.
    ASSERT_TRUE(host->WriteAll(desk.PixelFormat(Host565())));
    auto second = viewrig::Pattern(Host565(), 64, 64, 8);
    ShowBlock(desk.Update(second.get(), rfb::Rect(0, 0, 64, 64), rfb::encodingHextile));
    EXPECT_TRUE(sink.Last().bytes == ExpectedFrame(*second));

    // A new desktop size: the owner hears both sizes.
    ShowBlock(desk.DesktopSize(128, 80));
    EXPECT_EQ(sink.Last().width, 128u);
    ASSERT_TRUE(server.WaitFor([&] {
        for (const auto& e : owner.All())
            if (e.code == VNCVIEW_NOTIFY_VIEW_CHANGED && e.first == ((128u << 16) | 80u) &&
                e.second == ((128u << 16) | 80u))
                return true;
        return false;
    }));

    // An empty rectangle with data, then a rectangle with bytes its decoder leaves.
    ByteWriter w;
    w.u8(0).u8(0).u16(2);
    w.u16(3).u16(3).u16(0).u16(5).s32(rfb::encodingRaw).u32(7).pad(7);
    w.u16(0).u16(0).u16(1).u16(1).s32(rfb::encodingRaw).u32(6);
    const uint16_t white = 0xFFFF;
    w.bytes(&white, 2).pad(4);
    ShowBlock(w.b);
    EXPECT_EQ(owner.All().back().code, VNCVIEW_NOTIFY_VIEW_CHANGED) << "the viewer goes on";
}

struct RelayEndCase
{
    const char* name;
    Bytes block;
    std::vector<uint32_t> events;
};

class ViewRelayEnd : public ViewRelay, public ::testing::WithParamInterface<RelayEndCase>
{
};

TEST_P(ViewRelayEnd, BadStreamEndsTheViewerThreadWithItsReports)
{
    TestHost desk(Host32(), 32, 32);
    StartHost(desk);
    StartViewer();
    ASSERT_TRUE(host->WriteAll(GetParam().block));
    std::vector<uint32_t> want = {VNCVIEW_NOTIFY_LOGIN_OK};
    want.insert(want.end(), GetParam().events.begin(), GetParam().events.end());
    EXPECT_EQ(owner.Codes(want.size()), want);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ViewRelayEnd,
    ::testing::Values(
        RelayEndCase{"RectTooBig",
                     ByteWriter().u8(0).u8(0).u16(1).u16(30).u16(0).u16(4).u16(1).s32(0).u32(16).pad(16).b,
                     {VNCVIEW_NOTIFY_BAD_DATA, VNCVIEW_NOTIFY_CLOSED}},
        RelayEndCase{"UnknownMessageType", {77}, {VNCVIEW_NOTIFY_CLOSED}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
