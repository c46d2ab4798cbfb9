// The whiteboard session's owner: opening, the outcome events, data, send-ready, and events of
// sessions that are not ours.
#include "FakeWBSession.h"
#include "WBStandIns.h"

#include "confproto/ConfMsgCodec.h"
#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/session/MsgDispatcher.h"
#include "multiwhiteboard/session/MultiWBSessionProcessor.h"
#include "multiwhiteboard/docmsg/XMLDocMsgDefs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <thread>
#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// A session manager that opens one session and hands out queued events.
class EventSession : public FakeWBSession
{
public:
    // The id that CreateSession hands out; a test sets it to 0 to play a failed creation.
    uint16_t nextId = 12;
    std::string address;
    // A copy of the record passed in, so a test can deliver notifications through it as the
    // session layer would.
    WBASE_NOTIFY notify{};
    std::vector<uint16_t> closed;
    std::deque<SESSION_EVENT2> events;
    // Atomic because the worker frees events while the test thread polls the count.
    std::atomic<size_t> freed{0};

    uint16_t CreateSession(const char* addr, int32_t, uint16_t, const WBASE_NOTIFY* n) override
    {
        address = addr ? addr : "";
        notify = *n;
        return nextId;
    }
    SESSION_EVENT2* GetSessionEvent(uint16_t) override
    {
        // A null return tells the caller that the queue is drained. The session id asked for is
        // ignored, so events of foreign sessions can be handed out too.
        if (events.empty())
            return nullptr;
        // One slot serves every event, so a returned pointer holds its event only until the next
        // call.
        m_current = events.front();
        events.pop_front();
        return &m_current;
    }
    HRESULT FreeSessionEvent(uint16_t, SESSION_EVENT2*) override
    {
        // There is no memory to give back, as the event lives in m_current; the count shows that
        // each event taken was returned.
        ++freed;
        return S_OK;
    }
    HRESULT CloseSession(uint16_t id) override
    {
        closed.push_back(id);
        return S_OK;
    }
    // Stores the data pointer without copying the bytes, so the caller's buffer must outlive the
    // drain.
    void Queue(uint32_t code, uint16_t id, uint8_t* data = nullptr, uint32_t length = 0)
    {
        SESSION_EVENT2 event{};
        event.dwEvent = code;
        event.wSessionID = id;
        event.pData = data;
        event.dwDataLen = length;
        events.push_back(event);
    }

private:
    SESSION_EVENT2 m_current{};
};

// Writes the callbacks into one list, so a test compares their order as well as their number.
class RecordingEvents : public ISessionEventNotify
{
public:
    std::vector<std::string> calls;
    void OnSessionCreated() override { calls.push_back("created"); }
    void OnSessionCreateFailed() override { calls.push_back("create failed"); }
    void OnSessionClosed() override { calls.push_back("closed"); }
};

class SessionProcessorTest : public ::testing::Test
{
protected:
    void Open()
    {
        // The four services must be set before CreateSession, which refuses to run without them. A
        // failed ASSERT below leaves Open but not the test that called it.
        processor.Init(&session, &allocator, &container, &events);
        ASSERT_TRUE(processor.CreateSession(dispatcher.SessionChannel(), 0x3A, "tcp://127.0.0.1:1"));
    }

    EventSession session;
    CMemoryAllocator allocator{nullptr};
    RecordingNotify notify;
    RecordingFileManager files;
    std::vector<WrittenMsg> written;
    XMLDocMsgProcessor docs{std::make_unique<RecordingWriter>(&written)};
    MapContainer container{&docs, &files, &notify};
    RecordingEvents events;
    // The last two members are destroyed first, while the services they point to still exist.
    // Tests that set a handler also stop the dispatcher themselves.
    MsgDispatcher dispatcher;
    MultiWBSessionProcessor processor;
};

TEST_F(SessionProcessorTest, CreateNeedsItsServicesAndReportsThroughTheSessionChannel)
{
    EXPECT_FALSE(processor.CreateSession(dispatcher.SessionChannel(), 1, "x")) << "not initialised";
    processor.Init(&session, &allocator, &container, nullptr);
    EXPECT_FALSE(processor.CreateSession(dispatcher.SessionChannel(), 1, "x")) << "one of four missing";
    processor.Init(&session, &allocator, &container, &events);
    EXPECT_FALSE(processor.CreateSession(nullptr, 1, "x"));
    // Id 0 means that the session layer made no session. The processor remains usable, as the next
    // attempt succeeds.
    session.nextId = 0;
    EXPECT_FALSE(processor.CreateSession(dispatcher.SessionChannel(), 1, "x"));
    session.nextId = 12;
    ASSERT_TRUE(processor.CreateSession(dispatcher.SessionChannel(), 1, "tcp://host:1"));
    EXPECT_EQ(processor.SessionId(), 12);
    EXPECT_EQ(session.address, "tcp://host:1");
    EXPECT_EQ(session.notify.nMsgID, WBMSG_DISPATCH_SESSION);
    // The record names the dispatcher as its user data, so notifications pass through it to the
    // worker and not straight to the processor.
    EXPECT_EQ(session.notify.pUserData, &dispatcher);
    processor.Close();
    // The second call finds id 0 and closes nothing, hence the single entry in closed.
    processor.Close();
    EXPECT_EQ(session.closed, std::vector<uint16_t>{12});
    EXPECT_EQ(processor.SessionId(), 0);
}

// The session layer announces a session once for many events: an announcement the worker takes
// before CreateSession has published the id must come back, or the session never speaks again.
TEST_F(SessionProcessorTest, AnAnnouncementBeforeTheIdIsPublishedIsReplayed)
{
    class EarlySession : public EventSession
    {
    public:
        MultiWBSessionProcessor* processor = nullptr;
        uint16_t CreateSession(const char* addr, int32_t type, uint16_t app, const WBASE_NOTIFY* n) override
        {
            // The base call stores the notify record and yields the id, but the processor learns
            // that id only when this override returns.
            const uint16_t id = EventSession::CreateSession(addr, type, app, n);
            Queue(SESSION_EVENT_CREATED, id);
            processor->OnSessionMsg(id); // the worker was quicker than the return
            return id;
        }
    };
    EarlySession early;
    early.processor = &processor;
    // Set before the session is created, because the replayed announcement comes back through this
    // channel.
    dispatcher.SessionChannel()->SetHandler(&processor);
    processor.Init(&early, &allocator, &container, &events);
    ASSERT_TRUE(processor.CreateSession(dispatcher.SessionChannel(), 0x3A, "tcp://127.0.0.1:1"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The replay runs on the worker, so the test polls for up to ten seconds. The freed count is
    // watched because it rises when an event has been taken and given back.
    while (early.freed.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(early.freed.load(), 1u) << "the created event was never taken";
    EXPECT_EQ(events.calls, std::vector<std::string>{"created"});
    // The worker uses early, a local of this test, so it is stopped before that object goes. Close
    // also still needs early for its CloseSession call.
    dispatcher.Stop();
    processor.Close();
}

TEST_F(SessionProcessorTest, OutcomeEventsOfOursNotifyOthersAreClosed)
{
    // No handler is set here, so OnSessionMsg is called directly and the whole drain runs on the
    // test thread.
    Open();
    session.Queue(SESSION_EVENT_CREATED, 12);
    session.Queue(SESSION_EVENT_CREATED, 40);
    session.Queue(SESSION_EVENT_CREATE_FAILED, 12);
    session.Queue(SESSION_EVENT_CLOSED, 41);
    session.Queue(SESSION_EVENT_RECONNECTING, 12);
    session.Queue(SESSION_EVENT_RECONNECTED, 42);
    session.Queue(SESSION_EVENT_CLOSED, 12);
    // An unknown code from a foreign session is taken and freed, but it neither notifies nor
    // closes session 43.
    session.Queue(0x2000, 43);
    processor.OnSessionMsg(99); // not ours: nothing taken
    EXPECT_EQ(session.events.size(), 8u);
    // One announcement drains the whole queue. Sessions 40 to 42 get closed, and reconnecting on
    // session 12 passes without a callback.
    processor.OnSessionMsg(12);
    EXPECT_TRUE(session.events.empty());
    EXPECT_EQ(session.freed, 8u);
    EXPECT_EQ(events.calls, (std::vector<std::string>{"created", "create failed", "closed"}));
    EXPECT_EQ(session.closed, (std::vector<uint16_t>{40, 41, 42}));
}

TEST_F(SessionProcessorTest, DataReachesTheBoardsAndSendReadyFlushesTheWriter)
{
    Open();
    ConfMsgCodec codec;
    const uint8_t body[] = {0x10, 0x15, 0x00, 0x00, 0x00, 0x00}; // login reply 0
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(codec.PackMsg(reinterpret_cast<const char*>(body), sizeof(body), &payload, &length));
    // Queue keeps the pointer it is given, and the event wants writable bytes, so the packed
    // message is copied into a vector that lives until both events are taken.
    std::vector<uint8_t> data(payload, payload + length);
    session.Queue(SESSION_EVENT_DATA, 12, data.data(), length);
    // Carries the same bytes as ours, so if it were accepted the login reply would appear twice in
    // container.calls.
    session.Queue(SESSION_EVENT_DATA, 77, data.data(), length); // another session's bytes
    processor.OnSessionMsg(12);
    EXPECT_EQ(container.calls, std::vector<std::string>{"OnLoginRep 0"});

    // A full window keeps the change waiting; send-ready on our session sends it.
    auto* writer = static_cast<XMLDocMsgWriter*>(processor.GetDocProcessor()->GetWriter());
    writer->SetLogin(true);
    session.full = true;
    // Returns true although nothing was sent: the change has been accepted and is waiting in the
    // writer.
    EXPECT_TRUE(writer->WriteClearDocReq());
    EXPECT_EQ(writer->Waiting(), 1u);
    session.full = false;
    session.Queue(SESSION_EVENT_SEND_READY, 12);
    processor.OnSessionMsg(12);
    EXPECT_EQ(writer->Waiting(), 0u);
    EXPECT_EQ(session.sent.size(), 1u);
}

TEST_F(SessionProcessorTest, EventsFlowFromTheNotifyRecordThroughTheWorker)
{
    Open();
    dispatcher.SessionChannel()->SetHandler(&processor);
    session.Queue(SESSION_EVENT_CREATED, 12);
    // Plays the session layer's part: code and id go through the stored record to the dispatcher,
    // whose worker then calls the processor.
    ASSERT_TRUE(WBASELIB::DeliverNotify(session.notify, reinterpret_cast<void*>(uintptr_t{SESSION_EVENT_CREATED}), 12));
    // At most 2000 rounds of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && session.freed == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The worker appends to events.calls, so it is stopped before the list is read.
    dispatcher.Stop();
    EXPECT_EQ(events.calls, std::vector<std::string>{"created"});
}

} // namespace
