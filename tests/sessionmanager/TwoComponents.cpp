/*
 * Runs two session managers against each other and records what each one reports. The callback
 * Proc only notes which session has something waiting; Drain later fetches the events and copies
 * their codes and data into the Side. WaitFor and SendAll drain in their loops, while the query
 * helpers see only what has been drained, so a test waits first and looks afterwards. The Side's
 * mutex guards the records that the callback and the test share.
 */
#include "TwoComponents.h"

#include "modules/ModuleList.h"
#include "wbase/WClock.h"
#include "wbase/WSysUtil.h"

#include <cstdlib>
#include <random>
#include <thread>

bool TwoComponents::Proc(uint32_t, void*, uint64_t session, uint32_t, void* user)
{
    auto* side = static_cast<Side*>(user);
    std::lock_guard<std::mutex> guard(side->mutex);
    // Drain uses only the keys of this map, so an id announced once is polled again on each later
    // Drain.
    ++side->announced[static_cast<uint16_t>(session)];
    side->cv.notify_all();
    return true;
}

void TwoComponents::CreateSide(Side& side)
{
    side.notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    side.notify.pfnNotify = &TwoComponents::Proc;
    side.notify.pUserData = &side;
    ASSERT_EQ(m_factory->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                         reinterpret_cast<void**>(&side.manager)),
              S_OK);
    ASSERT_EQ(side.manager->Start(false), S_OK);
}

void TwoComponents::SetUp()
{
    ASSERT_TRUE(m_home.Start("twocomponents"));
    m_factory = m_home.Factory();
    CreateSide(m_acceptor);
    CreateSide(m_connector);
    ASSERT_EQ(m_acceptor.manager->RegisterApplication(kAppID, &m_acceptor.notify, 0), S_OK);
}

void TwoComponents::TearDown()
{
    // SetUp may have stopped at a failed assertion, so a side can still be without a manager here.
    // Both managers go before the home that supplied their factory is stopped.
    for (Side* side : {&m_connector, &m_acceptor})
    {
        if (side->manager)
        {
            side->manager->Stop();
            side->manager->Release();
            side->manager = nullptr;
        }
    }
    // Undoes a clock shift made by a test, which would otherwise carry over into the next one in
    // this process.
    WBASELIB::SetClockOffsetForTesting(0);
    m_factory = nullptr;
    m_home.Stop();
}

std::string TwoComponents::Listen(bool tcp)
{
    std::random_device seed;
    // The base lies in 20000 to 49999, so the last port tried is at most 50198 and fits 16 bits. A
    // remainder of 5 gives base 20005 and tries 20005 to 20204.
    const uint16_t base = static_cast<uint16_t>(20000 + seed() % 30000);
    for (uint16_t port = base; port < base + 200; ++port)
    {
        const uint32_t id = tcp ? m_acceptor.manager->AddTcpListen(inet_addr("127.0.0.1"), port, false)
                                : m_acceptor.manager->AddUdpListen(inet_addr("127.0.0.1"), port, false);
        if (id != 0)
            return std::string(tcp ? "TCP" : "UDP") + ":127.0.0.1:" + std::to_string(port) + ";";
    }
    ADD_FAILURE() << "no free loopback port";
    return {};
}

void TwoComponents::Drain(Side& side)
{
    // The ids are copied under the lock so that GetSessionEvent runs without it and Proc can
    // record new announcements meanwhile.
    std::vector<uint16_t> sessions;
    {
        std::lock_guard<std::mutex> guard(side.mutex);
        for (auto& [id, count] : side.announced)
            sessions.push_back(id);
    }
    for (uint16_t id : sessions)
    {
        while (SESSION_EVENT2* event = side.manager->GetSessionEvent(id))
        {
            std::lock_guard<std::mutex> guard(side.mutex);
            side.events[id].push_back(event->dwEvent);
            // The bytes are copied out before FreeSessionEvent, since the event must not be read
            // after that.
            if (event->dwEvent == SESSION_EVENT_DATA)
                side.data[id].emplace_back(event->pData, event->pData + event->dwDataLen);
            side.manager->FreeSessionEvent(id, event);
        }
    }
}

bool TwoComponents::WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        Drain(m_acceptor);
        Drain(m_connector);
        // Called with no lock held, because conditions use helpers such as HasEvent that take the
        // non-recursive mutex themselves. It is checked before the deadline, so it runs at least
        // once even with a zero time-out.
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool TwoComponents::HasEvent(Side& side, uint16_t session, uint32_t code)
{
    std::lock_guard<std::mutex> guard(side.mutex);
    auto it = side.events.find(session);
    if (it == side.events.end())
        return false;
    for (uint32_t c : it->second)
        if (c == code)
            return true;
    return false;
}

uint16_t TwoComponents::SessionWith(Side& side, uint32_t code)
{
    std::lock_guard<std::mutex> guard(side.mutex);
    // The map is ordered by id, so the lowest matching session wins if several have the code.
    for (auto& [id, codes] : side.events)
        for (uint32_t c : codes)
            if (c == code)
                return id;
    return 0;
}

std::vector<uint8_t> TwoComponents::Received(Side& side, uint16_t session)
{
    std::lock_guard<std::mutex> guard(side.mutex);
    std::vector<uint8_t> joined;
    for (const auto& part : side.data[session])
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

size_t TwoComponents::ReceivedBytes(Side& side, uint16_t session)
{
    std::lock_guard<std::mutex> guard(side.mutex);
    size_t total = 0;
    for (const auto& part : side.data[session])
        total += part.size();
    return total;
}

HRESULT TwoComponents::SendAll(Side& side, uint16_t session, const std::vector<uint8_t>& message)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;)
    {
        const HRESULT hr =
            side.manager->SendData(session, message.data(), static_cast<int32_t>(message.size()));
        // After 20 seconds the caller gets SESSION_E_PENDING itself, so a queue that stays full
        // shows up as a failed send.
        if (hr != SESSION_E_PENDING || std::chrono::steady_clock::now() > deadline)
            return hr;
        Drain(m_acceptor);
        Drain(m_connector);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::vector<uint8_t> NumberedMessage(uint32_t index, uint32_t maxLen)
{
    // The length runs from 1 to maxLen, which must not be zero. Index 3 with maxLen 100 gives 1 +
    // 111 % 100 = 12 bytes, starting with 137 (393 modulo 256), then 144.
    std::vector<uint8_t> message(1 + (index * 37) % maxLen);
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<uint8_t>(index * 131 + i * 7);
    return message;
}

std::vector<uint8_t> NumberedStream(uint32_t count, uint32_t maxLen)
{
    std::vector<uint8_t> stream;
    for (uint32_t i = 0; i < count; ++i)
    {
        const auto message = NumberedMessage(i, maxLen);
        stream.insert(stream.end(), message.begin(), message.end());
    }
    return stream;
}
