// The reliable-UDP protocol state on a fake clock: two control blocks wired back to back
// through in-memory datagram queues that the tests may drop from or hold back.
#include "sessionmanager/kcp/kcp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using sessionlayer::CKcp;
using sessionlayer::TimeDiff;

namespace {

constexpr uint32_t kConv = 0x11223344;
constexpr int kMss = 1376;

struct Segment
{
    uint32_t conv, cmd, frg, wnd, ts, sn, una, len;
};

std::vector<Segment> ParseDatagram(const std::string& d)
{
    std::vector<Segment> out;
    size_t off = 0;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(d[at + i]);
        return v;
    };
    while (off + 24 <= d.size())
    {
        Segment s{u32(off), static_cast<uint8_t>(d[off + 4]), static_cast<uint8_t>(d[off + 5]),
                  static_cast<uint32_t>(static_cast<uint8_t>(d[off + 6]) | (static_cast<uint8_t>(d[off + 7]) << 8)),
                  u32(off + 8), u32(off + 12), u32(off + 16), u32(off + 20)};
        out.push_back(s);
        off += 24 + s.len;
    }
    return out;
}

std::string Header(uint32_t conv, uint8_t cmd, uint8_t frg, uint16_t wnd, uint32_t ts, uint32_t sn, uint32_t una,
                   uint32_t len)
{
    std::string h(24, '\0');
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<char>(v >> (8 * i));
    };
    put32(0, conv);
    h[4] = static_cast<char>(cmd);
    h[5] = static_cast<char>(frg);
    h[6] = static_cast<char>(wnd & 0xFF);
    h[7] = static_cast<char>(wnd >> 8);
    put32(8, ts);
    put32(12, sn);
    put32(16, una);
    put32(20, len);
    return h;
}

std::string Message(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7) & 0xFF);
    return s;
}

// Collects every datagram a control block emits.
struct Wire
{
    std::vector<std::string> datagrams;
    static int Output(const char* p, int n, CKcp*, void* user)
    {
        static_cast<Wire*>(user)->datagrams.emplace_back(p, static_cast<size_t>(n));
        return 0;
    }
};

// Two control blocks tuned as the session layer tunes them, joined by a fake network.
class KcpPair : public ::testing::Test
{
protected:
    KcpPair() : a(kConv, &wireA), b(kConv, &wireB)
    {
        for (CKcp* k : {&a, &b})
        {
            k->SetOutput(&Wire::Output);
            k->SetWindowSize(128, 128);
            k->SetNoDelay(1, 10, 2, 1);
            k->SetMinRto(30);
            k->SetFastResend(1);
        }
    }

    // Advances the clock by ms, services both sides and carries their datagrams across;
    // dropA/dropB decide per datagram (by its running index) whether the network loses it.
    void Step(uint32_t ms = 10)
    {
        now += ms;
        a.Update(now);
        b.Update(now);
        Carry(wireA, b, dropA, sentA);
        Carry(wireB, a, dropB, sentB);
    }

    void Carry(Wire& w, CKcp& to, const std::function<bool(size_t)>& drop, size_t& counter)
    {
        std::vector<std::string> ds;
        ds.swap(w.datagrams);
        for (const std::string& d : ds)
        {
            if (!drop || !drop(counter))
                to.Input(d.data(), static_cast<int64_t>(d.size()));
            ++counter;
        }
    }

    std::vector<std::string> Drain(CKcp& k)
    {
        std::vector<std::string> out;
        std::vector<char> buf(CKcp::kMaxMessage);
        for (;;)
        {
            const int n = k.Recv(buf.data(), static_cast<int>(buf.size()));
            if (n < 0)
                break;
            out.emplace_back(buf.data(), static_cast<size_t>(n));
        }
        return out;
    }

    Wire wireA, wireB;
    CKcp a, b;
    uint32_t now = 1000;
    std::function<bool(size_t)> dropA, dropB;
    size_t sentA = 0, sentB = 0;
};

TEST(KcpTimeDiff, WrapAwareDistances)
{
    struct Case
    {
        uint32_t a, b;
        int64_t expected;
    } cases[] = {
        {5, 0xFFFFFFF0u, 1},   // a wrapped clock counts as later
        {0, 999999, -999999},  // inside the window: the plain difference
        {999999, 0, 999999},
        {0, 1000000, 1},       // at the bound: treated as wrapped
        {1000000, 0, -1},
        {7, 7, 0},
        {0xFFFFFFF0u, 5, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeDiff(c.a, c.b), c.expected) << c.a << " - " << c.b;
}

TEST_F(KcpPair, FragmentsAtTheSegmentSize)
{
    struct Case
    {
        int len;
        std::vector<uint32_t> frg;
    } cases[] = {{1, {0}}, {kMss, {0}}, {kMss + 1, {1, 0}}, {3 * kMss, {2, 1, 0}}};
    for (const Case& c : cases)
    {
        CKcp k(kConv, &wireA);
        k.SetOutput(&Wire::Output);
        k.SetNoDelay(1, 10, 1, 1);
        wireA.datagrams.clear();
        const std::string m = Message(static_cast<size_t>(c.len), 1);
        ASSERT_EQ(k.Send(m.data(), c.len), 0);
        EXPECT_EQ(k.PendingBytes(), static_cast<uint32_t>(c.len));
        k.Update(0);
        std::vector<uint32_t> frg;
        size_t dataBytes = 0;
        for (const std::string& d : wireA.datagrams)
        {
            EXPECT_LE(d.size(), 1400u);
            for (const Segment& s : ParseDatagram(d))
            {
                EXPECT_EQ(s.conv, kConv);
                EXPECT_EQ(s.cmd, 81u);
                frg.push_back(s.frg);
                dataBytes += s.len;
            }
        }
        EXPECT_EQ(frg, c.frg) << c.len;
        EXPECT_EQ(dataBytes, static_cast<size_t>(c.len));
    }
}

TEST_F(KcpPair, RefusesEmptyOversizedAndOverflowingSends)
{
    const std::string big = Message(CKcp::kMaxMessage + 1, 2);
    EXPECT_EQ(a.Send(big.data(), 0), -1);
    EXPECT_EQ(a.Send(big.data(), -5), -1);
    EXPECT_EQ(a.Send(big.data(), CKcp::kMaxMessage + 1), -2);
    EXPECT_EQ(a.PendingBytes(), 0u);
    EXPECT_EQ(a.Send(big.data(), CKcp::kMaxMessage), 0);
    EXPECT_EQ(a.PendingBytes(), static_cast<uint32_t>(CKcp::kMaxMessage));

    // Without servicing, everything stays in the send queue until its limit.
    CKcp k(kConv, nullptr);
    for (uint32_t i = 0; i < CKcp::kSendQueueLimit; ++i)
        ASSERT_EQ(k.Send("x", 1), 0) << i;
    EXPECT_EQ(k.Send("x", 1), -1);
    EXPECT_EQ(k.PendingBytes(), CKcp::kSendQueueLimit);
}

TEST_F(KcpPair, DeliversMessagesInOrderAndSettlesPendingBytes)
{
    std::vector<std::string> sent;
    for (int i = 0; i < 20; ++i)
    {
        sent.push_back(Message(static_cast<size_t>(1 + i * 3001 % CKcp::kMaxMessage), i));
        ASSERT_EQ(a.Send(sent.back().data(), static_cast<int>(sent.back().size())), 0);
    }
    std::vector<std::string> got;
    for (int i = 0; i < 200 && got.size() < sent.size(); ++i)
    {
        Step();
        for (std::string& m : Drain(b))
            got.push_back(std::move(m));
    }
    EXPECT_EQ(got, sent);
    Step();
    Step();
    EXPECT_EQ(a.PendingBytes(), 0u);
    EXPECT_EQ(a.WaitingSegments(), 0u);
}

TEST_F(KcpPair, RecvReportsEmptyIncompleteAndShortBuffer)
{
    char small[10];
    EXPECT_EQ(b.Recv(small, sizeof(small)), -1);

    // Hold back the first fragment of a two-fragment message: the second waits in order.
    const std::string m = Message(kMss + 100, 3);
    ASSERT_EQ(a.Send(m.data(), static_cast<int>(m.size())), 0);
    a.Update(now += 10);
    ASSERT_EQ(wireA.datagrams.size(), 2u);
    b.Input(wireA.datagrams[1].data(), static_cast<int64_t>(wireA.datagrams[1].size()));
    EXPECT_EQ(b.Recv(small, sizeof(small)), -1); // sn 1 waits for sn 0: nothing queued yet
    b.Input(wireA.datagrams[0].data(), static_cast<int64_t>(wireA.datagrams[0].size()));
    wireA.datagrams.clear();
    EXPECT_EQ(b.Recv(small, sizeof(small)), -3);
    std::vector<char> buf(m.size());
    EXPECT_EQ(b.Recv(buf.data(), -static_cast<int>(buf.size())), static_cast<int>(m.size())); // peek
    EXPECT_EQ(b.Recv(buf.data(), static_cast<int>(buf.size())), static_cast<int>(m.size()));
    EXPECT_EQ(std::string(buf.begin(), buf.end()), m);
    EXPECT_EQ(b.Recv(buf.data(), static_cast<int>(buf.size())), -1);
}

TEST_F(KcpPair, IncompleteMessageAtHeadIsReportedAsNotComplete)
{
    // A single crafted segment announcing one more fragment to come.
    const std::string seg = Header(kConv, 81, 1, 128, 0, 0, 0, 4) + "abcd";
    ASSERT_EQ(b.Input(seg.data(), static_cast<int64_t>(seg.size())), 0);
    char buf[16];
    EXPECT_EQ(b.Recv(buf, sizeof(buf)), -2);
    const std::string last = Header(kConv, 81, 0, 128, 0, 1, 0, 2) + "ef";
    ASSERT_EQ(b.Input(last.data(), static_cast<int64_t>(last.size())), 0);
    ASSERT_EQ(b.Recv(buf, sizeof(buf)), 6);
    EXPECT_EQ(std::string(buf, 6), "abcdef");
}

TEST_F(KcpPair, InputRejectsMalformedDatagrams)
{
    const std::string good = Header(kConv, 81, 0, 128, 0, 0, 0, 3) + "abc";
    struct Case
    {
        const char* name;
        std::string bytes;
        int expected;
    } cases[] = {
        {"short", std::string(23, '\0'), -1},
        {"foreign conversation", Header(0x55667788, 81, 0, 128, 0, 0, 0, 3) + "abc" + good, -1},
        {"len past the end", Header(kConv, 81, 0, 128, 0, 0, 0, 10) + "abc", -2},
        {"unknown command", Header(kConv, 99, 0, 128, 0, 0, 0, 0) + good, -3},
    };
    for (const Case& c : cases)
    {
        CKcp k(kConv, nullptr);
        EXPECT_EQ(k.Input(c.bytes.data(), static_cast<int64_t>(c.bytes.size())), c.expected) << c.name;
        char buf[8];
        // Nothing of the datagram was taken, also not the good segment behind the bad one.
        EXPECT_EQ(k.Recv(buf, sizeof(buf)), -1) << c.name;
    }
    CKcp k(kConv, nullptr);
    EXPECT_EQ(k.Input(nullptr, 100), -1);
}

// A peer's message that can never be delivered must not hold up what comes behind it: a push
// whose fragment count reaches the receive window is refused unacknowledged (-4), and a whole
// message larger than the reader's buffer can be dropped so the next one comes through.
TEST_F(KcpPair, UndeliverableMessagesDoNotStallTheReceiver)
{
    char buf[16];
    const std::string unfit = Header(kConv, 81, 128, 128, 0, 0, 0, 4) + "abcd"; // window is 128
    EXPECT_EQ(b.Input(unfit.data(), static_cast<int64_t>(unfit.size())), -4);
    EXPECT_EQ(b.Recv(buf, sizeof(buf)), -1) << "the refused segment is not queued";
    b.Update(now += 10);
    for (const std::string& d : wireB.datagrams)
        for (const Segment& seg : ParseDatagram(d))
            EXPECT_NE(seg.cmd, 82u) << "the refused segment is not acknowledged";

    const std::string big = Header(kConv, 81, 1, 128, 0, 0, 0, 10) + std::string(10, 'x') +
                            Header(kConv, 81, 0, 128, 0, 1, 0, 10) + std::string(10, 'y') +
                            Header(kConv, 81, 0, 128, 0, 2, 0, 2) + "ok";
    ASSERT_EQ(b.Input(big.data(), static_cast<int64_t>(big.size())), 0);
    EXPECT_EQ(b.Recv(buf, sizeof(buf)), -3);
    EXPECT_EQ(b.DropMessage(), 20);
    ASSERT_EQ(b.Recv(buf, sizeof(buf)), 2);
    EXPECT_EQ(std::string(buf, 2), "ok");
    EXPECT_EQ(b.DropMessage(), -1);
}

TEST_F(KcpPair, DuplicateSegmentsAreDeliveredOnce)
{
    ASSERT_EQ(a.Send("hello", 5), 0);
    a.Update(now += 10);
    ASSERT_EQ(wireA.datagrams.size(), 1u);
    const std::string d = wireA.datagrams[0];
    wireA.datagrams.clear();
    for (int i = 0; i < 3; ++i)
        b.Input(d.data(), static_cast<int64_t>(d.size()));
    EXPECT_EQ(Drain(b), std::vector<std::string>{"hello"});
    b.Input(d.data(), static_cast<int64_t>(d.size())); // late copy after delivery
    EXPECT_TRUE(Drain(b).empty());
}

// A segment's retransmission keeps to its timeout and the flush schedule whether it first left
// at a turn of the schedule or at once, as it was sent.
class KcpFirstSend : public KcpPair, public ::testing::WithParamInterface<bool>
{
protected:
    // Sends a one-segment message the way the test names and carries it across.
    void SendOneSegment(const char* data, int len)
    {
        const bool atOnce = GetParam();
        if (atOnce)
            a.Update(now); // the first turn, with nothing to send yet
        ASSERT_EQ(a.Send(data, len), 0);
        if (!atOnce)
        {
            Step();
            return;
        }
        EXPECT_EQ(a.FlushNew(now), 1);
        Carry(wireA, b, dropA, sentA);
    }
};

TEST_P(KcpFirstSend, LostSegmentIsResentAfterItsTimeout)
{
    dropA = [](size_t i) { return i == 0; };
    SendOneSegment("first", 5);
    EXPECT_EQ(sentA, 1u);
    EXPECT_TRUE(Drain(b).empty());
    // The initial timeout is 200 ms; no-delay adds nothing to the first wait.
    uint32_t waited = 0;
    while (Drain(b).empty() && waited < 1000)
    {
        Step();
        waited += 10;
    }
    EXPECT_GE(waited, 180u);
    EXPECT_LE(waited, 220u);
    EXPECT_EQ(sentA, 2u);
    Step();
    EXPECT_EQ(a.PendingBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(AtTheTurnOrAtOnce, KcpFirstSend, ::testing::Bool());

// New data leaves as soon as the window admits it, without a turn of the flush schedule, and
// nothing else goes with it: acknowledgements owed wait for the turn, and no segment leaves twice.
TEST_F(KcpPair, FlushNewSendsWhatTheWindowAdmitsAndNothingElse)
{
    const auto segments = [](const std::vector<std::string>& datagrams) {
        std::vector<Segment> all;
        for (const std::string& d : datagrams)
            for (const Segment& s : ParseDatagram(d))
                all.push_back(s);
        return all;
    };
    // Nothing leaves before the first turn has set the clock.
    ASSERT_EQ(a.Send("early", 5), 0);
    EXPECT_EQ(a.FlushNew(now), 0);
    EXPECT_TRUE(wireA.datagrams.empty());
    Step();
    ASSERT_EQ(Drain(b), std::vector<std::string>{"early"});
    Step();
    wireA.datagrams.clear();

    // a owes b an acknowledgement, and may have two segments in flight.
    ASSERT_EQ(b.Send("ping", 4), 0);
    ASSERT_EQ(b.FlushNew(now), 1);
    Carry(wireB, a, dropB, sentB);
    a.SetWindowSize(2, 128);
    std::vector<std::string> sent;
    for (int i = 0; i < 3; ++i)
        sent.push_back(Message(kMss, 10 + i));
    for (const std::string& m : sent)
        ASSERT_EQ(a.Send(m.data(), kMss), 0);

    EXPECT_EQ(a.FlushNew(now + 3), 2);
    std::vector<Segment> out = segments(wireA.datagrams);
    ASSERT_EQ(out.size(), 2u);
    for (size_t i = 0; i < out.size(); ++i)
    {
        EXPECT_EQ(out[i].cmd, 81u);
        EXPECT_EQ(out[i].sn, 1u + i);
        EXPECT_EQ(out[i].ts, now + 3);
        EXPECT_EQ(out[i].una, 1u) << "what a took from b is acknowledged through una";
    }
    EXPECT_EQ(a.FlushNew(now + 3), 0) << "the window is full";
    Carry(wireA, b, dropA, sentA);

    // The turn sends the acknowledgement and no segment again.
    a.Update(now += 10);
    out = segments(wireA.datagrams);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].cmd, 82u);
    Carry(wireA, b, dropA, sentA);

    // b's acknowledgements open the window: the third segment leaves at once.
    b.Update(now);
    Carry(wireB, a, dropB, sentB);
    EXPECT_EQ(a.FlushNew(now), 1);
    out = segments(wireA.datagrams);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sn, 3u);
    Carry(wireA, b, dropA, sentA);
    EXPECT_EQ(Drain(b), sent);
}

// Segments that leave between turns carry the time they left, so an acknowledgement's round
// trip is measured against the clock it arrives at; the last turn's clock would be as old as
// the segment, give a round trip near 0 and a retransmission timeout at its minimum.
TEST_F(KcpPair, AcknowledgementIsTimedOnTheClockItArrivesAt)
{
    a.Update(now);
    b.Update(now);
    ASSERT_EQ(a.Send("x", 1), 0);
    ASSERT_EQ(a.FlushNew(now), 1);
    Carry(wireA, b, dropA, sentA);
    b.Update(now + 10);
    ASSERT_FALSE(wireB.datagrams.empty());
    for (const std::string& d : wireB.datagrams)
        a.Input(d.data(), static_cast<int64_t>(d.size()), now + 40);
    wireB.datagrams.clear();
    EXPECT_EQ(a.PendingBytes(), 0u);
    // A first sample of 40 ms: smoothed 40, variance 20, timeout 40 + 4 x 20.
    EXPECT_EQ(a.Rto(), 120u);
}

// A peer may echo any time in its acknowledgements: one from half a clock ago is a round trip
// of nearly 25 days, which must neither overflow the smoothing nor push the timeout past its
// ceiling.
TEST_F(KcpPair, AcknowledgementsEchoingAncientTimesKeepTheTimeoutAtItsCeiling)
{
    a.Update(now);
    for (int i = 0; i < 3; ++i)
    {
        const std::string ack = Header(kConv, 82, 0, 128, now - 0x7FFFFFF0u, 0, 0, 0);
        a.Input(ack.data(), static_cast<int64_t>(ack.size()), now);
    }
    EXPECT_EQ(a.Rto(), 60000u);
}

TEST_F(KcpPair, DuplicateAcknowledgementTriggersFastResend)
{
    // Three full segments go out in three datagrams of one flush; the first is lost, and the
    // acknowledgements of the later ones count as duplicates against it.
    dropA = [](size_t i) { return i == 0; };
    std::vector<std::string> sent;
    for (int i = 0; i < 3; ++i)
    {
        sent.push_back(Message(kMss, i));
        ASSERT_EQ(a.Send(sent.back().data(), kMss), 0);
    }
    const uint32_t rto = a.Rto();
    Step(); // out, first lost; the receiver acknowledges the other two
    Step(); // the acknowledgements arrive; the fast resend leaves with the next flush
    Step();
    EXPECT_EQ(sentA, 4u);
    EXPECT_LT(30u, rto); // all of this happened well inside the segment's own timeout
    EXPECT_EQ(Drain(b), sent);
}

TEST_F(KcpPair, ClosedWindowIsProbedAndReopens)
{
    b.SetWindowSize(128, 4);
    std::vector<std::string> sent;
    for (int i = 0; i < 10; ++i)
    {
        sent.push_back("m" + std::to_string(i));
        ASSERT_EQ(a.Send(sent.back().data(), static_cast<int>(sent.back().size())), 0);
    }
    for (int i = 0; i < 30; ++i)
        Step();
    // The reader has not read: its queue is full and it announced a zero window.
    EXPECT_EQ(a.RemoteWindow(), 0u);
    EXPECT_GT(a.PendingBytes(), 0u);

    // Reading reopens the window; the reader tells the sender without waiting for a probe.
    std::vector<std::string> got = Drain(b);
    EXPECT_GE(got.size(), 4u);
    EXPECT_LT(got.size(), sent.size());
    for (int i = 0; i < 100 && got.size() < sent.size(); ++i)
    {
        Step();
        for (std::string& m : Drain(b))
            got.push_back(std::move(m));
    }
    EXPECT_EQ(got, sent);
}

TEST_F(KcpPair, SenderProbesAZeroWindowThatIsNeverAnnounced)
{
    // The peer's only word was a zero window and then its tell got lost.
    const std::string zero = Header(kConv, 84, 0, 0, 0, 0, 0, 0);
    a.Update(now);
    ASSERT_EQ(a.Input(zero.data(), static_cast<int64_t>(zero.size())), 0);
    ASSERT_EQ(a.Send("x", 1), 0);
    wireA.datagrams.clear();
    auto probes = [&] {
        int n = 0;
        for (const std::string& d : wireA.datagrams)
            for (const Segment& s : ParseDatagram(d))
                n += s.cmd == 83 ? 1 : 0;
        wireA.datagrams.clear();
        return n;
    };
    a.Update(now += 10);
    EXPECT_EQ(probes(), 0);
    a.Update(now += 6990);
    EXPECT_EQ(probes(), 0);
    a.Update(now += 20);
    EXPECT_EQ(probes(), 1);
    // The next wait is one and a half times longer.
    a.Update(now += 10000);
    EXPECT_EQ(probes(), 0);
    a.Update(now += 500);
    EXPECT_EQ(probes(), 1);
}

TEST_F(KcpPair, DeadLinkAfterTwentyTransmissions)
{
    dropA = [](size_t) { return true; };
    ASSERT_EQ(a.Send("void", 4), 0);
    for (int i = 0; i < 20000 && a.State() == 0; ++i)
        Step(100);
    EXPECT_EQ(a.State(), 0xFFFFFFFFu);
    EXPECT_EQ(sentA, 20u);
}

TEST_F(KcpPair, SurvivesAClockThatWrapsUnderLoss)
{
    now = 0xFFFFFF00u;
    dropA = [](size_t i) { return i % 4 == 1; };
    dropB = [](size_t i) { return i % 5 == 2; };
    std::vector<std::string> sent, got;
    for (int i = 0; i < 100; ++i)
    {
        if (i < 40)
        {
            sent.push_back(Message(static_cast<size_t>(100 + i * 97), i));
            ASSERT_EQ(a.Send(sent.back().data(), static_cast<int>(sent.back().size())), 0);
        }
        Step();
        for (std::string& m : Drain(b))
            got.push_back(std::move(m));
    }
    for (int i = 0; i < 300 && got.size() < sent.size(); ++i)
    {
        Step();
        for (std::string& m : Drain(b))
            got.push_back(std::move(m));
    }
    EXPECT_LT(now, 0x10000u); // the run crossed zero
    EXPECT_EQ(got, sent);
}

TEST_F(KcpPair, CheckNamesTheNextDueTime)
{
    CKcp k(kConv, &wireA);
    k.SetOutput(&Wire::Output);
    EXPECT_EQ(k.Check(500), 500u); // never updated: due now
    k.SetNoDelay(1, 10, 1, 1);
    k.Update(1000);
    EXPECT_EQ(k.Check(1000), 1010u);
    EXPECT_EQ(k.Check(1005), 1010u);
    EXPECT_EQ(k.Check(1010), 1010u);
    // A jump of the clock far past the schedule makes it due at once.
    EXPECT_EQ(k.Check(50000), 50000u);
}

} // namespace

namespace {

// The check a session makes before it lets a datagram from a new address move it: what the
// peer could send now passes (recent duplicates too), anything outside the windows or not
// well formed does not, and the check itself changes nothing.
TEST_F(KcpPair, WindowCheckTakesWhatThePeerCouldSendAndNothingElse)
{
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(a.Send(Message(10, i).data(), 10), 0);
    Step();
    Step();
    ASSERT_EQ(Drain(b).size(), 3u); // b expects sn 3 next and has sent nothing itself
    ASSERT_EQ(a.Send(Message(10, 3).data(), 10), 0);
    a.Update(now += 10);
    ASSERT_FALSE(wireA.datagrams.empty());
    const std::string next = wireA.datagrams.back();

    const auto push = [](uint32_t sn, uint32_t una) { return Header(kConv, 81, 0, 128, 0, sn, una, 1) + "x"; };
    struct Case
    {
        const char* name;
        std::string datagram;
        bool inWindow;
    } cases[] = {
        {"the next push", next, true},
        {"a recent duplicate", push(0, 0), true},
        {"last of the receive window", push(3 + 127, 0), true},
        {"past the receive window", push(3 + 128, 0), false},
        {"oldest duplicate kept", push(3 - 128, 0), true},
        {"older than that", push(3 - 129, 0), false},
        {"una beyond what b sent", push(3, 1), false},
        {"ack of nothing b sent", Header(kConv, 82, 0, 128, 0, 0, 0, 0), false},
        {"window probe", Header(kConv, 83, 0, 128, 0, 0, 0, 0), true},
        {"foreign conversation", Header(0x55667788, 81, 0, 128, 0, 3, 0, 0), false},
        {"unknown command", Header(kConv, 99, 0, 128, 0, 3, 0, 0), false},
        {"len past the end", Header(kConv, 81, 0, 128, 0, 3, 0, 5) + "xy", false},
        {"trailing byte", push(3, 0) + "z", false},
        {"second segment out of window", push(3, 0) + push(5000, 0), false},
        {"short", std::string(10, '\0'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(b.IsInWindow(c.datagram.data(), static_cast<int64_t>(c.datagram.size())), c.inWindow) << c.name;

    // a has sn 3 outstanding: an ack for it passes, one for sn 4 does not.
    const std::string ack3 = Header(kConv, 82, 0, 128, 0, 3, 3, 0);
    const std::string ack4 = Header(kConv, 82, 0, 128, 0, 4, 3, 0);
    EXPECT_TRUE(a.IsInWindow(ack3.data(), static_cast<int64_t>(ack3.size())));
    EXPECT_FALSE(a.IsInWindow(ack4.data(), static_cast<int64_t>(ack4.size())));

    // Nothing above reached b's queues.
    EXPECT_TRUE(Drain(b).empty());
    b.Input(next.data(), static_cast<int64_t>(next.size()));
    const auto got = Drain(b);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], Message(10, 3));
}

} // namespace
