// A new socket is published in its manager's table before any worker serves it. A worker woken
// at once may announce the socket's first event while the creating call is still running, and
// the owner, told on the worker's thread, pops there and then (as the framework's working thread
// does, with no lock): a pop that found nothing would leave the event queued with nobody told
// again.
#include "UdpTestFixture.h"

#include "wnetwork/tcp/eventtcpmanager.h"

#include <set>

using namespace transporttest;
using WNET_NETWORK::CEventTcpSock;
using WNET_NETWORK::CEventUdpSock;
using WNET_NETWORK::CGlobalConfig;

namespace {

// An owner that pops every event of the socket it is told about, on the telling thread.
class PoppingOwner
{
public:
    explicit PoppingOwner(std::function<WNET_EVENT*(uint32_t)> pop) : m_pop(std::move(pop)) {}

    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &PoppingOwner::Proc;
        notify.nMsgID = 201;
        notify.pUserData = this;
        return notify;
    }
    // Until the owner has been told of `code` (and has popped); false when it never was.
    bool WaitTold(uint32_t code)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_told.wait_for(lock, std::chrono::seconds(10), [&] { return m_codes.count(code) != 0; });
    }
    std::vector<Event> Popped()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_popped;
    }

private:
    static bool Proc(uint32_t, void* p1, uint64_t p2, uint32_t, void* user)
    {
        auto* self = static_cast<PoppingOwner*>(user);
        std::vector<Event> popped;
        Drain([&] { return self->m_pop(static_cast<uint32_t>(p2)); }, &popped);
        {
            std::lock_guard<std::mutex> guard(self->m_mutex);
            self->m_popped.insert(self->m_popped.end(), popped.begin(), popped.end());
            self->m_codes.insert(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)));
        }
        self->m_told.notify_all();
        return true;
    }

    std::function<WNET_EVENT*(uint32_t)> m_pop;
    std::mutex m_mutex;
    std::condition_variable m_told;
    std::set<uint32_t> m_codes;
    std::vector<Event> m_popped;
};

// Managers whose creating call waits, once its socket is handed to a worker, until the worker
// has served it: what a worker woken at once may do before the call goes on.
class EagerTcpManager final : public WNET_NETWORK::CEventTcpManager
{
public:
    std::function<void()> afterHandOver;

protected:
    void AddToWorkThread(CEventTcpSock* sock) override
    {
        CEventTcpManager::AddToWorkThread(sock);
        if (afterHandOver)
            afterHandOver();
    }
};

class EagerUdpManager final : public WNET_NETWORK::CEventUdpManager
{
public:
    std::function<void(uint32_t sockId)> afterHandOver;

protected:
    uint32_t AddToWorkThread(CEventUdpSock* sock) override
    {
        const uint32_t result = CEventUdpManager::AddToWorkThread(sock);
        if (afterHandOver)
            afterHandOver(sock->GetSockId());
        return result;
    }
};

using SocketPublishTest = NetworkTest;

TEST_F(SocketPublishTest, ConnectionAnnouncedBeforeTheCreatingCallReturnsIsFoundByTheOwnersPop)
{
    EagerTcpManager tcp;
    ASSERT_EQ(tcp.Start(CGlobalConfig::GetMemoryAllocator(), 10), WNET_OK);
    PoppingOwner owner([&](uint32_t id) { return tcp.PopupMsg(id, 0); });
    const WBASE_NOTIFY target = owner.Target();
    uint16_t port = 0;
    Fd listener = Listener(&port);
    bool told = false;
    tcp.afterHandOver = [&] { told = owner.WaitTold(WNET_EVENT_TCP_CONNECTED); };

    const uint32_t id = tcp.CreateTcpSock(Loopback(), port, 0, &target, nullptr);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(told);
    const std::vector<Event> popped = owner.Popped();
    ASSERT_EQ(CountCode(popped, WNET_EVENT_TCP_CONNECTED), 1u);
    EXPECT_EQ(popped[0].id, id);
    EXPECT_EQ(tcp.CloseSock(id), WNET_OK);
    tcp.Stop();
}

TEST_F(SocketPublishTest, DatagramAnnouncedBeforeTheCreatingCallReturnsIsFoundByTheOwnersPop)
{
    EagerUdpManager udp;
    ASSERT_EQ(udp.Start(CGlobalConfig::GetMemoryAllocator(), CGlobalConfig::GetTimerManager(), 10), WNET_OK);
    PoppingOwner owner([&](uint32_t id) { return udp.PopupMsg(id, 0); });
    const WBASE_NOTIFY target = owner.Target();
    PlainUdp peer;
    const uint16_t port = UnusedUdpPort();
    bool told = false;
    udp.afterHandOver = [&](uint32_t) {
        told = peer.SendTo(port, "first") && owner.WaitTold(WNET_EVENT_UDP_RECV_DATA);
    };

    const uint32_t id = udp.CreateUdpSock(Loopback(), port, false, &target, nullptr);
    ASSERT_NE(id, 0u) << "port " << port << " was taken meanwhile";
    ASSERT_TRUE(told);
    const std::vector<Event> popped = owner.Popped();
    ASSERT_EQ(CountCode(popped, WNET_EVENT_UDP_RECV_DATA), 1u);
    EXPECT_EQ(popped[0].data, "first");
    EXPECT_EQ(udp.CloseSock(id), WNET_OK);
    udp.Stop();
}

} // namespace
