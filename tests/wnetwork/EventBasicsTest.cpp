// The transport's shared pieces: the bounded event queue, event delivery, the event pool and
// the library's shared state.
#include "TransportTestUtil.h"

#include "wbase/WMemoryAllocator.h"
#include "wnetwork/SimpleMsgQueue.h"

#include <csignal>
#include <sys/ipc.h>
#include <sys/msg.h>

using namespace transporttest;
using WBASELIB::SimpleMsgQueue;
using WNET_NETWORK::CGlobalConfig;

// The queue holds the pointers themselves, so Pop is checked by address. At capacity 3 the
// reported count goes from 1 to 3, the fourth push is refused, and one Pop makes room for just one
// more: &values[3] goes in, &values[4] does not.
TEST(SimpleMsgQueueTest, HoldsCapacityThenRefusesUntilOnePopped)
{
    SimpleMsgQueue<int> queue(3);
    int values[5] = {1, 2, 3, 4, 5};
    uint32_t count = 0;
    EXPECT_TRUE(queue.Push(&values[0], &count));
    EXPECT_EQ(count, 1u);
    EXPECT_TRUE(queue.Push(&values[1]));
    EXPECT_TRUE(queue.Push(&values[2], &count));
    EXPECT_EQ(count, 3u);
    EXPECT_TRUE(queue.IsFull());
    EXPECT_FALSE(queue.Push(&values[3]));
    EXPECT_EQ(queue.Pop(), &values[0]);
    EXPECT_TRUE(queue.Push(&values[3]));
    EXPECT_FALSE(queue.Push(&values[4]));
}

// From the third push on, each push brings the count to 3 and one Pop takes it back to 2. The
// capacity of 4 is thus never reached, and no push may fail.
TEST(SimpleMsgQueueTest, KeepsOrderAcrossManyWrapArounds)
{
    SimpleMsgQueue<int> queue(4);
    std::vector<int> values(100);
    size_t next = 0;
    for (size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<int>(i);
        ASSERT_TRUE(queue.Push(&values[i]));
        // Keep between one and three elements queued so the indices wrap again and again.
        if (queue.GetCount() >= 3)
        {
            int* e = queue.Pop();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(*e, static_cast<int>(next++));
        }
    }
    // Two elements, 98 and 99, are still queued here. The final check of next catches elements
    // lost at the end, which the order checks alone would miss.
    while (int* e = queue.Pop())
        EXPECT_EQ(*e, static_cast<int>(next++));
    EXPECT_EQ(next, values.size());
}

// Closing blocks access but keeps the contents: the element pushed before Close is still at the
// front after Open.
TEST(SimpleMsgQueueTest, ClosedQueueRefusesPushAndPopUntilOpened)
{
    SimpleMsgQueue<int> queue(2);
    int a = 1, b = 2;
    ASSERT_TRUE(queue.Push(&a));
    queue.Close();
    EXPECT_FALSE(queue.Push(&b));
    EXPECT_EQ(queue.Pop(), nullptr);
    int copy = 0;
    EXPECT_FALSE(queue.CopyFront(&copy));
    queue.Open();
    // CopyFront copies the value out and leaves the element queued, so the Pop below still returns
    // &a.
    EXPECT_TRUE(queue.CopyFront(&copy));
    EXPECT_EQ(copy, 1);
    EXPECT_EQ(queue.Pop(), &a);
    EXPECT_EQ(queue.Pop(), nullptr);
}

// These cases need the library running: its allocator and event pool are used here without a call
// to Init.
class NotifyTest : public NetworkTest
{
};

// The notes are read without waiting, because a callback target is called before WNET_Notify
// returns.
TEST_F(NotifyTest, CallbackTargetReceivesEventCodeAndSocketId)
{
    NotifySink sink;
    const WBASE_NOTIFY target = sink.Target();
    EXPECT_TRUE(WNET_Notify(300, WNET_EVENT_TCP_RECV_DATA, &target));
    ASSERT_EQ(sink.Notes().size(), 1u);
    EXPECT_EQ(sink.Notes()[0].code, WNET_EVENT_TCP_RECV_DATA);
    EXPECT_EQ(sink.Notes()[0].id, 300u);

    // The target's own answer is the result.
    sink.SetAccept(false);
    EXPECT_FALSE(WNET_Notify(301, WNET_EVENT_TCP_CLOSED, &target));
}

TEST_F(NotifyTest, UndeliverableTargetsFailAndAreLogged)
{
    NetLogCapture& log = Log();
    EXPECT_FALSE(WNET_Notify(5, WNET_EVENT_TCP_CLOSED, nullptr));

    WBASE_NOTIFY noFunction = {};
    noFunction.nNotifyMode = WBASE_NOTIFYMODE_CALLBACK;
    EXPECT_FALSE(WNET_Notify(7, WNET_EVENT_TCP_CLOSED, &noFunction));

    WBASE_NOTIFY noQueue = {};
    noQueue.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    // In this mode nThreadID carries the queue identifier; -1 is what msgget returns on failure
    // and never names a queue.
    noQueue.nThreadID = -1;
    EXPECT_FALSE(WNET_Notify(8, WNET_EVENT_UDP_CLOSED, &noQueue));

    WBASE_NOTIFY unknownMode = {};
    unknownMode.nNotifyMode = 9;
    EXPECT_FALSE(WNET_Notify(9, WNET_EVENT_PING, &unknownMode));

    // Socket 9 is the last of the three logged failures, so its line is awaited before counting;
    // an earlier count could miss it.
    ASSERT_TRUE(log.WaitFor("sock = 9,"));
    EXPECT_EQ(log.Occurrences("WNET_Notify:Failed to notify event"), 3u);
    EXPECT_NE(log.All().find("eventtype = 4101,sock = 7,"), std::string::npos);
    // The null target fails silently.
    EXPECT_EQ(log.All().find("sock = 5,"), std::string::npos);
}

// nThreadMsg becomes the message type, which System V requires to be positive. The text is 20
// bytes long, with the event code in bytes 0 to 7 and the socket id in bytes 8 to 15.
TEST_F(NotifyTest, SystemVTargetGetsEventCodeAndSocketId)
{
    const int queue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_GE(queue, 0);
    WBASE_NOTIFY target = {};
    target.nNotifyMode = WBASE_NOTIFYMODE_SYSVQUEUE;
    target.nThreadID = queue;
    target.nThreadMsg = 202;
    EXPECT_TRUE(WNET_Notify(77, WNET_EVENT_UDP_RECV_DATA, &target));

    struct
    {
        long type;
        unsigned char text[20];
    } message = {};
    // The size passed to msgrcv leaves out the leading type, hence sizeof(message.text).
    // IPC_NOWAIT makes a missing message fail at once instead of hanging the test.
    ASSERT_EQ(msgrcv(queue, &message, sizeof(message.text), 0, IPC_NOWAIT), 20);
    // A System V queue outlives its process unless removed, so it goes before the contents are
    // checked.
    msgctl(queue, IPC_RMID, nullptr);
    EXPECT_EQ(message.type, 202);
    uint64_t code = 0, id = 0;
    std::memcpy(&code, message.text, 8);
    std::memcpy(&id, message.text + 8, 8);
    EXPECT_EQ(code, WNET_EVENT_UDP_RECV_DATA);
    EXPECT_EQ(id, 77u);
}

// This holds only while the library is not initialised, so a case in the same process that calls
// Init must also call Clear.
TEST(EventPoolTest, NoEventsBeforeInitAndNullFreeIsHarmless)
{
    EXPECT_EQ(WNET_AllocEvent(), nullptr);
    EXPECT_EQ(WNET_FreeEvent(0, nullptr), 0u);
}

TEST_F(NotifyTest, FreeEventReturnsItsBufferToThePool)
{
    WNET_EVENT* event = WNET_AllocEvent();
    ASSERT_NE(event, nullptr);
    WNET_NETWORK::WNET_EVENT2* pooled = WNET_NETWORK::ToEvent2(event);
    EXPECT_EQ(pooled->pBuffer, nullptr);
    WBASELIB::WBuffer* buffer = CGlobalConfig::GetMemoryAllocator()->Alloc(1500);
    ASSERT_NE(buffer, nullptr);
    buffer->AddRef(); // the test keeps a reference of its own to watch the count
    // The event takes over the reference that came from Alloc. That makes two references here, one
    // after WNET_FreeEvent and none after the test's own Release.
    pooled->pBuffer = buffer;
    EXPECT_EQ(WNET_FreeEvent(0, event), 0u);
    // The event dropped its reference: ours is the last one, and the buffer goes back now.
    EXPECT_EQ(buffer->Release(), 0);

    // An event that never had a buffer only goes back to the pool, and comes out cleared.
    WNET_EVENT* again = WNET_AllocEvent();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(WNET_NETWORK::ToEvent2(again)->pBuffer, nullptr);
    EXPECT_EQ(WNET_FreeEvent(0, again), 0u);
}

// Writing to a socket whose peer has gone raises SIGPIPE, which by default ends the process. Init
// is not counted: after two calls, a single Clear restores the handler and drops the allocator and
// the event pool.
TEST(GlobalConfigTest, IgnoresSigpipeWhileInitialisedAndRestoresAfterwards)
{
    struct sigaction before = {};
    sigaction(SIGPIPE, nullptr, &before);
    // The last handler check expects SIG_DFL, so the test must also start from it.
    ASSERT_EQ(before.sa_handler, SIG_DFL);

    ASSERT_EQ(CGlobalConfig::Init(nullptr), WNET_OK);
    EXPECT_EQ(CGlobalConfig::Init(nullptr), WNET_OK); // already running: nothing changes
    struct sigaction during = {};
    sigaction(SIGPIPE, nullptr, &during);
    EXPECT_EQ(during.sa_handler, SIG_IGN);
    EXPECT_NE(CGlobalConfig::GetMemoryAllocator(), nullptr);
    EXPECT_NE(CGlobalConfig::GetTimerManager(), nullptr);

    CGlobalConfig::Clear();
    struct sigaction after = {};
    sigaction(SIGPIPE, nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    EXPECT_EQ(CGlobalConfig::GetMemoryAllocator(), nullptr);
    EXPECT_EQ(WNET_AllocEvent(), nullptr);
}

// The whole record is compared, not just its strings. If only the first byte of "secret" were
// zeroed, the password would read as empty while "ecret" stayed in memory; memcmp finds such
// leftovers.
TEST(GlobalConfigTest, NullProxyConfigClearsTheWholeRecord)
{
    ASSERT_EQ(CGlobalConfig::Init(nullptr), WNET_OK);
    EXPECT_EQ(CGlobalConfig::GetProxyConfig().nProxyType, WNET_PROXY_NONE);
    WNET_PROXY_CONFIG config = {};
    config.nProxyType = WNET_PROXY_SOCKS5;
    std::strcpy(config.szProxyIP, "127.0.0.1");
    config.wProxyPort = 1080;
    std::strcpy(config.szUserName, "user");
    std::strcpy(config.szPassword, "secret");
    CGlobalConfig::SetProxyConfig(&config);
    CGlobalConfig::SetProxyConfig(nullptr);
    // No credential of the cleared configuration stays behind in the record.
    const WNET_PROXY_CONFIG after = CGlobalConfig::GetProxyConfig();
    WNET_PROXY_CONFIG none{};
    none.nProxyType = WNET_PROXY_NONE;
    EXPECT_EQ(std::memcmp(&after, &none, sizeof(after)), 0);
    CGlobalConfig::Clear();
    // The proxy configuration can still be read after Clear and is then empty, unlike the
    // allocator, which becomes null.
    EXPECT_STREQ(CGlobalConfig::GetProxyConfig().szProxyIP, "");
}
