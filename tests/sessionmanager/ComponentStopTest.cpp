// Stopping a session-manager component while its user still holds what it handed out.
#include "TwoComponents.h"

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

} // namespace
