// Sessions opened and closed through the component's interface against a scripted accepting
// side on loopback; ranking and listens through the interface.
#include "FrameworkHome.h"
#include "LogCapture.h"
#include "ScriptedAcceptor.h"

#include "sessionmanager/isessionmanager.h"
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/session/wsessionmanager.h"

#include "frameclient/FrameClient.h"
#include "modules/ModuleList.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>
#include <thread>
#include <atomic>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Mode = ScriptedAcceptor::Mode;

// The user's side of session events: the notify target and the events announced through it.
class EventSink
{
public:
    EventSink()
    {
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &EventSink::Proc;
        notify.pUserData = this;
    }
    static bool Proc(uint32_t, void* code, uint64_t session, uint32_t, void* user)
    {
        auto* self = static_cast<EventSink*>(user);
        std::lock_guard<std::mutex> guard(self->mutex);
        self->announced.emplace_back(static_cast<uint16_t>(session),
                                     static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code)));
        self->cv.notify_all();
        return true;
    }
    bool WaitFor(uint16_t session, uint32_t code, std::chrono::milliseconds timeout = 20s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, timeout, [&] {
            for (const auto& [s, c] : announced)
                if (s == session && c == code)
                    return true;
            return false;
        });
    }

    WBASE_NOTIFY notify{};
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::pair<uint16_t, uint32_t>> announced;
};

class CreationFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("sessioncreate"));
        m_factory = m_home.Factory();
        ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                             reinterpret_cast<void**>(&m_manager)),
                  S_OK);
        ASSERT_EQ(m_manager->Start(false), S_OK);
    }
    void TearDown() override
    {
        if (m_manager)
        {
            m_manager->Stop();
            m_manager->Release();
        }
        WBASELIB::SetClockOffsetForTesting(0);
        m_factory = nullptr;
        m_home.Stop();
    }
    // The next event of the session, taken and given back; 0 when none is queued.
    uint32_t TakeEvent(uint16_t session)
    {
        SESSION_EVENT2* event = m_manager->GetSessionEvent(session);
        if (!event)
            return 0;
        const uint32_t code = event->dwEvent;
        EXPECT_EQ(event->wSessionID, session);
        m_manager->FreeSessionEvent(session, event);
        return code;
    }
    CWSessionManager& Impl() { return *static_cast<CWSessionManager*>(m_manager); }
    void Advance(int64_t ms) { WBASELIB::SetClockOffsetForTesting(WBASELIB::GetClockOffsetForTesting() + ms); }

    // Opens a session to the acceptor, checks its announcement and state, closes it and
    // checks that the acceptor was told.
    void CreateAndClose(ScriptedAcceptor& acceptor, int sessionType, bool tcp)
    {
        LogCapture log;
        const uint16_t id = m_manager->CreateSession(acceptor.Item().c_str(), sessionType, 9, &m_sink.notify);
        ASSERT_NE(id, 0);
        EXPECT_EQ(log.Count("Creating Session,sessionid = " + std::to_string(id) + ",sessiontype = " +
                            std::to_string(sessionType) + ",addrlink = " + acceptor.Item()),
                  1u);
        ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATED));
        EXPECT_EQ(TakeEvent(id), SESSION_EVENT_CREATED);
        SESSION_INFO info{};
        ASSERT_EQ(m_manager->GetSessionInfo(id, &info), S_OK);
        EXPECT_EQ(info.dwState, SESSION_STATE_CONNECTED);
        EXPECT_EQ(info.dwTcp, tcp ? 1u : 0u);
        EXPECT_EQ(info.dwSessionType, static_cast<uint32_t>(sessionType));
        EXPECT_EQ(info.wRemotePort, acceptor.Port());
        ASSERT_EQ(acceptor.Requests().size(), 1u);
        EXPECT_EQ(acceptor.Requests()[0].srcSessionId, id);
        EXPECT_EQ(acceptor.Requests()[0].applicationId, 9);

        EXPECT_EQ(m_manager->CloseSession(id), S_OK);
        EXPECT_EQ(log.Count("Start to closing session " + std::to_string(id) + "."), 1u);
        EXPECT_EQ(log.Count("Session " + std::to_string(id) + " is closed."), 1u);
        EXPECT_TRUE(acceptor.WaitForPacketType(SESSION_PACKET_BYE)) << "the peer is told";
        EXPECT_EQ(m_manager->GetSessionEvent(id), nullptr) << "no queue after closing";
        EXPECT_EQ(m_manager->GetSessionInfo(id, &info), E_FAIL) << "out of the table";
        EXPECT_EQ(m_manager->CloseSession(id), S_OK) << "closing twice is harmless";
    }

    FrameworkHome m_home;
    IComponentFactory* m_factory = nullptr;
    ISessionManager2* m_manager = nullptr;
    EventSink m_sink;
};

TEST_F(CreationFixture, TcpSessionCreatedAndClosed)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_XOR));
    CreateAndClose(acceptor, 0, true);
}

// A connection quick enough to be announced before CreateSession returns: the owner, told of
// the creation, sends at once (a media login does), and that first send goes out. The creation
// is held, once its dialers run, until the announcement has come.
TEST_F(CreationFixture, SessionAnnouncedBeforeCreateReturnsTakesItsFirstSend)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept, SECURITY_TYPE_XOR));
    const uint8_t payload[] = {'l', 'o', 'g', 'i', 'n'};
    HRESULT sent = S_FALSE; // not sent
    Impl().SetConnectStartedHookForTesting([&](uint16_t id) {
        if (m_sink.WaitFor(id, SESSION_EVENT_CREATED))
            sent = m_manager->SendData(id, payload, sizeof(payload));
    });
    const uint16_t id = m_manager->CreateSession(acceptor.Item().c_str(), 0, 9, &m_sink.notify);
    Impl().SetConnectStartedHookForTesting(nullptr);
    ASSERT_NE(id, 0);
    EXPECT_EQ(sent, S_OK);
    EXPECT_TRUE(acceptor.WaitForPacketType(SESSION_PACKET_DATA)) << "the peer gets the first send";
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

TEST_F(CreationFixture, UdpSessionCreatedAndClosed)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kAccept));
    CreateAndClose(acceptor, 1, false);
}

TEST_F(CreationFixture, RefusingUdpServerFallsBackToTcp)
{
    ScriptedAcceptor udp(false, ScriptedAcceptor::With(Mode::kRefuse));
    ScriptedAcceptor tcp(true, ScriptedAcceptor::With(Mode::kAccept));
    // UDP ranks before TCP: the UDP server is asked first.
    const std::string text = tcp.Item() + udp.Item();
    const uint16_t id = m_manager->CreateSession(text.c_str(), 1, 9, &m_sink.notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATED));
    EXPECT_EQ(udp.Requests().size(), 1u);
    EXPECT_EQ(tcp.Requests().size(), 1u);
    SESSION_INFO info{};
    ASSERT_EQ(m_manager->GetSessionInfo(id, &info), S_OK);
    EXPECT_EQ(info.dwTcp, 1u);
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

TEST_F(CreationFixture, EveryCandidateRefusingIsACreateFailedEvent)
{
    ScriptedAcceptor refusing(true, ScriptedAcceptor::With(Mode::kRefuse));
    const uint16_t id = m_manager->CreateSession(refusing.Item().c_str(), 0, 9, &m_sink.notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATE_FAILED));
    EXPECT_EQ(TakeEvent(id), SESSION_EVENT_CREATE_FAILED);
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

TEST_F(CreationFixture, TextWithoutUsableAddressFailsAsAnEvent)
{
    const uint16_t id = m_manager->CreateSession2("HTTP:127.0.0.1:80;", 2, 9, &m_sink.notify, 0, false);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATE_FAILED, 5s));
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
}

TEST_F(CreationFixture, RefusedArgumentsCreateNothing)
{
    LogCapture log;
    EXPECT_EQ(m_manager->CreateSession("TCP:127.0.0.1:1;", 3, 9, &m_sink.notify), 0);
    EXPECT_EQ(log.Count("Type is invalid!"), 1u);
    log.Clear();
    EXPECT_EQ(m_manager->CreateSession2("TCP:127.0.0.1:1;", 2, 9, nullptr, 0, false), 0);
    EXPECT_EQ(m_manager->CreateSession2(nullptr, 2, 9, &m_sink.notify, 0, false), 0);
    EXPECT_TRUE(log.Lines().empty()) << "nothing is logged for a missing text or notify";
}

// Ids are drawn at random, so a peer that sees one cannot name the next.
TEST_F(CreationFixture, ConsecutiveSessionsGetDistinctIdsNotInTurn)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kSilent));
    const uint16_t first = m_manager->CreateSession(acceptor.Item().c_str(), 1, 9, &m_sink.notify);
    const uint16_t second = m_manager->CreateSession(acceptor.Item().c_str(), 1, 9, &m_sink.notify);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(m_manager->CloseSession(first), S_OK);
    EXPECT_EQ(m_manager->CloseSession(second), S_OK);
}

// A notification runs on the thread that connects the session. When the application calls
// back into the component from it while the component stops, Stop must not wait for that
// thread while holding what the call needs.
TEST_F(CreationFixture, StopWhileANotificationCallsBackDoesNotDeadlock)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept));
    struct CallingBack
    {
        ISessionManager2* manager = nullptr;
        CWSessionManager* impl = nullptr;
        std::atomic<bool> inside{false};
        std::atomic<bool> done{false};
        static bool Proc(uint32_t, void* code, uint64_t session, uint32_t, void* user)
        {
            auto* self = static_cast<CallingBack*>(user);
            if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(code)) != SESSION_EVENT_CREATED)
                return true;
            self->inside.store(true);
            // Waits for Stop to have begun and to have gone on to end the sessions (which has no
            // sign to wait for: a pause stands in), then calls in as an application may.
            for (int i = 0; i < 2000 && self->impl->IsStarted(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            self->manager->SetSessionUserData(static_cast<uint16_t>(session), 1, 2);
            self->done.store(true);
            return true;
        }
    } calling;
    calling.manager = m_manager;
    calling.impl = &Impl();
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &CallingBack::Proc;
    notify.pUserData = &calling;
    ASSERT_NE(m_manager->CreateSession(acceptor.Item().c_str(), 0, 9, &notify), 0);
    for (int i = 0; i < 20000 && !calling.inside.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(calling.inside.load());
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
        m_manager->Stop();
        stopped.store(true);
    });
    for (int i = 0; i < 10000 && !stopped.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool finished = stopped.load();
    if (!finished)
    {
        ADD_FAILURE() << "Stop and the notification wait for each other";
        std::_Exit(1); // the two threads can never end
    }
    stopper.join();
    EXPECT_TRUE(calling.done.load());
}

// Only a type-1 session may share a listen's socket; the listen keeps its socket either way.
TEST_F(CreationFixture, UdpListenIsNotConsultedForOtherTypes)
{
    ScriptedAcceptor acceptor(true, ScriptedAcceptor::With(Mode::kAccept));
    uint32_t listen = 0;
    for (uint16_t port = 42000; port < 42100 && !listen; ++port)
        listen = m_manager->AddUdpListen(0, port, false);
    ASSERT_EQ(listen, 2u) << "the first listen id";
    const uint32_t sock = Impl().GetListenManager().GetUdpListenSock(listen, nullptr);
    ASSERT_NE(sock, 0u);
    LogCapture log;
    const uint16_t id = m_manager->CreateSessionEx(acceptor.Item().c_str(), 0, 9, &m_sink.notify, listen);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATED));
    EXPECT_EQ(log.Count("udplisten = 2,sharetcp = 0."), 1u) << "the value is still logged";
    EXPECT_EQ(m_manager->CloseSession(id), S_OK);
    EXPECT_EQ(Impl().GetListenManager().GetUdpListenSock(listen, nullptr), sock);
    EXPECT_EQ(m_manager->RemoveUdpListen(listen), S_OK);
    EXPECT_EQ(m_manager->RemoveUdpListen(listen), E_INVALIDARG);
}

TEST_F(CreationFixture, ParseServerAddrRanksEveryAddress)
{
    ScriptedAcceptor udp(false, ScriptedAcceptor::With(Mode::kAccept));
    const std::string text = "TCP:127.0.0.1:" + std::to_string(udp.Port()) + ";" + udp.Item() + "HTTP:127.0.0.1:80;";
    ServerAddrItem* items = nullptr;
    const int32_t n = m_manager->ParseServerAddr(text.c_str(), SERVER_ADDR_TCP | SERVER_ADDR_UDP, 0, nullptr, &items);
    ASSERT_EQ(n, 2);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items[0].wAddrType, SERVER_ADDR_UDP);
    EXPECT_EQ(items[1].wAddrType, SERVER_ADDR_TCP);
    EXPECT_EQ(items[0].wPort, udp.Port());
    EXPECT_EQ(m_manager->FreeServerAddr(items), S_OK);
    EXPECT_EQ(m_manager->ParseServerAddr(nullptr, 1, 0, nullptr, &items), 0);
    EXPECT_EQ(m_manager->ParseServerAddr(text.c_str(), 1, 0, nullptr, nullptr), 0);
}

TEST_F(CreationFixture, PreferredAddressIsLoggedAndAcceptedWhileStopped)
{
    LogCapture log;
    EXPECT_EQ(m_manager->SetPreferAddr(inet_addr("192.0.2.5")), S_OK);
    m_manager->Stop();
    EXPECT_EQ(m_manager->SetPreferAddr(inet_addr("192.0.2.6")), S_OK);
    EXPECT_EQ(log.Count("SetPreferAddr : 192.0.2.5."), 1u);
    EXPECT_EQ(log.Count("SetPreferAddr : 192.0.2.6."), 1u);
}

TEST_F(CreationFixture, TcpListenThroughTheInterface)
{
    uint32_t listen = 0;
    uint16_t port = 43000;
    for (; port < 43100 && !listen; ++port)
        listen = m_manager->AddTcpListen(inet_addr("127.0.0.1"), port, false);
    ASSERT_EQ(listen, 2u);
    --port;
    char text[512];
    int32_t length = sizeof(text);
    ASSERT_EQ(m_manager->GetListenAddrList(text, &length, true, false), S_OK);
    EXPECT_NE(std::string(text).find("TCP:127.0.0.1:" + std::to_string(port) + ";"), std::string::npos) << text;
    EXPECT_EQ(m_manager->RemoveTcpListen(listen), S_OK);
    m_manager->Stop();
    EXPECT_EQ(m_manager->RemoveTcpListen(listen), E_POINTER);
    EXPECT_EQ(m_manager->AddTcpListen(0, port, false), 0u);
}

// Stopping the component ends the connector of a session that is still waiting for its reply.
TEST_F(CreationFixture, StopEndsConnectingSessions)
{
    ScriptedAcceptor silent(true, ScriptedAcceptor::With(Mode::kSilent));
    const uint16_t id = m_manager->CreateSession(silent.Item().c_str(), 0, 9, &m_sink.notify);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(silent.WaitForRequests(1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(m_manager->Stop(), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_TRUE(silent.WaitForClose()) << "the attempt's connection is closed";
    SESSION_INFO info{};
    EXPECT_EQ(m_manager->GetSessionInfo(id, &info), E_FAIL);
}

// A closed session stays allocated for the grace time and is freed by the manager thread.
TEST_F(CreationFixture, ClosedSessionIsFreedAfterItsGraceTime)
{
    ScriptedAcceptor acceptor(false, ScriptedAcceptor::With(Mode::kAccept));
    const uint16_t id = m_manager->CreateSession(acceptor.Item().c_str(), 1, 9, &m_sink.notify);
    ASSERT_TRUE(m_sink.WaitFor(id, SESSION_EVENT_CREATED));
    ASSERT_EQ(m_manager->CloseSession(id), S_OK);
    // While the session waits on the closed list its id stays taken: taking every free id
    // never yields it.
    std::this_thread::sleep_for(100ms);
    bool seen = false;
    while (const uint16_t next = Impl().AllocSessionId())
        seen = seen || next == id;
    EXPECT_FALSE(seen);
    Advance(15001);
    // The manager thread frees it on its own time: poll until an id comes free.
    uint16_t freed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((freed = Impl().AllocSessionId()) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(freed, id) << "freed by the manager thread, its id is the only free one";
}

} // namespace
