// The send backlog: requests refused for now wait in order, later ones queue behind them, the
// limit holds, and the codec sends through it.
#include "FakeSessionManager.h"

#include "confproto/ConfMsgCodec.h"
#include "confproto/ConfSendBacklog.h"
#include "confproto/ConfXmlMsg.h"
#include "framework/ConfigCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using conftest::FakeSessionManager;

namespace {

// Tests the send backlog against a fake session whose SendData answers follow a script. Each test
// scripts the results, sends small tagged payloads, then plays the part of the send-ready event by
// calling OnSendReady and checks what reached the fake and what still waits. S_OK means sent at
// once, S_FALSE means kept for later. The fake has one script for all sessions, and an answer is
// used up only when SendData is really called, so a request that queues without trying leaves the
// script untouched. The last two tests put a codec in front of the backlog.
std::vector<uint8_t> Payload(char tag, size_t size = 10)
{
    return std::vector<uint8_t>(size, static_cast<uint8_t>(tag));
}

HRESULT Send(ConfSendBacklog& backlog, FakeSessionManager& sessions, uint16_t session,
             const std::vector<uint8_t>& payload)
{
    return backlog.Send(&sessions, session, payload.data(), static_cast<uint32_t>(payload.size()));
}

// Joins the first byte of each accepted payload in the order of acceptance, so one string such as
// "axbcd" shows both the content and the order.
std::string Tags(const FakeSessionManager& sessions)
{
    std::string tags;
    for (const conftest::SentPayload& sent : sessions.Sent())
        tags += static_cast<char>(sent.bytes[0]);
    return tags;
}

TEST(ConfSendBacklogTest, RefusedRequestsWaitAndKeepTheirOrder)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog;
    sessions.Script({S_OK, SESSION_E_PENDING});
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('a')), S_OK);
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('b')), S_FALSE);
    // Later requests of the session queue behind without trying the session.
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('c')), S_FALSE);
    // Another session is not held up.
    EXPECT_EQ(Send(backlog, sessions, 2, Payload('x')), S_OK);
    // a, b and x reached SendData; c did not, because b was already waiting.
    EXPECT_EQ(sessions.Attempts(), 3u);
    EXPECT_EQ(backlog.GetCount(1), 2u);
    // b and c wait with 10 bytes each; the accepted a and x count for nothing.
    EXPECT_EQ(backlog.GetBytes(), 20u);

    // Send-ready: one goes, then the session is full again.
    sessions.Script({S_OK, SESSION_E_PENDING});
    EXPECT_EQ(backlog.OnSendReady(&sessions, 1), 1u);
    EXPECT_EQ(backlog.GetCount(1), 1u);
    // The script is used up, so the fake would accept d now. It must still wait, or it would
    // overtake c.
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('d')), S_FALSE);
    EXPECT_EQ(backlog.OnSendReady(&sessions, 1), 2u);
    // x stands before b because order is kept within a session, not across sessions.
    EXPECT_EQ(Tags(sessions), "axbcd");
    EXPECT_EQ(backlog.GetBytes(), 0u);
    // With the queue empty again, a request goes straight to the session.
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('e')), S_OK);
}

TEST(ConfSendBacklogTest, TheLimitDropsWhatDoesNotFit)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog(ConfSendBacklog::kMinLimit);
    // Only the first attempt is refused. Had b or c reached the fake, it would have been accepted
    // and shown up in the tags.
    sessions.Script({SESSION_E_PENDING});
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('a', 40000)), S_FALSE);
    // 40000 + 30000 = 70000 bytes exceed the limit, while 40000 + 20000 = 60000 below still fit.
    // The refused b takes no room and does not stop later, smaller requests.
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('b', 30000)), E_OUTOFMEMORY);
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('c', 20000)), S_FALSE);
    EXPECT_EQ(backlog.GetCount(1), 2u);
    EXPECT_EQ(backlog.OnSendReady(&sessions, 1), 2u);
    EXPECT_EQ(Tags(sessions), "ac");
}

TEST(ConfSendBacklogTest, OtherFailuresAreNotKept)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog;
    sessions.Script({E_FAIL});
    // Only SESSION_E_PENDING makes a request wait; another failure goes back to the caller.
    EXPECT_EQ(Send(backlog, sessions, 1, Payload('a')), E_FAIL);
    EXPECT_EQ(backlog.GetCount(1), 0u);

    // While draining, a payload the session rejects outright is dropped and the next goes.
    sessions.Script({SESSION_E_PENDING});
    Send(backlog, sessions, 1, Payload('b'));
    // c queues behind b without an attempt, so the next script starts with b.
    Send(backlog, sessions, 1, Payload('c'));
    sessions.Script({E_INVALIDARG, S_OK});
    // Only payloads that were sent are counted: b leaves the queue uncounted, c counts as one.
    EXPECT_EQ(backlog.OnSendReady(&sessions, 1), 1u);
    EXPECT_EQ(Tags(sessions), "c");
    EXPECT_EQ(backlog.GetBytes(), 0u);
}

TEST(ConfSendBacklogTest, AClosedSessionDropsItsBacklog)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog;
    // Two refusals are needed, one per session, as each session's first request does try to send.
    sessions.Script({SESSION_E_PENDING, SESSION_E_PENDING});
    Send(backlog, sessions, 1, Payload('a'));
    Send(backlog, sessions, 2, Payload('b'));
    backlog.Drop(1);
    EXPECT_EQ(backlog.GetCount(1), 0u);
    // The 10 bytes left are those of session 2, which the drop of session 1 must not touch.
    EXPECT_EQ(backlog.GetBytes(), 10u);
    EXPECT_EQ(backlog.OnSendReady(&sessions, 1), 0u);
    backlog.Clear();
    EXPECT_EQ(backlog.GetBytes(), 0u);
}

TEST(ConfSendBacklogTest, TheLimitComesFromTheConfigurationCentre)
{
    CConfigCenter* config = new CConfigCenter(nullptr);
    config->AddRef();
    EXPECT_EQ(ConfSendBacklog::LimitFromConfig(nullptr), ConfSendBacklog::kDefaultLimit);
    // The key has not been set yet, which gives the default just as a null configuration does.
    EXPECT_EQ(ConfSendBacklog::LimitFromConfig(config), ConfSendBacklog::kDefaultLimit);
    struct Case
    {
        const char* value;
        size_t limit;
    } cases[] = {
        {"200000", 200000},
        {"10", ConfSendBacklog::kMinLimit},
        {"-5", ConfSendBacklog::kMinLimit},
        {"999999999999", ConfSendBacklog::kMaxLimit},
        {"lots", ConfSendBacklog::kDefaultLimit},
    };
    for (const Case& c : cases)
    {
        config->Set(ConfSendBacklog::kLimitKey, c.value);
        // EXPECT, not ASSERT: a failing case must not leave the test before the Release below.
        EXPECT_EQ(ConfSendBacklog::LimitFromConfig(config), c.limit) << c.value;
    }
    config->Release();
}

TEST(ConfSendBacklogTest, TheCodecSendsThroughItsBacklog)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog;
    ConfMsgCodec codec;
    ASSERT_TRUE(codec.Init(&sessions, 1));
    codec.SetBacklog(&backlog);
    tinyxml2::XMLDocument doc;
    sessions.Script({SESSION_E_PENDING});
    EXPECT_EQ(codec.SendMsg(XmlMsg_NewCmd(&doc, 6512), 3), S_FALSE);
    tinyxml2::XMLDocument second;
    // Queued behind the first command without an attempt, though the fake would accept it by now.
    EXPECT_EQ(codec.SendMsg(XmlMsg_NewCmd(&second, 6513), 3), S_FALSE);
    EXPECT_TRUE(sessions.Sent().empty());
    EXPECT_EQ(backlog.OnSendReady(&sessions, 3), 2u);
    const std::vector<conftest::SentPayload> sent = sessions.Sent();
    ASSERT_EQ(sent.size(), 2u);
    // One byte precedes the XML text in each payload, so the comparison starts at the second.
    EXPECT_EQ(std::string(sent[0].bytes.begin() + 1, sent[0].bytes.end()), R"(<cmd id="6512"/>)");
    EXPECT_EQ(std::string(sent[1].bytes.begin() + 1, sent[1].bytes.end()), R"(<cmd id="6513"/>)");
}

} // namespace

namespace {

// Two threads send through one codec while the session refuses now and then: every command
// arrives once, and each thread's commands keep their order.
TEST(ConfSendBacklogTest, ConcurrentSendersKeepTheirOrder)
{
    FakeSessionManager sessions;
    ConfSendBacklog backlog;
    ConfMsgCodec codec;
    ASSERT_TRUE(codec.Init(&sessions, 1));
    codec.SetBacklog(&backlog);
    constexpr int kPerThread = 200;
    // Of the 400 answers, 57 are refusals (i = 3, 10, ... 395). Attempts by the senders and the
    // drainer use them up in whatever order they come; after that the fake accepts everything.
    for (int i = 0; i < 2 * kPerThread; ++i)
        sessions.Script({i % 7 == 3 ? SESSION_E_PENDING : S_OK});
    std::atomic<bool> done{false};
    auto sender = [&](int thread) {
        for (int i = 0; i < kPerThread; ++i)
        {
            tinyxml2::XMLDocument doc;
            tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 6512);
            XmlMsg_AddValInt(cmd, "T", thread);
            XmlMsg_AddValInt(cmd, "N", i);
            // The result may be S_OK or S_FALSE depending on timing, so it is not checked; a lost
            // command shows in the counts below.
            codec.SendMsg(cmd, 1);
        }
    };
    // Stands in for send-ready events and races the senders, so that draining and queueing
    // overlap.
    std::thread drainer([&] {
        while (!done.load())
            backlog.OnSendReady(&sessions, 1);
    });
    std::thread a(sender, 0);
    std::thread b(sender, 1);
    a.join();
    b.join();
    done.store(true);
    drainer.join();
    // The drainer may stop right after a refusal, with requests still waiting. This loop ends
    // because every refusal uses up a scripted answer.
    while (backlog.GetCount(1) > 0)
        backlog.OnSendReady(&sessions, 1);

    int next[2] = {0, 0};
    ConfMsgCodec reader;
    for (const conftest::SentPayload& sent : sessions.Sent())
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* cmd = reader.ParseMsg(sent.bytes.data(), static_cast<uint32_t>(sent.bytes.size()), &doc);
        ASSERT_NE(cmd, nullptr);
        int32_t thread = -1;
        int32_t n = -1;
        XmlMsg_GetValInt(cmd, "T", &thread);
        XmlMsg_GetValInt(cmd, "N", &n);
        // Guards the index into next; a command without T keeps -1 and fails here.
        ASSERT_TRUE(thread == 0 || thread == 1);
        // Each thread's numbers must run 0, 1, 2 and so on. A lost, doubled or swapped command
        // breaks the run: with 5 missing, 6 meets an expected 5.
        EXPECT_EQ(n, next[thread]++);
    }
    // Catches commands lost at the end of a run, which leave no gap for the loop to see.
    EXPECT_EQ(next[0], kPerThread);
    EXPECT_EQ(next[1], kPerThread);
}

} // namespace
