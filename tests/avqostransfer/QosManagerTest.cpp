// The QoS manager: nested initialisation, the module NACK setting and its configuration key,
// client lists, the step thread that drives receive clients when their work is due, and the
// busiest video sender.
#include "ClockShift.h"
#include "PollUntil.h"
#include "QosClientTestUtil.h"
#include "QosLogCapture.h"
#include "QosTestFramework.h"

#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/AVQosManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace avqos_transfer {
namespace {

// Every test leaves the process-wide manager as it found it: not initialised, and stopped
// before the framework that lent it its logger goes.
void StopManager()
{
    while (GetQosManagerView().initCount > 0)
        UninitQosManager();
}

class ManagerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        StopManager();
        SetQosManagerClockForTesting(nullptr);
    }
};

// The framework registers its exit handler when it starts, before any component uses the
// manager, and that handler takes the manager down with the last Uninit at the process's end.
TEST(ManagerExitTest, AnExitHandlerRegisteredBeforeTheFirstUseTakesTheManagerDownAtTheEnd)
{
    // A fresh process of its own, where nothing used the manager before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit([] { UninitQosManager(); });
            avqostest::QosTestFramework framework;
            InitQosManager(&framework, 0);
            CreateQosClientR(kMediaVideo, "a", "b");
            CreateQosClientS(kMediaAudio, "a", "b");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(ManagerTest, NestedPairsCountAndTheLastUninitStopsEverything)
{
    avqostest::QosTestFramework framework;
    EXPECT_EQ(InitQosManager(&framework, 1), 1);
    EXPECT_EQ(InitQosManager(&framework, 1), 1);
    IAVQosClientS* s = CreateQosClientS(kMediaAudio, "a", "b");
    IAVQosClientR* r = CreateQosClientR(kMediaVideo, "a", "b");
    ASSERT_NE(s, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(CreateQosClientS(3, "a", "b"), nullptr);
    EXPECT_EQ(CreateQosClientR(0, "a", "b"), nullptr);

    UninitQosManager();
    QosManagerView view = GetQosManagerView();
    EXPECT_TRUE(view.initialised);
    EXPECT_EQ(view.initCount, 1u);
    EXPECT_EQ(view.sendClients, 1u);
    EXPECT_EQ(view.recvClients, 1u);

    // The last pair deletes the clients still registered (the leak checker watches).
    UninitQosManager();
    view = GetQosManagerView();
    EXPECT_FALSE(view.initialised);
    EXPECT_EQ(view.sendClients, 0u);
    EXPECT_EQ(view.recvClients, 0u);
    UninitQosManager(); // one too many is harmless
    EXPECT_EQ(GetQosManagerView().initCount, 0u);
    // The parameter file was written at the end.
    EXPECT_NE(framework.ReadLogs().find("CParamConfig::SaveParam"), std::string::npos);
}

TEST_F(ManagerTest, DestroyIgnoresNullAndClientsItDoesNotHold)
{
    avqostest::QosTestFramework framework;
    InitQosManager(&framework, 1);
    DestroyQosClientS(nullptr);
    DestroyQosClientR(nullptr);
    IAVQosClientS* s = CreateQosClientS(kMediaVideo, "a", "b");
    DestroyQosClientS(s);
    DestroyQosClientS(s); // already gone: no second delete
    EXPECT_EQ(GetQosManagerView().sendClients, 0u);
    StopManager();
}

// flag ≠ 0 switches NACK on; flag 0 switches it off and lets "avcore.trans.qos.nack" decide, on
// a nested initialisation too.
TEST_F(ManagerTest, NackSettingFollowsTheFlagAndTheConfigurationKey)
{
    struct Case
    {
        const char* key; // null: not set
        int flag;
        bool nack;
    };
    for (const Case c : {Case{nullptr, 0, false}, Case{nullptr, 1, true}, Case{"TRUE", 0, true},
                         Case{"false", 0, false}, Case{"FALSE", 1, true}, Case{"maybe", 0, false}})
    {
        SCOPED_TRACE(std::string(c.key ? c.key : "-") + " " + std::to_string(c.flag));
        avqostest::QosTestFramework framework(false, true);
        if (c.key)
            framework.config.Set(kQosNackConfigKey, c.key);
        InitQosManager(&framework, c.flag);
        EXPECT_EQ(GetQosManagerView().nack, c.nack);
        UninitQosManager();
    }

    avqostest::QosLogCapture log;
    avqostest::QosTestFramework framework(false, true);
    framework.config.Set(kQosNackConfigKey, "TRUE");
    InitQosManager(&framework, 0);
    // A second component keeps the switch that the configuration holds.
    InitQosManager(&framework, 0);
    EXPECT_TRUE(GetQosManagerView().nack);
    DestroyQosClientS(CreateQosClientS(kMediaAudio, "a", "b"));
    DestroyQosClientR(CreateQosClientR(kMediaAudio, "a", "b"));
    EXPECT_EQ(log.Count("CAVQosClientS::SetNackParam NACK enable[1]"), 2u); // construction, then the module setting
    EXPECT_EQ(log.Count("CAVQosClientR::SetNackParam NACK enable[1]"), 2u);
    // Without the key a nested flag 0 turns it off, as the first one would.
    framework.config.Remove(kQosNackConfigKey);
    InitQosManager(&framework, 0);
    EXPECT_FALSE(GetQosManagerView().nack);
    StopManager();
}

TEST_F(ManagerTest, MissingConfigurationCentreIsLoggedAndLeavesTheFlag)
{
    avqostest::QosLogCapture log;
    avqostest::QosTestFramework framework(false, false);
    InitQosManager(&framework, 0);
    EXPECT_FALSE(GetQosManagerView().nack);
    EXPECT_EQ(log.Count("ERR:CAVQosManager QueryInterface ConfigCenter Component failed."), 1u);
    UninitQosManager();
    InitQosManager(nullptr, 1); // no framework at all: no logger, no key, still running
    EXPECT_TRUE(GetQosManagerView().initialised);
    StopManager();
}

// The step thread runs each receive client's periodic work: its first probe goes out.
TEST_F(ManagerTest, TheStepThreadDrivesReceiveClients)
{
    avqostest::QosTestFramework framework;
    InitQosManager(&framework, 1);
    avqostest::RecordingTransport transport;
    avqostest::FrameSink sink;
    IAVQosClientR* r = CreateQosClientR(kMediaAudio, "a", "b");
    r->SetCallback(&transport, &sink);
    bool probed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!probed && std::chrono::steady_clock::now() < deadline)
    {
        for (const auto& d : transport.Take())
            probed = probed || (d.bytes.size() == 8 && d.bytes[0] == 0x33 && d.bytes[3] == 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(probed);
    EXPECT_GT(GetQosManagerView().steps, 0u);
    // Destroying waits for a periodic pass in progress; none runs on a deleted client after.
    DestroyQosClientR(r);
    transport.Take();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(transport.Take().empty());
    StopManager();
}

bool IsProbe(const avqostest::Datagram& d)
{
    return d.bytes.size() == 8 && d.bytes[0] == 0x33 && d.bytes[3] == 2;
}

bool IsNack(const avqostest::Datagram& d)
{
    return !d.bytes.empty() && d.bytes[0] == 0x23;
}

// The step thread sleeps until a receive client's work is due. Without data that is its probe,
// once a second: moves of the clock short of it, each of which wakes the thread to look, run no
// step. A datagram that leaves a retransmission request out brings the next step forward, so
// the request is repeated before the next probe, not with it.
TEST_F(ManagerTest, StepsRunOnlyWhenAReceiveClientsWorkIsDue)
{
    kes_test::ClockShift clock; // outlives the manager's thread, which reads the clock
    avqostest::QosTestFramework framework;
    InitQosManager(&framework, 1);
    avqostest::RecordingTransport out;
    avqostest::FrameSink sink;
    IAVQosClientR* receiver = CreateQosClientR(kMediaAudio, "ch", "sess");
    receiver->SetCallback(&out, &sink);
    std::vector<avqostest::Datagram> seen;
    const auto heard = [&](const std::function<bool(const avqostest::Datagram&)>& wanted, size_t count) {
        return kes_test::PollUntil(
            [&] {
                for (auto& d : out.Take())
                    seen.push_back(std::move(d));
                return static_cast<size_t>(std::count_if(seen.begin(), seen.end(), wanted)) >= count;
            },
            std::chrono::seconds(20), std::chrono::milliseconds(2));
    };
    // A probe a second: the clock moves past the next one. A step that ran before the move (the
    // thread's own wake-up can come first on a loaded machine) sent a probe then, and the move
    // made the next one due at once: the count starts once the thread has been idle a while.
    clock.Advance(1000);
    ASSERT_TRUE(heard(IsProbe, 1));
    uint32_t steps = GetQosManagerView().steps;
    ASSERT_TRUE(kes_test::PollUntil(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            const uint32_t now = GetQosManagerView().steps;
            const bool idle = now == steps;
            steps = now;
            return idle;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(1)));
    out.Take();
    seen.clear();

    // Short real pauses and short moves: the next probe is a second away, real time and moves
    // together, and a probe due here or before the requests below fails this test. A move of
    // any size wakes the thread to look.
    for (int i = 0; i < 3; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        clock.Advance(10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(GetQosManagerView().steps, steps) << "steps ran with nothing due";

    // Sixteen frames, two units of one group lost: FEC cannot rebuild them, so they are asked
    // for at once and again while no answer comes.
    avqostest::RecordingTransport senderOut;
    avqostest::RecordingState senderState;
    IAVQosClientS* sender = CreateQosClientS(kMediaAudio, "ch", "sess");
    sender->SetCallback(&senderOut, &senderState);
    sender->SetFEC(false, 4, 1);
    for (uint8_t i = 0; i < 16; ++i)
    {
        const avqostest::Bytes frame(160, static_cast<uint8_t>(i + 1));
        sender->WriteAudioSample(frame.data(), 160, 20);
    }
    const std::set<uint16_t> lost{9, 10};
    for (const auto& d : senderOut.Take())
        if (d.data && !lost.count(GetLE16(&d.bytes[2])))
            receiver->OnRecvData(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
    ASSERT_TRUE(heard([](const avqostest::Datagram& d) { return IsNack(d) || IsProbe(d); }, 2));
    std::vector<std::string> kinds;
    for (const auto& d : seen)
        if (IsNack(d) || IsProbe(d))
            kinds.push_back(IsNack(d) ? "request" : "probe");
    kinds.resize(2);
    EXPECT_EQ(kinds, (std::vector<std::string>{"request", "request"}))
        << "the request is repeated before the next probe, not with it";
    DestroyQosClientS(sender);
    DestroyQosClientR(receiver);
    StopManager();
}

TEST_F(ManagerTest, TheBusiestVideoSenderIsAskedToGiveWay)
{
    avqostest::QosTestFramework framework;
    ManualQosClock clock(1000);
    SetQosManagerClockForTesting(&clock);
    InitQosManager(&framework, 1);
    avqostest::RecordingTransport transport;
    avqostest::RecordingState states[3];
    const uint8_t types[3] = {kMediaAudio, kMediaVideo, kMediaVideo};
    const uint32_t bytes[3] = {800, 2000, 8000};
    IAVQosClientS* clients[3];
    ReduceTopVideoSender(); // nobody yet
    for (int i = 0; i < 3; ++i)
    {
        clients[i] = CreateQosClientS(types[i], "a", "b");
        clients[i]->SetCallback(&transport, &states[i]);
    }
    ReduceTopVideoSender(); // nobody has sent: no rate above 0
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(states[i].reduces.empty());

    for (int i = 0; i < 3; ++i)
    {
        const avqostest::Bytes frame(bytes[i] / 4, 1);
        for (int f = 0; f < 4; ++f)
        {
            if (types[i] == kMediaAudio)
                clients[i]->WriteAudioSample(frame.data(), static_cast<uint32_t>(frame.size()), 20);
            else
                clients[i]->WriteVideoSample(frame.data(), static_cast<uint32_t>(frame.size()), f == 0);
        }
    }
    clock.Advance(1000);
    const auto report = avqostest::Report(0, 0, 0, 10, 0, 0);
    for (IAVQosClientS* c : clients)
        c->OnRecvMsg(report.data(), static_cast<uint32_t>(report.size()), "x", "y");
    EXPECT_EQ(clients[1]->GetSendBitrate(), 2000u); // (7 × 0 + 16000) / 8
    EXPECT_EQ(clients[2]->GetSendBitrate(), 8000u);
    ReduceTopVideoSender();
    EXPECT_TRUE(states[0].reduces.empty());
    EXPECT_TRUE(states[1].reduces.empty());
    EXPECT_EQ(states[2].reduces.size(), 1u);
    for (IAVQosClientS* c : clients)
        DestroyQosClientS(c);
    StopManager();
}

} // namespace
} // namespace avqos_transfer
