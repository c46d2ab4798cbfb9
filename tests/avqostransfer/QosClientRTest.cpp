// The receive-side QoS client and its loss counting: sequence numbers across the wrap, reports
// and probes on their schedule, refused data units, and the whole path from a send-side client
// through FEC repair and retransmission to delivered frames.
#include "QosClientTestUtil.h"
#include "QosLogCapture.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/PacketLostState.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <set>

namespace avqos_transfer {
namespace {

using avqostest::Bytes;

TEST(PacketLostState, CountsLossAcrossTheWrapAndResetsOnJumps)
{
    struct Case
    {
        const char* name;
        std::vector<uint16_t> seqs;
        uint32_t expected, lost, longest;
    };
    const Case cases[] = {
        {"gap of two", {10, 11, 14}, 5, 2, 2},
        {"late unit", {10, 11, 14, 12}, 5, 1, 2},
        {"repeat", {5, 5, 5}, 1, 0, 0},
        {"wrap", {65535, 0}, 2, 0, 0},
        {"gap across the wrap", {65534, 1}, 4, 2, 2},
        {"late across the wrap", {65534, 1, 65535}, 4, 1, 2},
        {"jump forward", {100, 356}, 2, 0, 0},
        {"largest gap", {100, 355}, 256, 254, 254},
        {"jump measured across the wrap", {65500, 300}, 2, 0, 0},
        {"far behind", {1000, 700}, 2, 0, 0},
        {"near behind", {1000, 800}, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ManualQosClock clock(500);
        CPacketLostState state(&clock);
        for (uint16_t s : c.seqs)
            state.OnReceivePacket(s, 100);
        EXPECT_EQ(state.ExpectedCount(), c.expected);
        EXPECT_EQ(state.LostCount(), c.lost);
        clock.Advance(100);
        AVQosState out;
        state.GetState(&out);
        EXPECT_EQ(out.uiLostDuration, c.longest);
    }
}

TEST(PacketLostState, PeriodStatistics)
{
    ManualQosClock clock(0);
    CPacketLostState state(&clock);
    AVQosState out;
    out.uiLossRate = 9;
    state.GetState(&out); // nothing counted yet
    EXPECT_EQ(out.uiLossRate, 0u);
    EXPECT_EQ(out.uiRecvRate, 0u);
    for (uint16_t s : {0, 1, 2, 4, 5, 6, 7, 8, 9, 10})
        state.OnReceivePacket(s, 125);
    state.GetState(&out); // no time has passed: zeros, and the period goes on
    EXPECT_EQ(out.uiRecvRate, 0u);
    EXPECT_EQ(state.ExpectedCount(), 11u);
    clock.Advance(1000);
    state.GetState(&out);
    EXPECT_EQ(out.uiLossRate, 10u); // 1 of 11, rounded up
    EXPECT_EQ(out.uiLostDuration, 1u);
    EXPECT_EQ(out.uiRecvRate, 10u); // 1250 bytes in a second
    EXPECT_EQ(state.ExpectedCount(), 0u);
    clock.Advance(1000);
    state.OnReceivePacket(11, 100);
    state.GetState(&out);
    EXPECT_EQ(out.uiLossRate, 0u);
    EXPECT_EQ(out.uiLostDuration, 0u);
}

class ClientRTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qosclientr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config = std::make_unique<CParamConfig>(folder + "/QosCfg.xml");
        sender = std::make_unique<CAVQosClientS>(kMediaAudio, "ch", "sess", config.get(), &clock);
        sender->SetCallback(&senderOut, &senderState);
        sender->SetFEC(false, 4, 1);
        receiver = std::make_unique<CAVQosClientR>(kMediaAudio, "ch", "sess", &clock);
        receiver->SetCallback(&receiverOut, &sink);
    }
    void TearDown() override
    {
        receiver.reset();
        sender.reset();
        FrameDeleteDirectory(folder.c_str());
    }

    static Bytes Frame(uint32_t i) { return Bytes(160, static_cast<uint8_t>(i + 1)); }

    // Writes frames first..last-1 and hands their data units to the receiver, except the
    // sequence numbers in drop.
    void Send(uint32_t first, uint32_t last, const std::set<uint16_t>& drop = {})
    {
        for (uint32_t i = first; i < last; ++i)
        {
            const Bytes f = Frame(i);
            sender->WriteAudioSample(f.data(), 160, 20);
        }
        Forward(senderOut, drop);
    }
    // Hands every datagram of one side to the other (data units to the receiver, control
    // messages to the sender).
    void Forward(avqostest::RecordingTransport& from, const std::set<uint16_t>& drop = {})
    {
        for (const auto& d : from.Take())
        {
            if (d.data && drop.count(GetLE16(&d.bytes[2])))
                continue;
            if (d.data)
                receiver->OnRecvData(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
            else
                sender->OnRecvMsg(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()), "ch", "sess");
        }
    }
    std::vector<Bytes> TakeOfType(uint8_t firstByte)
    {
        std::vector<Bytes> out;
        for (const auto& d : receiverOut.Take())
        {
            if (d.bytes[0] == firstByte || (firstByte == 0x02 && (d.bytes[0] & 0x0F) == 2))
                out.push_back(d.bytes);
        }
        return out;
    }

    avqostest::QosLogCapture log;
    std::string folder;
    std::unique_ptr<CParamConfig> config;
    ManualQosClock clock{5000};
    avqostest::RecordingTransport senderOut;
    avqostest::RecordingTransport receiverOut;
    avqostest::RecordingState senderState;
    avqostest::FrameSink sink;
    std::unique_ptr<CAVQosClientS> sender;
    std::unique_ptr<CAVQosClientR> receiver;
};

// One unit lost in a group is rebuilt from its parity; two are asked for again, resent by the
// sender, and every frame comes out once. An audio frame leaves as it arrives: the repaired
// ones follow frames sent after them.
TEST_F(ClientRTest, FecRepairsOneLossAndRetransmissionRepairsTwo)
{
    Send(0, 16, {1, 9, 10});
    const auto nacks = TakeOfType(0x23);
    ASSERT_EQ(nacks.size(), 1u);
    ASSERT_EQ(nacks[0].size(), 8u);
    EXPECT_EQ(GetLE16(&nacks[0][4]), 2u);      // group 2
    EXPECT_EQ(GetLE16(&nacks[0][6]), 0x0006u); // units 1 and 2
    sender->OnRecvMsg(nacks[0].data(), 8, "ch", "sess");
    Forward(senderOut);
    ASSERT_EQ(sink.frames.size(), 16u);
    auto position = [&](uint32_t i) {
        return std::find(sink.frames.begin(), sink.frames.end(), Frame(i)) - sink.frames.begin();
    };
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::count(sink.frames.begin(), sink.frames.end(), Frame(i)), 1) << i;
    EXPECT_GT(position(1), position(2)) << "not held behind the loss";
    EXPECT_GT(position(9), position(11));
    EXPECT_EQ(receiver->GetFramesDelivered(), 16u);

    // The report shows the loss before recovery and none after it.
    clock.Advance(1000);
    receiver->OnPeriodic();
    const auto reports = TakeOfType(0x02);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 16u); // no round trip measured yet
    EXPECT_EQ(reports[0][1], 17);      // 3 of 18 sequence numbers, rounded up
    EXPECT_EQ(reports[0][2], 2);       // longest run
    EXPECT_EQ(reports[0][3], 0);
    AVQosState state;
    ASSERT_EQ(receiver->GetQosState(&state), S_OK);
    EXPECT_EQ(state.uiLossRate, 17u);
    EXPECT_EQ(state.uiFecLossRate, 0u);
    EXPECT_EQ(receiver->GetQosState(nullptr), E_POINTER);
}

TEST_F(ClientRTest, NoRetransmissionRequestsWithNackOff)
{
    receiver->SetNackParam(false);
    Send(0, 16, {9, 10});
    EXPECT_TRUE(TakeOfType(0x23).empty());
    clock.Advance(1000);
    receiver->OnPeriodic();
    EXPECT_TRUE(TakeOfType(0x23).empty());
}

TEST_F(ClientRTest, NoReportBeforeSevenUnitsAreExpected)
{
    Send(0, 6);
    for (int i = 0; i < 5; ++i)
    {
        clock.Advance(1000);
        receiver->OnPeriodic();
    }
    EXPECT_TRUE(TakeOfType(0x02).empty());
    Send(6, 7);
    receiver->OnPeriodic();
    EXPECT_EQ(TakeOfType(0x02).size(), 1u);
    EXPECT_EQ(receiver->GetReportSeq(), 1);
    // The next one a second later, not before.
    Send(7, 20);
    clock.Advance(999);
    receiver->OnPeriodic();
    EXPECT_TRUE(TakeOfType(0x02).empty());
    clock.Advance(1);
    receiver->OnPeriodic();
    const auto reports = TakeOfType(0x02);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(GetLE16(&reports[0][12]), 1u);
}

TEST_F(ClientRTest, ProbesOnceASecondAndAnEchoOfNowIsOneMillisecond)
{
    receiver->OnPeriodic();
    auto probes = TakeOfType(0x33);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0], avqostest::RttMsg(2, clock.Now()));
    clock.Advance(999);
    receiver->OnPeriodic();
    EXPECT_TRUE(TakeOfType(0x33).empty());
    clock.Advance(1);
    receiver->OnPeriodic();
    EXPECT_EQ(TakeOfType(0x33).size(), 1u);

    const Bytes echo = avqostest::RttMsg(3, clock.Now());
    receiver->OnRecvMsg(echo.data(), static_cast<uint32_t>(echo.size()));
    EXPECT_EQ(receiver->GetSmoothedRtt(), 1u);
    // A measured round trip rides in the next report.
    Send(0, 8);
    clock.Advance(1000);
    receiver->OnPeriodic();
    const auto reports = TakeOfType(0x02);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].size(), 20u);
    EXPECT_EQ(reports[0][0], 0x12);
    EXPECT_EQ(GetLE32(&reports[0][14]), 1u);

    // A probe from the other side is echoed back unchanged but for its kind.
    const Bytes probe = avqostest::RttMsg(2, 4242);
    receiver->OnRecvMsg(probe.data(), 8);
    const auto echoes = TakeOfType(0x33);
    ASSERT_EQ(echoes.size(), 1u);
    EXPECT_EQ(echoes[0], avqostest::RttMsg(3, 4242));
}

TEST_F(ClientRTest, DataUnitsWithAnImpossibleUnitLengthAreRefused)
{
    for (uint32_t unitLength : {1u, 1003u})
    {
        SCOPED_TRACE(unitLength);
        Bytes unit(4 + unitLength, 0);
        unit[0] = 0x11;
        receiver->OnRecvData(unit.data(), static_cast<uint32_t>(unit.size()));
    }
    // The parser already drops them whole; the client would refuse them too.
    EXPECT_EQ(log.Count("data len[1007] err"), 1u);
    EXPECT_EQ(log.Count("data len[5] err"), 1u);
    EXPECT_TRUE(sink.frames.empty());
    // Refused before the loss counting: the first real unit still starts the stream.
    Send(0, 8);
    EXPECT_EQ(sink.frames.size(), 8u);
}

TEST_F(ClientRTest, ChannelInfoIsCutAndTerminated)
{
    CAVQosClientR client(kMediaVideo, "channel-1", "session-22", &clock);
    int type = 0;
    char channel[64];
    char session[64];
    ASSERT_EQ(client.GetChannelInfo(&type, channel, sizeof(channel), session, sizeof(session)), S_OK);
    EXPECT_EQ(type, kMediaVideo);
    EXPECT_STREQ(channel, "channel-1");
    EXPECT_STREQ(session, "session-22");
    char small[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(client.GetChannelInfo(nullptr, small, sizeof(small), nullptr, 0), S_OK);
    EXPECT_STREQ(small, "cha");
    EXPECT_EQ(client.GetChannelInfo(nullptr, nullptr, 10, nullptr, 10), S_OK);
}

TEST_F(ClientRTest, ResolutionRequestsGoToTheSender)
{
    ASSERT_EQ(receiver->RequestResolution(640, 360), S_OK);
    const auto sent = TakeOfType(0x13);
    ASSERT_EQ(sent.size(), 1u);
    sender->OnRecvMsg(sent[0].data(), static_cast<uint32_t>(sent[0].size()), "ch", "sess");
    ASSERT_EQ(senderState.resolutions.size(), 1u);
    EXPECT_EQ(senderState.resolutions[0], std::make_pair(uint16_t{640}, uint16_t{360}));
}

// Six seconds of a stream at 50 frames a second with every 20th unit lost: six reports, one
// record, keys in their order.
TEST_F(ClientRTest, SixReportsMakeOneStatisticsRecord)
{
    receiver->SetStreamID(9);
    const Bytes echo = avqostest::RttMsg(3, clock.Now() - 40);
    receiver->OnRecvMsg(echo.data(), 8);
    uint32_t frame = 0;
    for (int ms = 0; ms < 6100; ms += 10)
    {
        clock.Advance(10);
        if (ms % 20 == 0)
        {
            std::set<uint16_t> drop;
            if (frame % 20 == 7)
                drop.insert(static_cast<uint16_t>(frame));
            Send(frame, frame + 1, drop);
            ++frame;
        }
        receiver->OnPeriodic();
        Forward(receiverOut); // reports, probes and NACKs to the sender
    }
    std::vector<std::string> records;
    for (const auto& line : log.Lines())
    {
        if (line.find("{\"title\":\"cliaudrcv\"") != std::string::npos)
            records.push_back(line.substr(line.find('{')));
    }
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::string> keys = {
        "title", "stmid", "recordType", "channelId", "sessionId", "protocol", "mediaDir", "seqnum",
        "staTime", "mediaType", "FPS", "bitRate", "mBitRate", "plr", "nackplr", "fplr", "qosplr",
        "fplc", "pld", "badfr", "rtt"};
    EXPECT_EQ(avqostest::JsonKeys(records[0]), keys) << records[0];
    for (const char* part : {"\"stmid\":9", "\"seqnum\":5", "\"staTime\":6000", "\"FPS\":50",
                             "\"plr\":5", "\"fplr\":0", "\"fplc\":0", "\"badfr\":0", "\"rtt\":40",
                             "\"mediaDir\":\"R\"", "\"mediaType\":\"audio\""})
        EXPECT_NE(records[0].find(part), std::string::npos) << part << " in " << records[0];
    // Every frame but those still waiting for their group came out.
    EXPECT_GE(sink.frames.size(), frame - 4);
}

} // namespace
} // namespace avqos_transfer
