// A user's notification callback may call any public function of the component, on whichever
// thread delivers it: the network workers (accepts, data, byes), the dialer threads (created,
// create failed, reconnected) and the manager thread (time-outs). Every notification here runs
// the whole set of calls before it returns; a call that waited for a lock its own thread holds
// would hang the component, so a watchdog ends the process with a clear line instead.
#include "FastDialerClock.h"
#include "FrameworkHome.h"
#include "LogCapture.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/session/wsession.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameClient.h"
#include "wbase/WClock.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint16_t kAppID = 91;
constexpr uint16_t kOtherAppID = 92;

// Ends the process when a scenario is still running after its time: a deadlocked notification
// never returns, and neither would the fixture's Stop.
class DeadlockWatchdog
{
public:
    explicit DeadlockWatchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock<std::mutex> lock(m_mutex);
              if (!m_cv.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; }))
              {
                  std::fprintf(stderr, "a notification callback is still blocked after %d s: deadlock\n", seconds);
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {
    }
    ~DeadlockWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_done = false;
    std::thread m_thread;
};

// One component and what its notifications saw. The callback drains the session's events
// itself, so every event it reports was taken from inside a notification.
struct Side
{
    ISessionManager2* manager = nullptr;
    WBASE_NOTIFY notify{};
    std::mutex mutex;
    std::map<uint16_t, std::vector<uint32_t>> events;
    bool greet = true; // the user sends a greeting once the session is up
    bool closeOnData = false;

    bool Saw(uint16_t id, uint32_t code)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (uint32_t c : events[id])
            if (c == code)
                return true;
        return false;
    }
    uint16_t SessionWith(uint32_t code)
    {
        std::lock_guard<std::mutex> guard(mutex);
        for (auto& [id, codes] : events)
            for (uint32_t c : codes)
                if (c == code)
                    return id;
        return 0;
    }
};

bool IsEnd(uint32_t code) { return code == SESSION_EVENT_CLOSED || code == SESSION_EVENT_CREATE_FAILED; }

// Whether the line names the session: "sessionid = <id>" ending at ',' or '.', so that the id is
// whole, not the start of a longer one.
bool NamesSession(const std::string& line, uint16_t id)
{
    const std::string named = "sessionid = " + std::to_string(id);
    const size_t at = line.find(named);
    return at != std::string::npos && (line[at + named.size()] == ',' || line[at + named.size()] == '.');
}

// A log line with the text about that session.
bool LoggedForSession(LogCapture& log, const std::string& text, uint16_t id)
{
    for (const auto& [level, line] : log.Lines())
        if (line.find(text) != std::string::npos && NamesSession(line, id))
            return true;
    return false;
}

// Every log line about that session, one to a line.
std::string LinesForSession(LogCapture& log, uint16_t id)
{
    std::string lines;
    for (const auto& [level, line] : log.Lines())
        if (NamesSession(line, id))
            lines += line + (line.empty() || line.back() != '\n' ? "\n" : "");
    return lines;
}

// Every public call of the component, made from inside the notification. Results are not the
// point (the session may be ending); returning at all is.
void CallEverything(Side& side, uint16_t id)
{
    ISessionManager2* m = side.manager;
    SESSION_INFO info{};
    m->GetSessionInfo(id, &info);
    m->SetSessionUserData(id, 0x1234, 0x5678);
    m->SetSessionNotify(id, &side.notify);
    // Settings are read and written back unchanged, so the calls change nothing a test sets.
    for (int32_t option : {SESSION_OPT_ACK_LIMIT, SESSION_OPT_TIMEOUT})
    {
        uint32_t value = 0;
        int32_t length = sizeof(value);
        if (SUCCEEDED(m->GetSessionOption(id, option, &value, &length)))
        {
            m->SetSessionOption(id, option, &value, sizeof(value));
            if (option == SESSION_OPT_TIMEOUT)
                m->SetSessionTimeout(id, value);
        }
    }
    char text[512];
    int32_t textLength = sizeof(text);
    m->GetListenAddrList(text, &textLength, true, true);
    ServerAddrItem* items = nullptr;
    if (m->ParseServerAddr("TCP:127.0.0.1:1;", 0xFFFFFFFF, 0, nullptr, &items) > 0)
        m->FreeServerAddr(items);
    m->RegisterApplication(kOtherAppID, &side.notify, 0);
    m->UnregisterApplication(kOtherAppID);
    RAW_APP_INFO raw{};
    raw.dwPatternLen = 4;
    std::memcpy(raw.pattern, "RAW!", 4);
    raw.bExactCompare = 1;
    raw.bTcp = 1;
    if (const uint32_t rawID = m->RegisterRawApplication(&raw, &side.notify))
    {
        if (WNET_EVENT* event = m->GetRawEvent(rawID))
            m->FreeRawEvent(rawID, event);
        m->UnregisterRawApplication(rawID);
    }
    if (const uint32_t listen = m->AddTcpListen(inet_addr("127.0.0.1"), 0, false))
        m->RemoveTcpListen(listen);
    if (const uint32_t listen = m->AddUdpListen(inet_addr("127.0.0.1"), 0, false))
        m->RemoveUdpListen(listen);
    m->SetPreferAddr(0);
}

bool Proc(uint32_t, void*, uint64_t session, uint32_t, void* user)
{
    auto& side = *static_cast<Side*>(user);
    const auto id = static_cast<uint16_t>(session);
    CallEverything(side, id);
    std::vector<uint32_t> codes;
    while (SESSION_EVENT2* event = side.manager->GetSessionEvent(id))
    {
        codes.push_back(event->dwEvent);
        side.manager->FreeSessionEvent(id, event);
    }
    bool close = false;
    bool greet = false;
    for (uint32_t code : codes)
    {
        close |= IsEnd(code) || code == SESSION_EVENT_RECONNECTING || (code == SESSION_EVENT_DATA && side.closeOnData);
        greet |= code == SESSION_EVENT_CREATED || code == SESSION_EVENT_ACCEPTED;
    }
    if (greet && side.greet)
    {
        static const uint8_t kHello[] = {'h', 'e', 'l', 'l', 'o'};
        side.manager->SendData(id, kHello, sizeof(kHello));
    }
    {
        std::lock_guard<std::mutex> guard(side.mutex);
        auto& seen = side.events[id];
        seen.insert(seen.end(), codes.begin(), codes.end());
    }
    // Closing last: it also ends what the calls above might still need.
    if (close)
        side.manager->CloseSession(id);
    return true;
}

class NotificationReentryTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("reentry"));
        for (Side* side : {&m_acceptor, &m_connector})
        {
            side->notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
            side->notify.pfnNotify = &Proc;
            side->notify.pUserData = side;
            ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                        reinterpret_cast<void**>(&side->manager)),
                      S_OK);
            ASSERT_EQ(side->manager->Start(false), S_OK);
        }
        ASSERT_EQ(m_acceptor.manager->RegisterApplication(kAppID, &m_acceptor.notify, 0), S_OK);
    }
    void TearDown() override
    {
        TearDownSeen();
        for (Side* side : {&m_connector, &m_acceptor})
            if (side->manager)
            {
                side->manager->Stop();
                side->manager->Release();
                side->manager = nullptr;
            }
        WBASELIB::SetClockOffsetForTesting(0);
        m_home.Stop();
    }

    bool Tcp() const { return std::string(GetParam()) == "TCP"; }
    // TCP carries the reliable type; KCP the reliable-UDP type over a UDP listen.
    int32_t SessionType() const { return Tcp() ? 0 : 2; }

    std::string Listen()
    {
        std::random_device seed;
        const auto base = static_cast<uint16_t>(20000 + seed() % 30000);
        for (uint16_t port = base; port < base + 200; ++port)
        {
            const uint32_t id = Tcp() ? m_acceptor.manager->AddTcpListen(inet_addr("127.0.0.1"), port, false)
                                      : m_acceptor.manager->AddUdpListen(inet_addr("127.0.0.1"), port, false);
            if (id != 0)
                return std::string(GetParam()) + ":127.0.0.1:" + std::to_string(port) + ";";
        }
        ADD_FAILURE() << "no free loopback port";
        return {};
    }

    static bool WaitFor(const std::function<bool()>& done, int seconds = 20)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // What each side saw, for a failure message.
    static std::string Seen(Side& side)
    {
        std::lock_guard<std::mutex> guard(side.mutex);
        std::string text;
        for (auto& [id, codes] : side.events)
        {
            text += " session " + std::to_string(id) + ":";
            for (uint32_t c : codes)
                text += " " + std::to_string(c - SESSION_EVENT_ACCEPTED);
        }
        return text;
    }
    void TearDownSeen()
    {
        if (HasFailure())
            std::fprintf(stderr, "acceptor saw%s\nconnector saw%s\n", Seen(m_acceptor).c_str(),
                         Seen(m_connector).c_str());
    }

    uint16_t Connect(const std::string& link)
    {
        return m_connector.manager->CreateSession(link.c_str(), SessionType(), kAppID, &m_connector.notify);
    }

    FrameworkHome m_home;
    Side m_acceptor;
    Side m_connector;
};

// Accepted, created, data both ways (workers), then the connecting user closes from inside its
// data notification and the accepting one from inside the CLOSED its peer's bye brought.
TEST_P(NotificationReentryTest, WorkerAndDialerNotificationsMayCallEverything)
{
    DeadlockWatchdog watchdog(90);
    m_connector.closeOnData = true;
    const uint16_t client = Connect(Listen());
    ASSERT_NE(client, 0);
    ASSERT_TRUE(WaitFor([&] { return m_connector.Saw(client, SESSION_EVENT_DATA); }));
    const uint16_t server = m_acceptor.SessionWith(SESSION_EVENT_ACCEPTED);
    ASSERT_NE(server, 0);
    ASSERT_TRUE(WaitFor([&] { return m_acceptor.Saw(server, SESSION_EVENT_CLOSED); }));
    EXPECT_TRUE(m_acceptor.Saw(server, SESSION_EVENT_DATA));
    EXPECT_TRUE(m_connector.Saw(client, SESSION_EVENT_CREATED));
    ASSERT_TRUE(WaitFor([&] {
        return m_acceptor.manager && static_cast<CWSessionManager*>(m_acceptor.manager)->GetSessionCount() == 0 &&
               static_cast<CWSessionManager*>(m_connector.manager)->GetSessionCount() == 0;
    }));
}

// Nothing listens: the connector's thread reports the failure.
TEST_P(NotificationReentryTest, FailedCreationMayCallEverything)
{
    DeadlockWatchdog watchdog(90);
    std::string link = Listen();
    // The listen goes again, so the address is known to be free of a listener.
    ASSERT_EQ(m_acceptor.manager->Stop(), S_OK);
    // The reply window of a datagram request runs on a faster clock.
    FastDialerClock fast(20);
    auto& factory = static_cast<CWSessionManager*>(m_connector.manager)->GetDialerFactory();
    factory.SetConnectClockForTesting(&fast);
    const uint16_t client = Connect(link);
    ASSERT_NE(client, 0);
    const bool failed = WaitFor([&] { return m_connector.Saw(client, SESSION_EVENT_CREATE_FAILED); }, 60);
    EXPECT_TRUE(failed);
    // The connector is gone once its failure is reported, so the clock may go with the test.
    ASSERT_TRUE(WaitFor([&] { return static_cast<CWSessionManager*>(m_connector.manager)->GetSessionCount() == 0; }));
    m_connector.manager->Stop();
    factory.SetConnectClockForTesting(nullptr);
    ASSERT_TRUE(
        WaitFor([&] { return static_cast<CWSessionManager*>(m_connector.manager)->GetSessionCount() == 0; }));
}

// Time-outs come from the manager thread's timers: with the clock moved past the receive
// time-out and nothing sent, the sessions are given up there, each notification calling in
// while the session's timer has just run.
TEST_P(NotificationReentryTest, TimerNotificationsMayCallEverything)
{
    DeadlockWatchdog watchdog(90);
    LogCapture log;
    // No data at all: the accepting side's check then ends the session on its own timer,
    // whether by the receive or the first-data time-out. The connecting side waits longer.
    m_acceptor.greet = false;
    m_connector.greet = false;
    const uint16_t client = Connect(Listen());
    ASSERT_NE(client, 0);
    ASSERT_TRUE(WaitFor([&] { return m_connector.Saw(client, SESSION_EVENT_CREATED); }));
    ASSERT_EQ(m_connector.manager->SetSessionTimeout(client, 10 * CWSession::kDefaultTimeoutMs), S_OK);
    // Over UDP, with no data, the accepting side creates its session on the connector's first
    // heartbeat: the clock moves on a little at a time until that comes due.
    int64_t offset = 0;
    ASSERT_TRUE(WaitFor([&] {
        if (m_acceptor.SessionWith(SESSION_EVENT_ACCEPTED) != 0)
            return true;
        offset += 100;
        WBASELIB::SetClockOffsetForTesting(offset);
        return false;
    }));
    const uint16_t server = m_acceptor.SessionWith(SESSION_EVENT_ACCEPTED);
    // The clock moves past the time-out, then on by a check period at a time so the timers
    // come round without waiting them out.
    offset += 3 * CWSession::kDefaultTimeoutMs;
    WBASELIB::SetClockOffsetForTesting(offset);
    ASSERT_TRUE(WaitFor(
        [&] {
            if (m_acceptor.Saw(server, SESSION_EVENT_RECONNECTING) || m_acceptor.Saw(server, SESSION_EVENT_CLOSED))
                return true;
            offset += 100;
            WBASELIB::SetClockOffsetForTesting(offset);
            return false;
        },
        60));
    ASSERT_TRUE(WaitFor([&] { return static_cast<CWSessionManager*>(m_acceptor.manager)->GetSessionCount() == 0; }));
    // The end was one of the session's own timers, whichever thread had told the user of
    // anything before: the check logs its time-out under the session's id. The heartbeat-ack
    // watchdog, whose timer the jump of the clock also makes due, ends it first when a heartbeat
    // was on its way back at the jump; it logs only the disconnect, which a closed socket or a
    // peer's reconnect request would have logged a reason before.
    const bool byCheck = LoggedForSession(log, "RecvTimeout,so session disconnect", server) ||
                         LoggedForSession(log, "Session first recv timeout", server);
    const bool byWatchdog = LoggedForSession(log, "Session Disconnect,so reconnect session", server) &&
                            !LoggedForSession(log, "sock closed,so session disconnect", server) &&
                            !LoggedForSession(log, "Receive peer reconnectreq", server);
    EXPECT_TRUE(byCheck || byWatchdog) << "the session did not end by its own timers; its log:\n"
                                       << LinesForSession(log, server);
}

INSTANTIATE_TEST_SUITE_P(Transports, NotificationReentryTest, ::testing::Values("TCP", "KCP"),
                         [](const auto& info) { return std::string(info.param); });

} // namespace
