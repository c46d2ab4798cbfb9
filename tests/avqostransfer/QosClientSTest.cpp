// The send-side QoS client: data units and parity placement, a video frame's end sent with it,
// group size at low video rates, answers to NACK requests and probes, the round-trip verdict
// and the quality flag, and the statistics record.
#include "QosClientTestUtil.h"
#include "QosLogCapture.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/RttTrend.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace avqos_transfer {
namespace {

using avqostest::Bytes;
using avqostest::Datagram;

class ClientSTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qosclients-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        config = std::make_unique<CParamConfig>(folder + "/QosCfg.xml");
    }
    void TearDown() override
    {
        client.reset();
        FrameDeleteDirectory(folder.c_str());
    }

    void Make(uint8_t mediaType)
    {
        client = std::make_unique<CAVQosClientS>(mediaType, "ch", "sess", config.get(), &clock);
        client->SetCallback(&transport, &state);
    }
    void Recv(const Bytes& datagram, const char* fromId = "from", const char* fromParam = "param")
    {
        client->OnRecvMsg(datagram.data(), static_cast<uint32_t>(datagram.size()), fromId, fromParam);
    }
    void WriteAudio(uint32_t count, uint32_t length = 160)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const Bytes frame(length, static_cast<uint8_t>(i));
            ASSERT_EQ(client->WriteAudioSample(frame.data(), length, 20), S_OK);
        }
    }

    avqostest::QosLogCapture log;
    std::string folder;
    std::unique_ptr<CParamConfig> config;
    ManualQosClock clock{1000};
    avqostest::RecordingTransport transport;
    avqostest::RecordingState state;
    std::unique_ptr<CAVQosClientS> client;
};

// Each frame leaves at once; from the second group on, the first frame's data unit also carries
// the previous group's parity unit, in front.
TEST_F(ClientSTest, AudioGroupsCarryThePreviousGroupsParityInFront)
{
    Make(kMediaAudio);
    ASSERT_EQ(client->SetFEC(false, 4, 1), S_OK);
    WriteAudio(12);
    const auto sent = transport.Take();
    ASSERT_EQ(sent.size(), 12u);
    for (uint32_t i = 0; i < sent.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Bytes& d = sent[i].bytes;
        ASSERT_TRUE(sent[i].data);
        const bool withParity = i >= 4 && i % 4 == 0;
        const uint32_t units = withParity ? 2 : 1;
        EXPECT_EQ(d.size(), 4 + units * 162u);
        EXPECT_EQ(d[0], units * 16 + 1);
        EXPECT_EQ(d[1], 3); // k - 1; r = 1 is written as 0
        EXPECT_EQ(GetLE16(&d[2]), i);
        const uint16_t last = GetLE16(&d[4 + (units - 1) * 162]);
        EXPECT_EQ(FecHdrGetGroupSeq(last), i / 4);
        EXPECT_EQ(FecHdrGetIndex(last), i % 4);
        if (withParity)
        {
            const uint16_t parity = GetLE16(&d[4]);
            EXPECT_EQ(FecHdrGetGroupSeq(parity), i / 4 - 1);
            EXPECT_EQ(FecHdrGetIndex(parity), 4u);
        }
        EXPECT_EQ(sent[i].channelId, "ch");
        EXPECT_EQ(sent[i].sessionId, "sess");
    }
}

// Long groups at a low encoder rate would hold a frame's repair back: k drops to 8 or 12 and r
// follows in proportion.
TEST_F(ClientSTest, VideoGroupsShrinkAtLowEncoderRates)
{
    struct Case
    {
        int bitrate;
        uint32_t k, r;
    };
    for (const Case c : {Case{150000, 8, 4}, Case{199999, 8, 4}, Case{300000, 12, 6},
                         Case{399999, 12, 6}, Case{400000, 16, 8}})
    {
        SCOPED_TRACE(c.bitrate);
        Make(kMediaVideo);
        state.bitrate = c.bitrate;
        client->SetFEC(false, 16, 8);
        const Bytes frame(3000, 7);
        ASSERT_EQ(client->WriteVideoSample(frame.data(), 3000, true), S_OK);
        uint32_t k = 0, r = 0, len = 0;
        client->GetFecParam(&k, &r, &len);
        EXPECT_EQ(k, c.k);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(len, 1000u);
        transport.Take();
    }
}

// A video frame's last FEC frame leaves with the frame: a frame followed by no other reaches the
// receiver whole while the clock stands still, whether it fills its last FEC frame or not.
TEST_F(ClientSTest, AVideoFrameFollowedByNoOtherArrivesWhole)
{
    Make(kMediaVideo);
    avqostest::RecordingTransport back;
    avqostest::FrameSink sink;
    CAVQosClientR receiver(kMediaVideo, "ch", "sess", &clock);
    receiver.SetCallback(&back, &sink);
    // One FEC frame, three, one flushed for want of room, one left to the tail.
    const uint32_t lengths[] = {100, 2000, 984, 983};
    for (uint32_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(lengths[i]);
        Bytes frame(lengths[i]);
        for (uint32_t b = 0; b < frame.size(); ++b)
            frame[b] = static_cast<uint8_t>(i * 31 + b * 7);
        ASSERT_EQ(client->WriteVideoSample(frame.data(), lengths[i], i == 0), S_OK);
        for (const auto& d : transport.Take())
        {
            ASSERT_TRUE(d.data);
            receiver.OnRecvData(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
        }
        ASSERT_EQ(sink.frames.size(), i + 1) << "delivered without waiting for another frame";
        EXPECT_EQ(sink.frames.back(), frame);
    }
}

// A video frame whose end is lost and that no other frame follows is asked for after a short
// pause, not when the next frame shows the loss, and arrives whole with the resend; a pause
// with nothing missing asks for nothing.
TEST_F(ClientSTest, AVideoFrameWhoseEndIsLostIsAskedForAfterAPause)
{
    Make(kMediaVideo);
    avqostest::RecordingTransport back;
    avqostest::FrameSink sink;
    CAVQosClientR receiver(kMediaVideo, "ch", "sess", &clock);
    receiver.SetCallback(&back, &sink);
    const auto frameOf = [](uint32_t i) {
        Bytes frame(3000);
        for (uint32_t b = 0; b < frame.size(); ++b)
            frame[b] = static_cast<uint8_t>(i * 31 + b * 7);
        return frame;
    };
    // Hands the sender's datagrams to the receiver, all but the last `lose`.
    const auto forward = [&](size_t lose) {
        auto sent = transport.Take();
        sent.resize(sent.size() - std::min(lose, sent.size()));
        for (const auto& d : sent)
            receiver.OnRecvData(d.bytes.data(), static_cast<uint32_t>(d.bytes.size()));
    };
    const auto requests = [&] {
        std::vector<Bytes> out;
        for (const auto& d : back.Take())
            if (d.bytes[0] == 0x23)
                out.push_back(d.bytes);
        return out;
    };
    // Enough frames for the first groups to have gone by.
    for (uint32_t i = 0; i < 10; ++i)
    {
        ASSERT_EQ(client->WriteVideoSample(frameOf(i).data(), 3000, i == 0), S_OK);
        forward(0);
    }
    ASSERT_EQ(sink.frames.size(), 10u);
    clock.Advance(100);
    receiver.OnPeriodic();
    EXPECT_TRUE(requests().empty()) << "nothing missing";

    ASSERT_EQ(client->WriteVideoSample(frameOf(10).data(), 3000, false), S_OK);
    forward(1);
    ASSERT_EQ(sink.frames.size(), 10u);
    EXPECT_EQ(receiver.NextWorkInMs(), CAVQosClientR::kStallNackMs);
    clock.Advance(CAVQosClientR::kStallNackMs - 1);
    receiver.OnPeriodic();
    EXPECT_TRUE(requests().empty());
    clock.Advance(1);
    receiver.OnPeriodic();
    const auto asked = requests();
    ASSERT_EQ(asked.size(), 1u);
    Recv(asked[0]);
    forward(0);
    ASSERT_EQ(sink.frames.size(), 11u);
    EXPECT_EQ(sink.frames.back(), frameOf(10));
    clock.Advance(100);
    receiver.OnPeriodic();
    EXPECT_TRUE(requests().empty());
}

TEST_F(ClientSTest, WrongMediaTypeIsRefused)
{
    const Bytes frame(100, 1);
    Make(kMediaVideo);
    EXPECT_EQ(client->WriteAudioSample(frame.data(), 100, 20), E_INVALIDARG);
    Make(kMediaAudio);
    EXPECT_EQ(client->WriteVideoSample(frame.data(), 100, true), E_INVALIDARG);
    // An audio frame is one FEC frame: one that cannot be one is refused, not lost quietly.
    const Bytes big(1001, 1);
    EXPECT_EQ(client->WriteAudioSample(big.data(), 1001, 20), E_INVALIDARG);
    EXPECT_EQ(client->WriteAudioSample(nullptr, 100, 20), E_INVALIDARG);
    EXPECT_TRUE(transport.Take().empty());
    EXPECT_EQ(log.Count("media type is not audio"), 1u);
}

TEST_F(ClientSTest, NackRequestsAreAnsweredFromTheKeptUnits)
{
    Make(kMediaAudio);
    client->SetFEC(false, 4, 1);
    WriteAudio(8);
    transport.Take();

    // Units 0 and 2 of group 0, unit 1 of group 1; group 40 was never sent.
    Recv(avqostest::NackMsg({{0, 0x0005}, {1, 0x0002}, {40, 0x0001}}));
    auto sent = transport.Take();
    ASSERT_EQ(sent.size(), 3u);
    const uint32_t expect[][2] = {{0, 0}, {0, 2}, {1, 1}};
    for (size_t i = 0; i < sent.size(); ++i)
    {
        const Bytes& d = sent[i].bytes;
        ASSERT_EQ(d.size(), 4 + 162u);
        EXPECT_EQ(d[0], 0x11);
        EXPECT_EQ(GetLE16(&d[2]), 8 + i); // sequence numbers go on
        EXPECT_EQ(FecHdrGetGroupSeq(GetLE16(&d[4])), expect[i][0]);
        EXPECT_EQ(FecHdrGetIndex(GetLE16(&d[4])), expect[i][1]);
        EXPECT_EQ(d[6], static_cast<uint8_t>(expect[i][0] * 4 + expect[i][1]));
    }
    EXPECT_EQ(client->GetRetransmittedUnits(), 3u);

    // Nothing is resent with retransmission off, nor while the path's delay is climbing.
    client->SetNackParam(false);
    Recv(avqostest::NackMsg({{0, 0x0001}}));
    EXPECT_TRUE(transport.Take().empty());
    client->SetNackParam(true);
    Recv(avqostest::Report(0, 0, 0, 100, 0, 600));
    ASSERT_TRUE(client->IsRttBad());
    transport.Take();
    Recv(avqostest::NackMsg({{0, 0x0001}}));
    EXPECT_TRUE(transport.Take().empty());
}

TEST(RttTrend, TrendAndVerdictOfASampleSeries)
{
    struct Step
    {
        uint32_t sample;
        double trend;
        bool bad;
        uint32_t smoothed;
    };
    const Step steps[] = {{20, 2.0, false, 20},   {90, 8.8, true, 28},     {85, 7.42, true, 35},
                          {85, 6.678, true, 41},  {85, 6.0102, true, 46},  {85, 5.40918, false, 50}};
    RttTrend rtt;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.sample);
        EXPECT_EQ(rtt.Update(s.sample), s.bad);
        EXPECT_NEAR(rtt.Trend(), s.trend, 1e-9);
        EXPECT_EQ(rtt.Smoothed(), s.smoothed);
    }
    // Far above 500 ms is always bad; below 40 ms never, however steep the rise.
    RttTrend slow;
    EXPECT_TRUE(slow.Update(600));
    EXPECT_TRUE(slow.Update(600));
    RttTrend fast;
    fast.Update(0);
    EXPECT_FALSE(fast.Update(39));
}

// The quality flag follows each report's round-trip verdict: set while the delay climbs,
// cleared once it settles. A report without a round trip changes neither.
TEST_F(ClientSTest, QualityFlagFollowsTheRoundTripVerdict)
{
    Make(kMediaAudio);
    const uint32_t rtts[] = {20, 90, 85, 85, 85, 85};
    const bool bad[] = {false, true, true, true, true, false};
    uint16_t seq = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        clock.Advance(1000);
        Recv(avqostest::Report(5, 1, 0, 100, seq++, rtts[i]));
        AVQosState s;
        ASSERT_EQ(client->GetQosState(&s), S_OK);
        EXPECT_EQ(s.bQualityBad, bad[i] ? 1u : 0u) << i;
        EXPECT_EQ(s.uiRtt, rtts[i]);
        EXPECT_EQ(state.states.back().bQualityBad, s.bQualityBad);
    }
    EXPECT_EQ(client->GetSmoothedRtt(), 50u);
    Recv(avqostest::Report(5, 1, 0, 100, seq++, 200));
    ASSERT_TRUE(client->IsRttBad());
    const uint32_t smoothed = client->GetSmoothedRtt();
    Recv(avqostest::Report(5, 1, 0, 100, seq++, 0));
    EXPECT_EQ(client->GetSmoothedRtt(), smoothed);
    EXPECT_TRUE(client->IsRttBad());
    EXPECT_EQ(state.states.back().bQualityBad, 1u);
    EXPECT_EQ(state.states.back().uiLossRate, 5u);
    EXPECT_EQ(client->GetQosState(nullptr), S_OK);
}

TEST_F(ClientSTest, ProbesAreEchoedAndEchoesMeasured)
{
    Make(kMediaAudio);
    Recv(avqostest::RttMsg(2, 123456), "relay-a", "sess-b");
    auto sent = transport.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].data);
    EXPECT_EQ(sent[0].bytes, avqostest::RttMsg(3, 123456));
    EXPECT_EQ(sent[0].channelId, "relay-a");
    EXPECT_EQ(sent[0].sessionId, "sess-b");

    Recv(avqostest::RttMsg(3, clock.Now() - 30));
    EXPECT_EQ(client->GetSmoothedRtt(), 30u);
    Recv(avqostest::RttMsg(3, clock.Now()));
    EXPECT_EQ(client->GetSmoothedRtt(), (1 + 7 * 30) / 8u);
    Recv(avqostest::RttMsg(7, 0)); // neither probe nor echo
    EXPECT_TRUE(transport.Take().empty());
}

TEST_F(ClientSTest, ResolutionRequestsAndReduceRequestsReachTheSender)
{
    Make(kMediaVideo);
    Bytes request = {0x13, 7, 0, 0x80, 0x02, 0xE0, 0x01}; // 640 x 480
    Recv(request);
    client->RequestReduce(3, 4);
    ASSERT_EQ(state.resolutions.size(), 1u);
    EXPECT_EQ(state.resolutions[0], std::make_pair(uint16_t{640}, uint16_t{480}));
    ASSERT_EQ(state.reduces.size(), 1u);
    EXPECT_EQ(state.reduces[0], std::make_pair(3u, 4u));
    const uint8_t body[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    client->SendCfgMsg(body);
    auto sent = transport.Take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes.size(), 11u);
    EXPECT_EQ(sent[0].bytes[0], 0x43);
}

// Every sixth report writes one record: the mean of six, keys in a fixed order, the round trip
// only when the last report carried one.
TEST_F(ClientSTest, SixReportsMakeOneStatisticsRecord)
{
    Make(kMediaAudio);
    client->SetStreamID(77);
    client->SetFEC(false, 4, 1);
    for (int i = 0; i < 6; ++i)
    {
        WriteAudio(50);
        clock.Advance(1000);
        Recv(avqostest::Report(static_cast<uint8_t>(6 + i), 2, 0, 90, static_cast<uint16_t>(i),
                               i == 5 ? 40 : 0));
    }
    std::vector<std::string> records;
    for (const auto& line : log.Lines())
    {
        if (line.find("{\"title\"") != std::string::npos)
            records.push_back(line.substr(line.find('{')));
    }
    ASSERT_EQ(records.size(), 1u);
    const std::vector<std::string> keys = {
        "title", "stmid", "recordType", "channelId", "sessionId", "protocol", "mediaDir",
        "FPS", "staTime", "mediaType", "bitRate", "mBitRate", "rBitRate", "plr", "fplr",
        "qosplr", "pld", "bc", "bovr", "bplr", "bfplr", "bqosplr", "bpld", "rtt", "nackBitRate",
        "RScale"};
    EXPECT_EQ(avqostest::JsonKeys(records[0]), keys) << records[0];
    const std::string& r = records[0];
    for (const char* part : {"\"title\":\"cliaudsnd\"", "\"stmid\":77", "\"channelId\":\"from\"",
                             "\"sessionId\":\"param\"", "\"mediaDir\":\"S\"", "\"FPS\":50",
                             "\"staTime\":6000", "\"mBitRate\":64", "\"rBitRate\":90",
                             "\"plr\":8", "\"pld\":2", "\"rtt\":40", "\"nackBitRate\":0"})
        EXPECT_NE(r.find(part), std::string::npos) << part << " in " << r;
    EXPECT_GT(client->GetSendBitrate(), 0u);

    // Without NACK, and with a last report lacking a round trip, both keys are left out.
    client->SetNackParam(false);
    for (int i = 0; i < 6; ++i)
    {
        clock.Advance(1000);
        Recv(avqostest::Report(0, 0, 0, 90, static_cast<uint16_t>(6 + i), 0));
    }
    std::string second;
    for (const auto& line : log.Lines())
    {
        if (line.find("{\"title\"") != std::string::npos)
            second = line.substr(line.find('{'));
    }
    EXPECT_EQ(second.find("\"rtt\""), std::string::npos);
    EXPECT_EQ(second.find("nackBitRate"), std::string::npos);
    EXPECT_NE(second.find("\"FPS\":0"), std::string::npos);
}

// What the stream learned is handed on to the next stream of its kind.
TEST_F(ClientSTest, DestructionStoresTheLearnedScale)
{
    Make(kMediaAudio);
    WriteAudio(1);
    uint16_t seq = 0;
    for (int i = 0; i < 4; ++i)
        Recv(avqostest::Report(30, 3, 5, 90, seq += 2, 0));
    client.reset();
    QosParam stored;
    config->GetParam(&stored);
    EXPECT_NE(stored.ARScale, QosParam().ARScale);
}

} // namespace
} // namespace avqos_transfer
