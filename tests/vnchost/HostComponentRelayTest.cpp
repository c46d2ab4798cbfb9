// The host component against the loopback desktop-share relay, over real sessions: login and
// refusal, the server's bye, Raw updates of the shared picture reaching a viewer, the caller's
// H.264 frames in share mode 4, input rights withdrawn by SetConfig, a viewer's malformed
// message, volume and GetImage. The screen and the input are stand-ins; the keep-awake hold is
// counted. Over a scripted session manager instead, where the test sends the session's events:
// StopHost's two byes, events of another session, a second login reply, a failed or closed
// session.
#include "HostRelayFixture.h"
#include "OneSessionManager.h"

#include "CaptureLogMgr.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace vnchost
{
namespace
{

TEST_F(HostRelay, ViewerGetsTheScreenAsRawAndStopHostSaysByeTwice)
{
    StartReady();
    EXPECT_EQ(holds.load(), 1);
    Bytes init;
    auto viewer = Viewer(801, init);
    ASSERT_GE(init.size(), 4u);
    EXPECT_EQ(Be16At(init, 0), 640);
    EXPECT_EQ(Be16At(init, 2), 480);

    const size_t from = viewer->blocks.size();
    ASSERT_TRUE(viewer->WriteAll(SetEncodingsMsg({rfb::encodingRaw})));
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 640, 480)));
    std::vector<HostRect> rects;
    ASSERT_TRUE(NextUpdate(*viewer, from, rects));
    size_t pixels = 0;
    for (const HostRect& r : rects) {
        ASSERT_EQ(r.encoding, rfb::encodingRaw);
        ASSERT_EQ(r.data.size(), static_cast<size_t>(r.w) * r.h * 4);
        for (int y = 0; y < r.h; ++y)
            for (int x = 0; x < r.w; ++x) {
                const size_t at = (static_cast<size_t>(y) * r.w + x) * 4;
                ASSERT_EQ(r.data[at] | (r.data[at + 1] << 8) | (r.data[at + 2] << 16), RowPixel(r.y + y));
            }
        pixels += static_cast<size_t>(r.w) * r.h;
    }
    EXPECT_EQ(pixels, 640u * 480u);

    EXPECT_EQ(host->StopHost(), S_OK);
    EXPECT_EQ(holds.load(), 0);
    // The share's end reaches the viewer. (The byes themselves may not: a reliable-UDP session
    // drops what it has not sent yet when it is closed.)
    ASSERT_TRUE(viewer->Pump([&] { return viewer->viewByes >= 1; }));
    EXPECT_EQ(events.Events(), (std::vector<uint32_t>{kEventLoggedIn}));
}

TEST_F(HostRelay, RefusedLoginAndServerByeAreReportedOnce)
{
    ShareBehaviour refuse;
    refuse.fault = ShareFault::RefuseLogins;
    server.SetBehaviour(refuse);
    ASSERT_EQ(Start(), S_OK);
    ASSERT_TRUE(events.WaitFor(kEventLoginFailed));
    host->StopHost();
    EXPECT_EQ(events.Events(), (std::vector<uint32_t>{kEventLoginFailed}));

    server.SetBehaviour(ShareBehaviour{});
    StartReady();
    ASSERT_TRUE(server.SendHostBye(kShare, kHostUser));
    ASSERT_TRUE(events.WaitFor(kEventShareEnded));
    host->StopHost();
    EXPECT_EQ(events.Events(), (std::vector<uint32_t>{kEventLoginFailed, kEventLoggedIn, kEventShareEnded}));
}

TEST_F(HostRelay, SetConfigGrantsAndWithdrawsRemoteInputAtOnce)
{
    StartReady();
    Bytes init;
    auto viewer = Viewer(802, init);
    VncHostConfig config;
    config.bAcceptPointerEvent = 1;
    ASSERT_EQ(host->SetConfig(&config), S_OK);
    // The settings apply on the host thread: a pointer sent until one arrives.
    ASSERT_TRUE(viewer->Pump([&] {
        viewer->WriteAll(PointerMsg(0, 10, 20));
        return !input->Events().empty();
    }));
    EXPECT_EQ(input->Events().front(), "move 10,20");

    const VncHostConfig withdrawn;
    ASSERT_EQ(host->SetConfig(&withdrawn), S_OK);
    VncHostConfig read;
    ASSERT_EQ(host->GetConfig(&read), S_OK);
    EXPECT_EQ(read.bAcceptPointerEvent, 0);
    // A full update request after the change shows that the host thread has applied it.
    const size_t from = viewer->blocks.size();
    ASSERT_TRUE(viewer->WriteAll(SetEncodingsMsg({rfb::encodingRaw})));
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 8, 8)));
    std::vector<HostRect> rects;
    ASSERT_TRUE(NextUpdate(*viewer, from, rects));
    const size_t before = input->Events().size();
    ASSERT_TRUE(viewer->WriteAll(PointerMsg(0x01, 30, 40)));
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 8, 8)));
    const size_t next = viewer->blocks.size();
    ASSERT_TRUE(NextUpdate(*viewer, next, rects));
    EXPECT_EQ(input->Events().size(), before);
}

TEST_F(HostRelay, ModeFourCarriesTheCallersFrames)
{
    VncHostConfig config;
    uint8_t frame[] = {0, 0, 0, 1, 0x67, 1, 2, 3};
    EXPECT_EQ(host->InputVideoData(frame, sizeof(frame)), E_FAIL); // not in share mode 4
    config.nShareMode = 4;
    config.rcShare[2] = 320;
    config.rcShare[3] = 240;
    StartReady(config);
    Bytes init;
    auto viewer = Viewer(803, init);
    EXPECT_EQ(Be16At(init, 0), 320);
    EXPECT_EQ(Be16At(init, 2), 240);
    const size_t from = viewer->blocks.size();
    ASSERT_TRUE(viewer->WriteAll(UpdateRequestMsg(false, 0, 0, 320, 240)));
    EXPECT_EQ(host->InputVideoData(frame, sizeof(frame)), S_OK);
    std::vector<HostRect> rects;
    ASSERT_TRUE(NextUpdate(*viewer, from, rects));
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].encoding, rfb::encodingVideo);
    Bytes expected;
    PutBe32(expected, sizeof(frame) + 1);
    expected.push_back(0x30);
    expected.insert(expected.end(), frame, frame + sizeof(frame));
    EXPECT_EQ(rects[0].data, expected);
}

TEST_F(HostRelay, MalformedViewerMessageEndsTheShareWithALogLine)
{
    StartReady();
    Bytes init;
    auto viewer = Viewer(804, init);
    // Installed after the viewer's session manager, which attaches the program's logger anew.
    frametest::CaptureLogMgr log;
    ASSERT_TRUE(viewer->WriteAll({3, 0, 0, 0, 0})); // an update request cut short
    ASSERT_TRUE(events.WaitFor(kEventThreadEnded));
    EXPECT_EQ(log.Count("RFB connection closed: CVNCHostInStream: message cut short"), 1u);
    // The component is still whole: it stops as usual.
    EXPECT_EQ(host->StopHost(), S_OK);
}

TEST_F(HostRelay, VolumeNeedsRunningShareAudioAndGetImageShowsTheScreen)
{
    frametest::CaptureLogMgr log;
    EXPECT_EQ(host->SetAudioVolume(-5000), E_FAIL);
    EXPECT_EQ(log.Count("ERR::CVncHostMP::SetAudioVolume, Audio share is not started."), 1u);
    int32_t volume = 0;
    EXPECT_EQ(host->GetAudioVolume(&volume), E_FAIL);

    IImageGetter* images = nullptr;
    ASSERT_EQ(host->QueryInterface(IID_IImageGetter, reinterpret_cast<void**>(&images)), S_OK);
    int32_t width = 0, height = 0;
    const uint8_t* pixels = images->GetImage(&width, &height);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);
    EXPECT_EQ(pixels[(47 * 64 + 5) * 4], 47);
    images->Release();
}

// A host over the scripted session manager, started (session 7) with its events recorded and
// its keep-awake holds counted; the test delivers the session's events.
class ScriptedHost
{
public:
    explicit ScriptedHost(const char* name)
    {
        if (!home.Start(name))
            return;
        HostPlatform parts;
        parts.keepAwake = [this] { return std::make_unique<CountedHold>(holds); };
        HRESULT hr = E_FAIL;
        auto* unknown = CVncHostMP::CreateWith(nullptr, home.Factory(), std::move(parts), &hr);
        if (hr != S_OK || unknown->NonDelegatingQueryInterface(IID_IVncHostMP, reinterpret_cast<void**>(&host)) != S_OK)
            return;
        WBASE_NOTIFY notify{};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &HostEvents::Notify;
        notify.pUserData = &events;
        const VncHostConfig config;
        started = host->Initialize(&sessions, &notify, nullptr, nullptr) == S_OK &&
                  host->StartHost(&kShare, kHostUser, kCode, 9, "KCP:127.0.0.1:1;", &config) == S_OK;
    }
    ~ScriptedHost()
    {
        if (host) {
            host->StopHost();
            host->Release();
        }
    }
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    FrameworkHome home;
    OneSessionManager sessions;
    HostEvents events;
    std::atomic<int> holds{0};
    IVncHostMP* host = nullptr;
    bool started = false;
};

TEST(HostStop, TwoByesAreHandedToTheSessionBeforeItIsClosed)
{
    ScriptedHost scripted("kes-vnchost-stop");
    ASSERT_TRUE(scripted.started);
    OneSessionManager& sessions = scripted.sessions;
    EXPECT_EQ(sessions.sessionType, 2);
    EXPECT_EQ(sessions.options, (std::vector<std::pair<int32_t, int32_t>>{{0x1000, 16384}, {0x1001, 16384}}));
    EXPECT_EQ(scripted.holds.load(), 1);
    EXPECT_EQ(scripted.host->StopHost(), S_OK);
    ASSERT_EQ(sessions.sent.size(), 2u);
    for (const auto& bye : sessions.sent) {
        ASSERT_EQ(bye.size(), vncmp::kHostByeLength);
        EXPECT_EQ(vncmp::GetU16(bye.data()), vncmp::VNCMP_MSG_HOST_BYE);
        EXPECT_EQ(vncmp::GetShareId(bye.data() + vncmp::kShareIdOffset), kShare);
    }
    EXPECT_EQ(sessions.closed, std::vector<uint16_t>{7});
    EXPECT_EQ(scripted.holds.load(), 0);
    // A second stop has nothing left to end.
    EXPECT_EQ(scripted.host->StopHost(), S_OK);
    EXPECT_EQ(sessions.sent.size(), 2u);
}

TEST(HostSessionEvents, AnotherSessionsEventsAreIgnoredAndASecondLoginMakesNoSecondConnection)
{
    ScriptedHost scripted("kes-vnchost-events");
    ASSERT_TRUE(scripted.started);
    OneSessionManager& sessions = scripted.sessions;
    Bytes reply(vncmp::kHostLoginRepLength, 0);
    vncmp::PutU16(reply.data(), vncmp::VNCMP_MSG_HOST_LOGIN_REP);
    reply[2] = 1; // server version
    vncmp::PutShareId(reply.data() + vncmp::kReplyShareIdOffset, kShare);
    sessions.Deliver(7, SESSION_EVENT_CREATED);
    sessions.Deliver(8, SESSION_EVENT_CLOSED); // not the share's session
    sessions.Deliver(7, SESSION_EVENT_DATA, reply);
    sessions.Deliver(7, SESSION_EVENT_DATA, reply);
    // Events are handled in order: two logins reported means the stranger's close was seen.
    ASSERT_TRUE(scripted.events.WaitForCount(kEventLoggedIn, 2));
    EXPECT_EQ(scripted.host->StopHost(), S_OK);
    EXPECT_EQ(scripted.events.Events(), (std::vector<uint32_t>{kEventLoggedIn, kEventLoggedIn}));

    size_t logins = 0, versions = 0;
    const Bytes version = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};
    for (const auto& m : sessions.sent)
        logins += m.size() == vncmp::kHostLoginLength && vncmp::GetU16(m.data()) == vncmp::VNCMP_MSG_HOST_LOGIN;
    for (const Bytes& block : BlocksOf(sessions.sent))
        versions += block == version;
    EXPECT_EQ(logins, 1u);
    EXPECT_EQ(versions, 1u); // one RFB connection, one handshake
    EXPECT_EQ(sessions.closed, std::vector<uint16_t>{7});
}

TEST(HostSessionEvents, AFailedOrClosedSessionIsReportedAndForgotten)
{
    struct Case
    {
        uint32_t code;
        uint32_t event;
    };
    for (const Case& c : {Case{SESSION_EVENT_CREATE_FAILED, kEventLoginFailed}, Case{SESSION_EVENT_CLOSED, kEventShareEnded}}) {
        ScriptedHost scripted("kes-vnchost-closed");
        ASSERT_TRUE(scripted.started);
        scripted.sessions.Deliver(7, c.code);
        ASSERT_TRUE(scripted.events.WaitFor(c.event));
        // The session is forgotten: StopHost has no bye to send and nothing more to close.
        EXPECT_EQ(scripted.host->StopHost(), S_OK);
        EXPECT_EQ(scripted.events.Events(), std::vector<uint32_t>{c.event});
        EXPECT_TRUE(scripted.sessions.sent.empty());
        EXPECT_EQ(scripted.sessions.closed, std::vector<uint16_t>{7});
    }
}

TEST(HostClassRow, TheModuleListCreatesTheHost)
{
    FrameworkHome home;
    ASSERT_TRUE(home.Start("kes-vnchost-row"));
    IVncHostMP* host = nullptr;
    ASSERT_EQ(home.Factory()->CreateComponent(CLSID_VncHostMP, IID_IVncHostMP, nullptr, reinterpret_cast<void**>(&host)),
              S_OK);
    ASSERT_NE(host, nullptr);
    IImageGetter* images = nullptr;
    EXPECT_EQ(host->QueryInterface(IID_IImageGetter, reinterpret_cast<void**>(&images)), S_OK);
    if (images)
        images->Release();
    EXPECT_EQ(host->StartHost(nullptr, 1, 2, 3, "x", nullptr), E_POINTER);
    host->Release();
}

} // namespace
} // namespace vnchost
