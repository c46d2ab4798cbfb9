// Raw applications against a scripted network: ids, pattern matching, queue limits and
// back-pressure, and what unregistering leaves behind.
#include "FakeNetwork.h"

#include "sessionmanager/rawappmanager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <set>
#include <string>
#include <vector>

namespace {

class ClosingNetwork : public FakeNetwork
{
public:
    uint32_t CloseTcpSock(uint32_t id) override
    {
        std::lock_guard<std::mutex> guard(m_closeMutex);
        closed.insert(id);
        return 0;
    }
    uint32_t SetSockNotify(uint32_t id, const WBASE_NOTIFY* notify) override
    {
        std::lock_guard<std::mutex> guard(m_closeMutex);
        if (notify)
            notifies[id] = *notify;
        return 0;
    }
    // The socket's notification as the network's worker makes it.
    bool Announce(uint32_t id, uint32_t code)
    {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> guard(m_closeMutex);
            notify = notifies.at(id);
        }
        return WNET_Notify(id, code, &notify);
    }
    std::set<uint32_t> closed;
    std::map<uint32_t, WBASE_NOTIFY> notifies;

private:
    std::mutex m_closeMutex;
};

RAW_APP_INFO Info(const std::string& pattern, bool exact, bool tcp, bool udp)
{
    RAW_APP_INFO info{};
    std::memcpy(info.pattern, pattern.data(), std::min<size_t>(pattern.size(), sizeof(info.pattern)));
    info.dwPatternLen = static_cast<uint32_t>(pattern.size());
    info.bExactCompare = exact ? 1 : 0;
    info.bTcp = tcp ? 1 : 0;
    info.bUdp = udp ? 1 : 0;
    return info;
}

class RawApps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        m_notify.pfnNotify = [](uint32_t, void*, uint64_t, uint32_t, void* user) {
            ++*static_cast<int*>(user);
            return true;
        };
        m_notify.pUserData = &m_notified;
        ASSERT_TRUE(m_apps.Init(&m_network, &m_pool));
    }
    WNET_EVENT& Event(uint32_t code, uint32_t sock, const std::string& data, uint64_t user = 0)
    {
        m_data.push_back(std::make_unique<std::string>(data));
        m_events.push_back(std::make_unique<WNET_EVENT>());
        WNET_EVENT& e = *m_events.back();
        e.nEventType = code;
        e.nSockID = sock;
        e.pData = m_data.back()->data();
        e.nDataLen = static_cast<uint32_t>(data.size());
        e.pUserData = reinterpret_cast<void*>(static_cast<uintptr_t>(user));
        return e;
    }

    // The events outlive the manager, which frees what it still holds at its end.
    std::vector<std::unique_ptr<std::string>> m_data;
    std::vector<std::unique_ptr<WNET_EVENT>> m_events;
    ClosingNetwork m_network;
    WBASELIB::WElementAllocator<WBASE_MSG> m_pool{100};
    WBASE_NOTIFY m_notify{};
    int m_notified = 0;
    CRawAppManager m_apps;
};

TEST_F(RawApps, IdsStartAboveSessionIdsAndAreNeverReused)
{
    RAW_APP_INFO info = Info("abc", true, false, true);
    EXPECT_EQ(m_apps.Register(&info, &m_notify), 0x10000u);
    EXPECT_EQ(m_apps.Register(&info, &m_notify), 0x10001u);
    EXPECT_EQ(m_apps.Unregister(0x10000), S_OK);
    EXPECT_EQ(m_apps.Register(&info, &m_notify), 0x10002u);
    info.dwPatternLen = 32;
    EXPECT_NE(m_apps.Register(&info, &m_notify), 0u);
    info.dwPatternLen = 33;
    EXPECT_EQ(m_apps.Register(&info, &m_notify), 0u);
    EXPECT_EQ(m_apps.Register(nullptr, &m_notify), 0u);
    EXPECT_EQ(m_apps.Register(&info, nullptr), 0u);
    EXPECT_EQ(m_apps.GetEvent(0x10000), nullptr);
}

struct MatchCase
{
    const char* name;
    const char* pattern;
    bool exact;
    const char* data;
    bool taken;
};

class RawMatch : public RawApps, public ::testing::WithParamInterface<MatchCase>
{
};

TEST_P(RawMatch, UdpDatagramIsTakenOnlyWhenItStartsWithThePattern)
{
    const MatchCase& c = GetParam();
    RAW_APP_INFO info = Info(c.pattern, c.exact, false, true);
    const uint32_t id = m_apps.Register(&info, &m_notify);
    ASSERT_NE(id, 0u);
    WNET_EVENT& e = Event(WNET_EVENT_UDP_RECV_DATA, 5, c.data);
    bool release = true;
    EXPECT_EQ(m_apps.OnUdpRecv(5, &e, &release), c.taken);
    EXPECT_EQ(release, !c.taken);
    EXPECT_EQ(m_apps.GetEvent(id), c.taken ? &e : nullptr);
    EXPECT_EQ(m_notified, c.taken ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RawMatch,
    ::testing::Values(MatchCase{"Exact", "RTSP", true, "RTSP/1.0", true},
                      MatchCase{"ExactCaseDiffers", "rtsp", true, "RTSP/1.0", false},
                      MatchCase{"TextIgnoresCase", "rtsp", false, "RTSP/1.0", true},
                      MatchCase{"DataAsLongAsPatternIsNoMatch", "RTSP", true, "RTSP", false},
                      MatchCase{"EmptyPatternTakesAnyData", "", true, "x", true},
                      MatchCase{"OtherBytes", "RTSP", false, "HTTP/1.1", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawApps, LowerIdWinsAndTransportFlagsCount)
{
    RAW_APP_INFO tcpOnly = Info("GET", true, true, false);
    RAW_APP_INFO first = Info("GE", true, false, true);
    RAW_APP_INFO second = Info("GET", true, false, true);
    const uint32_t tcpID = m_apps.Register(&tcpOnly, &m_notify);
    const uint32_t firstID = m_apps.Register(&first, &m_notify);
    const uint32_t secondID = m_apps.Register(&second, &m_notify);
    WNET_EVENT& e = Event(WNET_EVENT_UDP_RECV_DATA, 5, "GET /");
    bool release = true;
    ASSERT_TRUE(m_apps.OnUdpRecv(5, &e, &release));
    EXPECT_EQ(m_apps.GetEventCount(firstID), 1);
    EXPECT_EQ(m_apps.GetEventCount(secondID), 0);
    EXPECT_EQ(m_apps.GetEventCount(tcpID), 0);
    // Only UDP data is offered to UDP applications.
    WNET_EVENT& closed = Event(WNET_EVENT_UDP_CLOSED, 5, "GET /");
    EXPECT_FALSE(m_apps.OnUdpRecv(5, &closed, &release));
    // Both flags registered and unregistered leave the counts as they were: nothing is taken.
    m_apps.Unregister(tcpID);
    WNET_EVENT& tcp = Event(WNET_EVENT_TCP_RECV_DATA, 9, "GET /");
    EXPECT_FALSE(m_apps.OnTcpRecv(9, &tcp, &release));
    EXPECT_TRUE(release);
}

TEST_F(RawApps, UdpQueueDropsPastItsLimit)
{
    RAW_APP_INFO info = Info("", true, false, true);
    const uint32_t id = m_apps.Register(&info, &m_notify);
    for (int i = 0; i < RawApplication::kFullCount; ++i)
    {
        bool release = true;
        ASSERT_TRUE(m_apps.OnUdpRecv(5, &Event(WNET_EVENT_UDP_RECV_DATA, 5, "d"), &release));
        ASSERT_FALSE(release);
    }
    bool release = false;
    EXPECT_TRUE(m_apps.OnUdpRecv(5, &Event(WNET_EVENT_UDP_RECV_DATA, 5, "d"), &release));
    EXPECT_TRUE(release) << "the offering side frees the lost datagram";
    EXPECT_EQ(m_apps.GetEventCount(id), RawApplication::kFullCount);
    EXPECT_EQ(m_notified, RawApplication::kFullCount);
    // Taken back by the application, the events are not the manager's to free.
    while (m_apps.GetEvent(id))
    {
    }
}

// TCP events are never dropped: the worker pauses at the full mark and resumes below the low
// one, each logged once per crossing.
TEST_F(RawApps, TcpBackPressurePausesAndResumes)
{
    RAW_APP_INFO info = Info("", true, true, false);
    const uint32_t id = m_apps.Register(&info, &m_notify);
    bool release = true;
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_RECV_DATA, 9, "claim"), &release));
    for (int i = 1; i < RawApplication::kFullCount; ++i)
        ASSERT_TRUE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_RECV_DATA, 9, "d", id), &release));
    EXPECT_FALSE(m_apps.IsPaused(id));
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_RECV_DATA, 9, "d", id), &release));
    EXPECT_TRUE(m_apps.IsPaused(id));
    EXPECT_EQ(m_apps.GetEventCount(id), RawApplication::kFullCount + 1);
    while (m_apps.GetEventCount(id) > RawApplication::kLowCount)
    {
        ASSERT_NE(m_apps.GetEvent(id), nullptr);
        EXPECT_TRUE(m_apps.IsPaused(id));
    }
    ASSERT_NE(m_apps.GetEvent(id), nullptr);
    EXPECT_FALSE(m_apps.IsPaused(id));
    EXPECT_EQ(m_apps.GetEventCount(id), RawApplication::kLowCount - 1);
    while (m_apps.GetEvent(id))
    {
    }
}

// An application that goes closes the connections it claimed, so that none still reports to
// its stopped worker, and frees the events it still held.
TEST_F(RawApps, UnregisterClosesClaimedSocketsAndFreesQueuedEvents)
{
    RAW_APP_INFO info = Info("SSH-", true, true, false);
    const uint32_t id = m_apps.Register(&info, &m_notify);
    bool release = true;
    WNET_EVENT& first = Event(WNET_EVENT_TCP_RECV_DATA, 9, "SSH-2.0");
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &first, &release));
    EXPECT_FALSE(m_apps.OnTcpRecv(10, &Event(WNET_EVENT_TCP_RECV_DATA, 10, "HTTP"), &release));
    // A later event of the claimed socket reaches the application through its user value.
    WNET_EVENT& later = Event(WNET_EVENT_TCP_RECV_DATA, 9, "more", id);
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &later, &release));
    EXPECT_EQ(m_apps.GetEventCount(id), 2);
    EXPECT_EQ(m_apps.Unregister(id), S_OK);
    EXPECT_EQ(m_network.closed, std::set<uint32_t>{9});
    EXPECT_EQ(m_network.freedTcp, (std::vector<WNET_EVENT*>{&first, &later}));
    // Its id now names nobody: the socket's events fall through to matching, and are refused.
    EXPECT_FALSE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_RECV_DATA, 9, "x", id), &release));
}

// A claimed connection's close is announced by the network's worker after the application saw
// the closed event (the worker may pump before the announcement is made): the announcement can
// come while the application goes, or after. It wakes the application while it is registered,
// and finds nothing once it is gone, never its stopped worker.
TEST_F(RawApps, ACloseAnnouncedWhileTheApplicationGoesFindsItOrNothing)
{
    RAW_APP_INFO info = Info("UPDT", true, true, false);
    const uint32_t id = m_apps.Register(&info, &m_notify);
    bool release = true;
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_RECV_DATA, 9, "UPDT-1"), &release));
    ASSERT_EQ(m_network.notifies.count(9), 1u);
    EXPECT_TRUE(m_network.Announce(9, WNET_EVENT_TCP_RECV_DATA)) << "the worker is woken";
    ASSERT_TRUE(m_apps.OnTcpRecv(9, &Event(WNET_EVENT_TCP_CLOSED, 9, "", id), &release));
    std::atomic<bool> going{true};
    std::thread announcer([&] {
        while (going.load())
            m_network.Announce(9, WNET_EVENT_TCP_CLOSED);
    });
    EXPECT_EQ(m_apps.Unregister(id), S_OK);
    going.store(false);
    announcer.join();
    // Seen closed, the socket is the user's to close, not the application's.
    EXPECT_TRUE(m_network.closed.empty());
    EXPECT_TRUE(m_network.Announce(9, WNET_EVENT_TCP_CLOSED)) << "taken as told: nobody is left";
}

} // namespace

namespace {

// The application hears of a packet after the manager's lock is released: while its callback
// runs, another thread can ask the manager about it.
struct ProbeDuringNotify
{
    CRawAppManager* apps = nullptr;
    uint32_t id = 0;
    int finished = 0;
    int blocked = 0;
    std::thread probe;

    static bool Proc(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto& self = *static_cast<ProbeDuringNotify*>(user);
        auto done = std::make_shared<std::atomic<bool>>(false);
        self.probe = std::thread([apps = self.apps, id = self.id, done] {
            apps->GetEventCount(id);
            done->store(true);
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!done->load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++(done->load() ? self.finished : self.blocked);
        // A probe left waiting ends once the caller lets its lock go; the test joins it.
        return true;
    }
};

TEST_F(RawApps, NotificationRunsOutsideTheManagersLock)
{
    ProbeDuringNotify probe;
    probe.apps = &m_apps;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &ProbeDuringNotify::Proc;
    notify.pUserData = &probe;
    RAW_APP_INFO info = Info("abc", true, false, true);
    probe.id = m_apps.Register(&info, &notify);
    ASSERT_NE(probe.id, 0u);
    bool release = true;
    EXPECT_TRUE(m_apps.OnUdpRecv(5, &Event(WNET_EVENT_UDP_RECV_DATA, 5, "abcdef"), &release));
    ASSERT_TRUE(probe.probe.joinable());
    probe.probe.join();
    EXPECT_EQ(probe.finished, 1);
    EXPECT_EQ(probe.blocked, 0);
    EXPECT_EQ(m_apps.GetEventCount(probe.id), 1);
}

} // namespace
