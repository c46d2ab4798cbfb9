// An owner that takes its data on the reading thread: told of data inside the worker's pass, it
// asks to be told again at the pass's end, and is then called on that same thread, free to pop
// the socket's events. The socket reads only a batch before such an owner has had its turn.
#include "TcpTestFixture.h"
#include "UdpTestFixture.h"

#include "wnetwork/proxy/readpass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace transporttest;

namespace {

class ReadingThreadOwner
{
public:
    using Pop = std::function<WNET_EVENT*(uint32_t)>;
    ReadingThreadOwner(Pop pop, uint32_t dataCode) : m_pop(std::move(pop)), m_dataCode(dataCode) {}

    WBASE_NOTIFY Target()
    {
        WBASE_NOTIFY notify = {};
        notify.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
        notify.pfnNotify = &ReadingThreadOwner::Proc;
        notify.nMsgID = 201;
        notify.pUserData = this;
        return notify;
    }

    std::mutex mutex;
    std::vector<std::thread::id> toldOn;      // the thread of every first notification
    std::vector<std::thread::id> deliveredOn; // the thread of every call at a pass's end
    std::vector<size_t> dataPerDelivery;
    std::vector<Event> events;
    bool deferRefused = false;

private:
    static bool Proc(uint32_t, void* p1, uint64_t p2, uint32_t reserved, void* user)
    {
        auto* self = static_cast<ReadingThreadOwner*>(user);
        const auto id = static_cast<uint32_t>(p2);
        std::lock_guard<std::mutex> guard(self->mutex);
        if (reserved != WNET_NOTIFY_PASS_END)
        {
            self->toldOn.push_back(std::this_thread::get_id());
            if (!WNET_DeferToPassEnd(self->Target(), p1, p2))
                self->deferRefused = true;
            return true;
        }
        self->deliveredOn.push_back(std::this_thread::get_id());
        size_t data = 0;
        while (WNET_EVENT* e = self->m_pop(id))
        {
            data += e->nEventType == self->m_dataCode;
            self->events.push_back(TakeEvent(e));
        }
        self->dataPerDelivery.push_back(data);
        return true;
    }

    Pop m_pop;
    uint32_t m_dataCode;
};

class ReadPassTest : public TcpTest
{
protected:
    void SetUp() override
    {
        TcpTest::SetUp();
        m_owner = std::make_unique<ReadingThreadOwner>([tcp = m_tcp.get()](uint32_t id) { return tcp->PopupMsg(id, 0); },
                                                       WNET_EVENT_TCP_RECV_DATA);
    }
    // Freed after TearDown has stopped the managers, which may call it until then.
    std::unique_ptr<ReadingThreadOwner> m_owner;
};

TEST_F(ReadPassTest, DataIsDeliveredOnTheReadingThreadAfterThePass)
{
    EXPECT_FALSE(WNET_DeferToPassEnd(m_target, nullptr, 1)) << "no pass on the test's thread";

    ReadingThreadOwner& owner = *m_owner;
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    const WBASE_NOTIFY target = owner.Target();
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    ASSERT_TRUE(SendAll(peer.Get(), "hello"));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(owner.mutex);
        return Joined(owner.events, WNET_EVENT_TCP_RECV_DATA) == "hello";
    }));
    std::lock_guard<std::mutex> guard(owner.mutex);
    EXPECT_FALSE(owner.deferRefused);
    ASSERT_FALSE(owner.toldOn.empty());
    ASSERT_FALSE(owner.deliveredOn.empty());
    EXPECT_NE(owner.toldOn.front(), std::this_thread::get_id());
    EXPECT_EQ(owner.deliveredOn.front(), owner.toldOn.front()) << "the thread that read it";
}

// The peer sends far more than one batch of reads: the owner gets it all, never more than one
// batch of reads per delivery, and what waits in the kernel is read in later passes.
TEST_F(ReadPassTest, ABulkTransferArrivesWholeInBatchesOfReads)
{
    ReadingThreadOwner& owner = *m_owner;
    Fd peer;
    const uint32_t id = ConnectPair(&peer);
    ASSERT_NE(id, 0u);
    const WBASE_NOTIFY target = owner.Target();
    ASSERT_EQ(m_tcp->SetSockNotify(id, &target), WNET_OK);
    std::string bulk(8u << 20, '\0');
    for (size_t i = 0; i < bulk.size(); ++i)
        bulk[i] = static_cast<char>(i * 131 + (i >> 12));
    std::thread writer([&] { SendAll(peer.Get(), bulk); });
    const bool whole = WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(owner.mutex);
            return Joined(owner.events, WNET_EVENT_TCP_RECV_DATA).size() >= bulk.size();
        },
        20000);
    writer.join();
    ASSERT_TRUE(whole);
    std::lock_guard<std::mutex> guard(owner.mutex);
    EXPECT_EQ(Joined(owner.events, WNET_EVENT_TCP_RECV_DATA), bulk);
    ASSERT_FALSE(owner.dataPerDelivery.empty());
    EXPECT_LE(*std::max_element(owner.dataPerDelivery.begin(), owner.dataPerDelivery.end()),
              size_t{WNET_NETWORK::CReadPass::kReadsBeforeDelivery});
}

class UdpReadPassTest : public UdpTest
{
protected:
    void SetUp() override
    {
        UdpTest::SetUp();
        m_owner = std::make_unique<ReadingThreadOwner>([udp = m_udp.get()](uint32_t id) { return udp->PopupMsg(id, 0); },
                                                       WNET_EVENT_UDP_RECV_DATA);
    }
    std::unique_ptr<ReadingThreadOwner> m_owner;
};

// Datagrams reach such an owner on the thread that read them, after the pass, in order.
TEST_F(UdpReadPassTest, DatagramsAreDeliveredOnTheReadingThreadAfterThePass)
{
    ReadingThreadOwner& owner = *m_owner;
    uint16_t port = 0;
    const uint32_t id = Create(false, &port);
    ASSERT_NE(id, 0u);
    const WBASE_NOTIFY target = owner.Target();
    ASSERT_EQ(m_udp->SetSockNotify(id, &target), WNET_OK);
    PlainUdp peer;
    std::string expected;
    for (int i = 0; i < 50; ++i)
    {
        const std::string datagram = "datagram " + std::to_string(i) + ";";
        ASSERT_TRUE(peer.SendTo(port, datagram));
        expected += datagram;
    }
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> guard(owner.mutex);
        return Joined(owner.events, WNET_EVENT_UDP_RECV_DATA).size() >= expected.size();
    }));
    std::lock_guard<std::mutex> guard(owner.mutex);
    EXPECT_EQ(Joined(owner.events, WNET_EVENT_UDP_RECV_DATA), expected);
    EXPECT_FALSE(owner.deferRefused);
    ASSERT_FALSE(owner.toldOn.empty());
    ASSERT_FALSE(owner.deliveredOn.empty());
    EXPECT_NE(owner.deliveredOn.front(), std::this_thread::get_id());
    EXPECT_EQ(owner.deliveredOn.front(), owner.toldOn.front()) << "the thread that read them";
}

} // namespace
