// The desktop-share relay with the client's own framing at both ends, over real sessions of
// the session layer: a test host and test viewers speak RFB's handshake through it, blocks of
// 1 byte to 4 MiB cross it whole and in order, a late viewer is served from what the relay
// kept, a paused viewer loses whole blocks only, and each scripted fault meets the client's
// framing without harm to the blocks before it.
#include "testbed/share/ShareTestServer.h"

#include "../sessionmanager/FrameworkHome.h"
#include "CaptureLogMgr.h"
#include "ShareEnd.h"
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/vncmp/VNCClientMsgReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

using sharetest::Bytes;
using sharetest::ShareEnd;
using testbed::share::ShareBehaviour;
using testbed::share::ShareFault;
using testbed::share::ShareTestServer;

constexpr GUID kRelayShare = {0x5A5A0001, 0x0002, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr uint32_t kRelayCode = 0xC0DE;
constexpr uint32_t kHostUser = 501;
constexpr uint32_t kHostCapacity = 2048;
constexpr uint32_t kViewerCapacity = 4194304;
const Bytes kVersionLine = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'};

Bytes Be16Bytes(uint16_t v)
{
    return {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

// ServerInit of a width x height desktop named "test".
Bytes ServerInitOf(uint16_t width, uint16_t height)
{
    Bytes out = Be16Bytes(width);
    const Bytes h = Be16Bytes(height);
    out.insert(out.end(), h.begin(), h.end());
    const uint8_t pf[16] = {32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0};
    out.insert(out.end(), pf, pf + 16);
    out.insert(out.end(), {0, 0, 0, 4, 't', 'e', 's', 't'});
    return out;
}

// Host messages of exactly `length` bytes: Bells below 8, else ServerCutText with a pattern.
Bytes HostMessage(size_t length, uint8_t seed)
{
    if (length < 8)
        return Bytes(length, 2);
    Bytes out(length);
    out[0] = 3;
    const uint32_t text = static_cast<uint32_t>(length - 8);
    out[4] = static_cast<uint8_t>(text >> 24);
    out[5] = static_cast<uint8_t>(text >> 16);
    out[6] = static_cast<uint8_t>(text >> 8);
    out[7] = static_cast<uint8_t>(text);
    for (size_t i = 8; i < length; ++i)
        out[i] = static_cast<uint8_t>(seed + i * 13 + i / 4099);
    return out;
}

// An update announcing a new desktop size.
Bytes DesktopSizeUpdate(uint16_t width, uint16_t height)
{
    Bytes out = {0, 0, 0, 1, 0, 0, 0, 0};
    const Bytes w = Be16Bytes(width), h = Be16Bytes(height);
    out.insert(out.end(), w.begin(), w.end());
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0x21}); // -223
    return out;
}

// A relay with one registered share, on the clock of the test.
class ShareRelayFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.Start("kes-testbed-share"));
        ASSERT_TRUE(server.Start(home.Factory()));
        server.UseManualClock();
        server.RegisterShare(kRelayShare, kRelayCode);
    }
    void TearDown() override { server.Stop(); }

    std::string Link() const { return kcp ? server.KcpLink() : server.TcpLink(); }
    int32_t SessionType() const { return kcp ? 2 : 0; }

    std::unique_ptr<ShareEnd> LoggedInHost()
    {
        auto host = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kHostCapacity, SessionType());
        EXPECT_EQ(host->processor.SendHostLogin(kRelayShare, kHostUser, kRelayCode), S_OK);
        EXPECT_TRUE(host->Pump([&] { return !host->hostLogins.empty(); }));
        return host;
    }

    // The host's side of RFB's handshake, each step after the relay's answer.
    void HostHandshake(ShareEnd& host, uint16_t width, uint16_t height)
    {
        ASSERT_TRUE(host.WriteAll(kVersionLine));
        ASSERT_TRUE(host.Pump([&] { return host.Stream() == kVersionLine; }));
        ASSERT_TRUE(host.WriteAll({1, 1}));
        ASSERT_TRUE(host.Pump([&] { return host.Stream().size() == kVersionLine.size() + 1; }));
        EXPECT_EQ(host.Stream().back(), 1); // security None
        ASSERT_TRUE(host.WriteAll({0, 0, 0, 0}));
        ASSERT_TRUE(host.Pump([&] { return host.Stream().size() == kVersionLine.size() + 2; }));
        EXPECT_EQ(host.Stream().back(), 1); // a shared ClientInit
        ASSERT_TRUE(host.WriteAll(ServerInitOf(width, height)));
        ASSERT_TRUE(server.WaitFor([&] { return server.HostReady(kRelayShare, kHostUser); }));
    }

    std::unique_ptr<ShareEnd> Viewer(uint32_t user)
    {
        auto viewer = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kViewerCapacity, SessionType());
        EXPECT_EQ(viewer->processor.SendViewLogin(kRelayShare, user, kHostUser, kRelayCode), S_OK);
        EXPECT_TRUE(viewer->Pump([&] { return !viewer->viewLogins.empty(); }));
        return viewer;
    }

    // The viewer's side of the handshake; the ServerInit it was served (with what followed).
    Bytes ViewerHandshake(ShareEnd& viewer)
    {
        EXPECT_TRUE(viewer.Pump([&] { return viewer.Stream().size() >= kVersionLine.size(); }));
        EXPECT_TRUE(viewer.WriteAll(kVersionLine));
        EXPECT_TRUE(viewer.Pump([&] { return viewer.Stream().size() >= kVersionLine.size() + 2; }));
        Bytes offered = kVersionLine;
        offered.insert(offered.end(), {1, 1}); // one security type: None
        EXPECT_EQ(viewer.Stream(), offered);
        EXPECT_TRUE(viewer.WriteAll({1}));
        EXPECT_TRUE(viewer.Pump([&] { return viewer.Stream().size() >= kVersionLine.size() + 6; }));
        const size_t before = viewer.blocks.size();
        EXPECT_TRUE(viewer.WriteAll({0})); // ClientInit
        EXPECT_TRUE(viewer.Pump([&] { return viewer.blocks.size() > before; }));
        return viewer.Stream(before);
    }

    // Waits until the relay took one more block from the host.
    void AwaitRelayed(uint64_t before)
    {
        ASSERT_TRUE(server.WaitFor([&] { return server.HostBlocksRelayed(kRelayShare, kHostUser) > before; }));
    }

    FrameworkHome home;
    ShareTestServer server;
    bool kcp = false;
};

class ShareRelay : public ShareRelayFixture, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        kcp = GetParam();
        ShareRelayFixture::SetUp();
    }
};

} // namespace

TEST_P(ShareRelay, BlocksCrossWholeAndInOrderToEveryViewer)
{
    ShareBehaviour behaviour;
    behaviour.serverVersion = 3;
    behaviour.avgDelay = 40;
    behaviour.flowCmd = 2;
    server.SetBehaviour(behaviour);
    auto host = LoggedInHost();
    ASSERT_EQ(host->hostLogins.size(), 1u);
    EXPECT_EQ(host->hostLogins[0], std::make_pair(uint16_t{0}, uint8_t{3}));
    HostHandshake(*host, 640, 480);

    auto early = Viewer(601);
    ASSERT_EQ(early->viewLogins, std::vector<uint16_t>{0});
    EXPECT_EQ(ViewerHandshake(*early), ServerInitOf(640, 480));
    ASSERT_TRUE(host->Pump([&] { return !host->feedbacks.empty(); }));
    EXPECT_EQ(host->feedbacks.back().total, 1);
    EXPECT_EQ(host->feedbacks.back().delay, 40);
    EXPECT_EQ(host->feedbacks.back().flowCmd, 2);

    std::vector<Bytes> sent;
    for (size_t length : {size_t{1}, size_t{1000}, size_t{64512}, size_t{64513}}) {
        sent.push_back(HostMessage(length, static_cast<uint8_t>(sent.size())));
        ASSERT_TRUE(host->WriteAll(sent.back()));
    }
    sent.push_back(DesktopSizeUpdate(800, 600));
    ASSERT_TRUE(host->WriteAll(sent.back()));
    const size_t earlyBefore = early->blocks.size();
    ASSERT_TRUE(early->Pump([&] { return early->blocks.size() == earlyBefore + sent.size(); }));

    // A late viewer is served the ServerInit with the size the host announced since.
    auto late = Viewer(602);
    EXPECT_EQ(ViewerHandshake(*late), ServerInitOf(800, 600));
    ASSERT_TRUE(host->Pump([&] { return host->feedbacks.back().total == 2; }));

    const size_t firstForBoth = sent.size();
    // A 4 MiB block fills a reliable-UDP session's send queue: its refusal makes the framing
    // queue the rest and wait for the send-ready.
    for (size_t length : {size_t{1} << 20, size_t{kViewerCapacity}, size_t{2}}) {
        sent.push_back(HostMessage(length, static_cast<uint8_t>(sent.size())));
        ASSERT_TRUE(host->WriteAll(sent.back()));
    }
    const size_t lateBefore = late->blocks.size();
    ASSERT_TRUE(early->Pump([&] { return early->blocks.size() == earlyBefore + sent.size(); }))
        << early->blocks.size() - earlyBefore << " of " << sent.size() << ", dropped " << server.DroppedBlocks(601)
        << ", malformed " << server.Malformed();
    ASSERT_TRUE(late->Pump([&] { return late->blocks.size() == lateBefore + sent.size() - firstForBoth; }));
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), early->blocks.begin() + static_cast<std::ptrdiff_t>(earlyBefore)));
    EXPECT_TRUE(std::equal(sent.begin() + static_cast<std::ptrdiff_t>(firstForBoth), sent.end(),
                           late->blocks.begin() + static_cast<std::ptrdiff_t>(lateBefore)));

    // Viewer messages reach the host; the clock's second brings a feedback.
    const Bytes request = {3, 1, 0, 0, 0, 0, 0x03, 0x20, 0x02, 0x58};
    const size_t hostBefore = host->blocks.size();
    ASSERT_TRUE(late->WriteAll(request));
    ASSERT_TRUE(host->Pump([&] { return host->blocks.size() > hostBefore; }));
    EXPECT_EQ(host->blocks.back(), request);
    const size_t feedbacks = host->feedbacks.size();
    server.Tick(1000000);
    ASSERT_TRUE(host->Pump([&] { return host->feedbacks.size() > feedbacks; }));

    // The host's bye reaches both viewers.
    EXPECT_EQ(host->processor.SendHostBye(kRelayShare, kHostUser), S_OK);
    ASSERT_TRUE(early->Pump([&] { return early->viewByes == 1; }));
    ASSERT_TRUE(late->Pump([&] { return late->viewByes == 1; }));
}

TEST_P(ShareRelay, ViewerRequestsCanBeDroppedAndTheServerSaysByeToTheHost)
{
    ShareBehaviour behaviour;
    behaviour.dropUpdateRequests = true;
    server.SetBehaviour(behaviour);
    auto host = LoggedInHost();
    HostHandshake(*host, 320, 200);
    auto viewer = Viewer(610);
    ViewerHandshake(*viewer);
    const size_t hostBefore = host->blocks.size();
    ASSERT_TRUE(viewer->WriteAll({3, 0, 0, 0, 0, 0, 0, 10, 0, 10}));
    const Bytes key = {4, 1, 0, 0, 0, 0, 0, 0x41};
    ASSERT_TRUE(viewer->WriteAll(key));
    ASSERT_TRUE(host->Pump([&] { return host->blocks.size() > hostBefore; }));
    EXPECT_EQ(host->blocks.size(), hostBefore + 1);
    EXPECT_EQ(host->blocks.back(), key);

    ASSERT_TRUE(server.SendHostBye(kRelayShare, kHostUser));
    ASSERT_TRUE(host->Pump([&] { return host->hostByes == 1; }));
}

TEST_P(ShareRelay, LoginsAreCheckedAgainstTheShareAndItsCode)
{
    auto host = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kHostCapacity, SessionType());
    host->processor.SendHostLogin(kRelayShare, kHostUser, kRelayCode + 1);
    ASSERT_TRUE(host->Pump([&] { return !host->hostLogins.empty(); }));
    EXPECT_NE(host->hostLogins[0].first, 0);
    // A viewer with a wrong code is refused too.
    auto viewer = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kViewerCapacity, SessionType());
    viewer->processor.SendViewLogin(kRelayShare, 620, kHostUser, kRelayCode + 1);
    ASSERT_TRUE(viewer->Pump([&] { return !viewer->viewLogins.empty(); }));
    EXPECT_NE(viewer->viewLogins[0], 0);
}

// The sharer's client announces its share as it starts its host, and viewers start on that
// announcement: a viewer's login may reach the relay before the host's.
TEST_P(ShareRelay, AViewerThatComesBeforeItsHostIsServedOnceTheHostIsThere)
{
    auto viewer = Viewer(630);
    ASSERT_EQ(viewer->viewLogins, std::vector<uint16_t>{0});
    auto host = LoggedInHost();
    ASSERT_EQ(host->hostLogins.size(), 1u);
    EXPECT_EQ(host->hostLogins[0].first, 0);
    ASSERT_TRUE(host->Pump([&] { return !host->feedbacks.empty(); }));
    EXPECT_EQ(host->feedbacks.back().total, 1);
    // Nothing reaches the viewer before the host's ServerInit.
    EXPECT_TRUE(viewer->blocks.empty());
    HostHandshake(*host, 320, 240);
    EXPECT_EQ(ViewerHandshake(*viewer), ServerInitOf(320, 240));

    const Bytes update = HostMessage(1000, 7);
    const size_t before = viewer->blocks.size();
    ASSERT_TRUE(host->WriteAll(update));
    ASSERT_TRUE(viewer->Pump([&] { return viewer->blocks.size() > before; }));
    EXPECT_EQ(viewer->blocks.back(), update);
}

INSTANTIATE_TEST_SUITE_P(OverTcpAndKcp, ShareRelay, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Kcp" : "Tcp"; });

// Pausing works on the relay's own TCP relay in front of its session layer.
using ShareRelayTcp = ShareRelayFixture;

TEST_F(ShareRelayTcp, APausedViewerLosesWholeBlocksAndCountsAsWeak)
{
    ShareBehaviour behaviour;
    behaviour.viewerQueueBytes = 1u << 20;
    server.SetBehaviour(behaviour);
    auto host = LoggedInHost();
    HostHandshake(*host, 640, 480);
    auto steady = Viewer(630);
    ViewerHandshake(*steady);
    auto paused = Viewer(631);
    ViewerHandshake(*paused);
    const size_t steadyBefore = steady->blocks.size();
    const size_t pausedBefore = paused->blocks.size();

    server.PauseViewer(631, true);
    std::vector<Bytes> sent;
    while (server.DroppedBlocks(631) == 0 && sent.size() < 200) {
        sent.push_back(HostMessage(256 * 1024, static_cast<uint8_t>(sent.size())));
        ASSERT_TRUE(host->WriteAll(sent.back()));
        ASSERT_TRUE(steady->Pump([&] { return steady->blocks.size() == steadyBefore + sent.size(); }));
    }
    ASSERT_GT(server.DroppedBlocks(631), 0u);
    EXPECT_EQ(server.WeakViewers(kRelayShare, kHostUser), 1);
    ASSERT_TRUE(host->Pump([&] { return !host->feedbacks.empty() && host->feedbacks.back().weak == 1; }));

    server.PauseViewer(631, false);
    const size_t lost = server.DroppedBlocks(631);
    ASSERT_TRUE(paused->Pump([&] { return paused->blocks.size() == pausedBefore + sent.size() - lost; }));
    // What arrived is whole and in order: a run of the blocks sent with some left out.
    size_t next = 0;
    for (size_t i = pausedBefore; i < paused->blocks.size(); ++i) {
        while (next < sent.size() && sent[next] != paused->blocks[i])
            ++next;
        ASSERT_LT(next, sent.size()) << "block " << i << " was not sent as it arrived";
        ++next;
    }
    EXPECT_TRUE(server.WaitFor([&] { return server.WeakViewers(kRelayShare, kHostUser) == 0; }));
}

// A fault toward the viewers, and what the viewer's framing makes of it: the block before it
// arrives whole, the faulty block never does, the next whole block does.
struct RelayFaultCase
{
    const char* name;
    ShareFault fault;
    const char* logged; // by the viewer's framing
};

class ShareRelayFaults : public ShareRelayFixture, public ::testing::WithParamInterface<RelayFaultCase>
{
};

TEST_P(ShareRelayFaults, CostTheFaultyBlockOnly)
{
    // The handshake and the first block pass unharmed; then the fault is switched on.
    auto host = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kHostCapacity, SessionType());
    host->processor.SendHostLogin(kRelayShare, kHostUser, kRelayCode);
    ASSERT_TRUE(host->Pump([&] { return !host->hostLogins.empty(); }));
    ASSERT_TRUE(host->WriteAll(kVersionLine));
    ASSERT_TRUE(host->WriteAll({1, 1}));
    ASSERT_TRUE(host->WriteAll({0, 0, 0, 0}));
    ASSERT_TRUE(host->WriteAll(ServerInitOf(640, 480)));
    ASSERT_TRUE(server.WaitFor([&] { return server.HostReady(kRelayShare, kHostUser); }));
    auto viewer = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kViewerCapacity, SessionType());
    viewer->processor.SendViewLogin(kRelayShare, 640, kHostUser, kRelayCode);
    ASSERT_TRUE(viewer->Pump([&] { return !viewer->viewLogins.empty(); }));
    ViewerHandshake(*viewer);
    const size_t before = viewer->blocks.size();
    const Bytes first = HostMessage(100000, 1);
    ASSERT_TRUE(host->WriteAll(first));
    ASSERT_TRUE(viewer->Pump([&] { return viewer->blocks.size() == before + 1; }));

    // Installed once both ends made their session managers, which attach the framework's log.
    frametest::CaptureLogMgr log;
    ShareBehaviour behaviour;
    behaviour.fault = GetParam().fault;
    server.SetBehaviour(behaviour);
    const uint64_t relayed = server.HostBlocksRelayed(kRelayShare, kHostUser);
    ASSERT_TRUE(host->WriteAll(HostMessage(200000, 2)));
    AwaitRelayed(relayed);
    server.SetBehaviour(ShareBehaviour{});
    const Bytes last = HostMessage(10, 3);
    ASSERT_TRUE(host->WriteAll(last));
    ASSERT_TRUE(viewer->Pump([&] { return viewer->blocks.size() == before + 2; }));
    EXPECT_EQ(viewer->blocks[before], first);
    EXPECT_EQ(viewer->blocks[before + 1], last);
    EXPECT_GE(log.Count(GetParam().logged), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    TowardViewers, ShareRelayFaults,
    ::testing::Values(RelayFaultCase{"MissingPiece", ShareFault::MissingPiece, "Invalid vnc frame data"},
                      RelayFaultCase{"ReorderedPieces", ShareFault::ReorderedPieces, "Invalid vnc begin data"},
                      RelayFaultCase{"OversizedPieces", ShareFault::OversizedPieces, "Invalid vnc begin data"}),
    [](const ::testing::TestParamInfo<RelayFaultCase>& info) { return std::string(info.param.name); });

// What a viewer's client makes of the relay's refusals and broken answers.
TEST_F(ShareRelayTcp, RefusedLoginsCarryTheResultTheRelayGives)
{
    ShareBehaviour behaviour;
    behaviour.fault = ShareFault::RefuseLogins;
    behaviour.refuseResult = 7;
    server.SetBehaviour(behaviour);
    auto host = LoggedInHost();
    ASSERT_EQ(host->hostLogins.size(), 1u);
    EXPECT_EQ(host->hostLogins[0].first, 7);
}

TEST_F(ShareRelayTcp, ALoginReplyOfTheWrongLengthIsIgnored)
{
    auto host = LoggedInHost();
    HostHandshake(*host, 640, 480);
    ShareBehaviour behaviour;
    behaviour.fault = ShareFault::WrongLengthReplies;
    server.SetBehaviour(behaviour);
    auto viewer = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kViewerCapacity, SessionType());
    viewer->processor.SendViewLogin(kRelayShare, 650, kHostUser, kRelayCode);
    // The relay took the login and began the handshake: the greeting is the barrier.
    ASSERT_TRUE(viewer->Pump([&] { return !viewer->blocks.empty(); }));
    EXPECT_TRUE(viewer->viewLogins.empty());
    EXPECT_EQ(viewer->blocks[0], kVersionLine);
}

// A silent relay answers no login: the client is told nothing, logs nothing of its framing and
// keeps its session; once the relay speaks again, the next login on the same session is the
// only one answered.
TEST_F(ShareRelayTcp, ASilentRelayLeavesBothLoginsUnansweredAndTheClientsWaiting)
{
    auto host = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kHostCapacity, SessionType());
    auto viewer = std::make_unique<ShareEnd>(home.Factory(), Link(), server.AppID(), kViewerCapacity, SessionType());
    frametest::CaptureLogMgr log;
    ShareBehaviour silent;
    silent.fault = ShareFault::Silent;
    server.SetBehaviour(silent);
    auto loginsSeen = [&](uint16_t type) {
        const std::vector<testbed::share::ShareRecord> records = server.Records();
        return std::count_if(records.begin(), records.end(),
                             [&](const testbed::share::ShareRecord& r) { return r.type == type; });
    };
    ASSERT_EQ(host->processor.SendHostLogin(kRelayShare, kHostUser, kRelayCode), S_OK);
    ASSERT_EQ(viewer->processor.SendViewLogin(kRelayShare, 660, kHostUser, kRelayCode), S_OK);
    ASSERT_TRUE(server.WaitFor([&] {
        return loginsSeen(testbed::share::kHostLogin) == 1 && loginsSeen(testbed::share::kViewLogin) == 1;
    }));

    // The relay took both logins; a reply to either would come before the answers below.
    server.SetBehaviour(ShareBehaviour{});
    ASSERT_EQ(host->processor.SendHostLogin(kRelayShare, kHostUser, kRelayCode), S_OK);
    ASSERT_TRUE(host->Pump([&] { return !host->hostLogins.empty(); }));
    HostHandshake(*host, 640, 480);
    ASSERT_EQ(viewer->processor.SendViewLogin(kRelayShare, 660, kHostUser, kRelayCode), S_OK);
    ASSERT_TRUE(viewer->Pump([&] { return !viewer->viewLogins.empty(); }));

    EXPECT_EQ(host->hostLogins.size(), 1u);
    EXPECT_EQ(host->hostLogins[0].first, 0);
    EXPECT_EQ(viewer->viewLogins, std::vector<uint16_t>{0});
    EXPECT_FALSE(host->closed);
    EXPECT_FALSE(viewer->closed);
    EXPECT_EQ(log.Count("Invalid vnc"), 0u);
    EXPECT_EQ(log.Count("Lost frame"), 0u);
    // The viewer that was kept waiting is served like any other.
    EXPECT_EQ(ViewerHandshake(*viewer), ServerInitOf(640, 480));
}

TEST_F(ShareRelayTcp, ACutHandshakeEndsTheViewersSession)
{
    auto host = LoggedInHost();
    HostHandshake(*host, 640, 480);
    ShareBehaviour behaviour;
    behaviour.fault = ShareFault::CutHandshake;
    server.SetBehaviour(behaviour);
    auto viewer = Viewer(651);
    ASSERT_TRUE(viewer->Pump([&] { return viewer->closed; }));
    EXPECT_EQ(viewer->Stream(), kVersionLine);
}

namespace {

class NoDrawHandler : public rfb::CMsgHandler, public vncview::CMsgHandlerEx
{
public:
    NoDrawHandler()
    {
        cp.width = 640;
        cp.height = 480;
    }
    void serverPixelFormatChanged(const rfb::PixelFormat&) override {}
};

// The viewer's reader over one block: the text it ends with, "" when it read the block whole.
std::string ReadAsViewer(const Bytes& block)
{
    rdr::MemInStream in(block.data(), block.size());
    NoDrawHandler handler;
    vncview::CVNCClientMsgReader reader(&handler, &handler, &in);
    try {
        while (in.avail() > 0)
            reader.readMsg();
    } catch (const rdr::Exception& e) {
        return e.str();
    }
    return "";
}

} // namespace

TEST_F(ShareRelayTcp, MalformedRfbReachesTheViewerWholeAndItsReaderRefusesIt)
{
    auto host = LoggedInHost();
    HostHandshake(*host, 640, 480);
    auto viewer = Viewer(652);
    ViewerHandshake(*viewer);
    const size_t before = viewer->blocks.size();
    const Bytes good = {2};
    ASSERT_TRUE(host->WriteAll(good));
    ASSERT_TRUE(viewer->Pump([&] { return viewer->blocks.size() == before + 1; }));
    // An update whose rectangle runs past the frame buffer, then an unknown message type.
    const Bytes tooBig = {0, 0, 0, 1, 0x02, 0x80, 0, 0, 0, 10, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes unknown = {99, 1, 2, 3};
    ASSERT_TRUE(server.SendToViewers(kRelayShare, kHostUser, tooBig));
    ASSERT_TRUE(server.SendToViewers(kRelayShare, kHostUser, unknown));
    ASSERT_TRUE(viewer->Pump([&] { return viewer->blocks.size() == before + 3; }));
    EXPECT_EQ(ReadAsViewer(viewer->blocks[before]), "");
    EXPECT_EQ(viewer->blocks[before + 1], tooBig);
    EXPECT_EQ(ReadAsViewer(viewer->blocks[before + 1]), "Rect too big");
    EXPECT_EQ(ReadAsViewer(viewer->blocks[before + 2]), "unknown message type");
}
