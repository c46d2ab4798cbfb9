// Stopping a session-manager component while its user still holds what it handed out.
#include "FreePort.h"
#include "TwoComponents.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

class ComponentStop : public TwoComponents
{
protected:
    // Takes the session's events until a data event comes, giving the others back; null at
    // the time-out.
    SESSION_EVENT2* TakeDataEvent(Side& side, uint16_t session)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            while (SESSION_EVENT2* event = side.manager->GetSessionEvent(session))
            {
                if (event->dwEvent == SESSION_EVENT_DATA)
                    return event;
                side.manager->FreeSessionEvent(session, event);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return nullptr;
    }
};

// The event, its bytes and its return to the component outlive the Stop in between.
TEST_F(ComponentStop, EventHeldByTheUserStaysValidAcrossStop)
{
    const uint16_t client = m_connector.manager->CreateSession(Listen(true).c_str(), 0, kAppID, &m_connector.notify);
    ASSERT_NE(client, 0);
    ASSERT_TRUE(WaitFor([&] { return SessionWith(m_connector, SESSION_EVENT_CREATED) != 0; }));
    // The accepted session is known before anything is sent: waiting drains every event, and a
    // data event drained with the acceptance would never reach TakeDataEvent.
    uint16_t server = 0;
    ASSERT_TRUE(WaitFor([&] { return (server = SessionWith(m_acceptor, SESSION_EVENT_ACCEPTED)) != 0; }));
    const std::vector<uint8_t> message = NumberedMessage(7, 300);
    ASSERT_EQ(SendAll(m_connector, client, message), S_OK);
    SESSION_EVENT2* event = TakeDataEvent(m_acceptor, server);
    ASSERT_NE(event, nullptr);

    ASSERT_EQ(m_acceptor.manager->Stop(), S_OK);
    EXPECT_EQ(event->wSessionID, server);
    EXPECT_EQ(std::vector<uint8_t>(event->pData, event->pData + event->dwDataLen), message);
    EXPECT_EQ(m_acceptor.manager->FreeSessionEvent(server, event), S_OK);
    // Started again, the component serves as before.
    ASSERT_EQ(m_acceptor.manager->Start(false), S_OK);
    ASSERT_EQ(m_acceptor.manager->RegisterApplication(kAppID, &m_acceptor.notify, 0), S_OK);
}

// A notification that holds its thread until the test lets it go: a close of its session
// waits for it, halfway through, while the component stops.
struct HeldNotification
{
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false;
    bool released = false;

    static bool Proc(uint32_t, void*, uint64_t, uint32_t, void* user)
    {
        auto& self = *static_cast<HeldNotification*>(user);
        std::unique_lock<std::mutex> lock(self.mutex);
        self.entered = true;
        self.cv.notify_all();
        self.cv.wait(lock, [&] { return self.released; });
        return true;
    }
    void WaitEntered()
    {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return entered; });
    }
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cv.notify_all();
    }
};

// The framework's exit stops the component while a user closes a session whose notification
// is under way: the session is out of the table but not yet in the closed list. The stop
// waits for that close and frees the session once; the component's own stop afterwards (its
// destructor's) finds nothing left to free, and no close is taken once it has stopped.
TEST_F(ComponentStop, ASessionClosedWhileTheManagerStopsIsFreedOnce)
{
    HeldNotification held;
    WBASE_NOTIFY notify{};
    notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    notify.pfnNotify = &HeldNotification::Proc;
    notify.pUserData = &held;
    ISessionManager2* manager = m_connector.manager;
    // A listen of the stopping component shows how far its stop has come.
    uint32_t listen = 0;
    for (int attempt = 0; attempt < 20 && listen == 0; ++attempt)
        listen = manager->AddTcpListen(inet_addr("127.0.0.1"), FreeLoopbackPort(SOCK_STREAM), false);
    ASSERT_NE(listen, 0u);
    auto listening = [&] {
        char text[1024] = {};
        int32_t length = sizeof(text);
        manager->GetListenAddrList(text, &length, true, false);
        return std::string(text).find("TCP:") != std::string::npos;
    };
    ASSERT_TRUE(listening());

    const uint16_t session = manager->CreateSession(Listen(true).c_str(), 0, kAppID, &notify);
    ASSERT_NE(session, 0);
    held.WaitEntered();
    HRESULT closed = E_UNEXPECTED;
    std::thread closer([&] { closed = manager->CloseSession(session); });
    // The close has taken the session out of the table and now waits for the notification.
    ASSERT_TRUE(WaitFor([&] { return m_connector.Impl().GetSessionCount() == 0; }));
    std::thread stopper([&] { manager->Stop(); });
    // The notification goes on once the stop has freed what it frees without the close, or
    // waits for the close, refusing new ones.
    const bool stopWentOn = WaitFor([&] { return !listening() || manager->CloseSession(session) == E_FAIL; });
    held.Release();
    closer.join();
    stopper.join();
    ASSERT_TRUE(stopWentOn);
    EXPECT_EQ(closed, S_OK);
    // Stopped again, as the component's destructor does after the framework's exit.
    EXPECT_EQ(manager->Stop(), S_OK);
    EXPECT_EQ(manager->CloseSession(session), E_FAIL) << "a stopped manager takes no close";
    EXPECT_EQ(m_connector.Impl().GetSessionCount(), 0u);
}

} // namespace
