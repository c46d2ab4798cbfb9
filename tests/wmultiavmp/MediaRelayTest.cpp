// A published stream end to end: the fake encoder's frames go through a media sender, the
// test media server's relay and a media receiver into the fake playback and render, over TCP,
// UDP and reliable UDP, classic frames and TLV packets; then through a lossy, delayed relay and
// with relay reports that steer the video bit rate.
#include "FrameworkHome.h"
#include "MediaLogCapture.h"
#include "TransportModes.h"
#include "SenderHarness.h"

#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosManager.h"
#include "avqostransfer/fec/WFecDecoder.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeRenderManager.h"
#include "fakes/FakeVideoDevice.h"
#include "fakes/FrameworkShim.h"
#include "sessionmanager/isessionmanager.h"
#include "testbed/media/MediaTestServer.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/IMediaDataSink.h"
#include "wmultiavmp/session/MediaReceiver.h"
#include "wmultiavmp/session/MediaSender.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <thread>

namespace {

using namespace wmultiavmp;
using avmptest::Bytes;
using avmptest::WaitUntil;
using testbed::media::MediaSessionRecord;
using testbed::media::MediaTestServer;
using Records = std::map<uint16_t, MediaSessionRecord>;

constexpr uint16_t kRelayMediaApp = 32;
constexpr uint32_t kRelayChannel = 0x0A0B0C0D;
constexpr uint32_t kRelayCheck = 0x01020304;
constexpr uint32_t kPlaybackSource = 1;
constexpr uint32_t kRelayRender = 6;

using avmptest::Mode;
using avmptest::Name;
using avmptest::Transport;

// A video frame whose payload begins with its sequence number; the rest counts up from it.
Bytes RelayVideoFrame(uint32_t seq, uint32_t payload)
{
    Bytes frame = fakes::FakeVideoDevice::MakeFrame(seq % 10 == 0, 640, 360, seq * 33, payload);
    for (uint32_t i = 0; i < payload; ++i)
        frame[avcommon::kFullVideoHeaderSize + i] = static_cast<uint8_t>(i < 4 ? seq >> (8 * i) : seq + i);
    return frame;
}

Bytes RelayAudioFrame(uint32_t seq)
{
    Bytes frame = fakes::FakeAudioDevice::MakeFrame(1, 1, seq * 20, 60);
    for (uint32_t i = 0; i < 60; ++i)
        frame[avcommon::kFullAudioHeaderSize + i] = static_cast<uint8_t>(seq * 3 + i);
    return frame;
}

// The fields the compact video header carries, and the payload, must come through unchanged.
void ExpectSameVideo(const Bytes& sent, const Bytes& got)
{
    ASSERT_GE(got.size(), avcommon::kFullVideoHeaderSize);
    const auto a = avcommon::VideoFrameHeader::Read(sent.data());
    const auto b = avcommon::VideoFrameHeader::Read(got.data());
    EXPECT_EQ(a.codec, b.codec);
    EXPECT_EQ(a.keyFrame, b.keyFrame);
    EXPECT_EQ(a.width8 & 0xFF, b.width8 & 0xFF);
    EXPECT_EQ(a.height8 & 0xFF, b.height8 & 0xFF);
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(b.extCount, 0);
    EXPECT_TRUE(std::equal(sent.begin() + avcommon::kFullVideoHeaderSize, sent.end(),
                           got.begin() + avcommon::kFullVideoHeaderSize, got.end()));
}

class MediaRelayTest : public ::testing::TestWithParam<Mode>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("mediarelay"));
        m_log = std::make_unique<avmptest::MediaLogCapture>();
        ASSERT_TRUE(m_server.Start(m_home.Factory(), kRelayMediaApp));
        m_server.RegisterChannel(kRelayChannel, kRelayCheck);
        m_server.RegisterStream("stream-5", "token-5");
        ASSERT_EQ(m_home.Factory()->CreateComponent(CLSID_SessionManager2, IID_ISessionManager2, nullptr,
                                                    reinterpret_cast<void**>(&m_client)),
                  S_OK);
        ASSERT_EQ(m_client->Start(false), S_OK);
        m_shim = std::make_unique<fakes::FrameworkShim>(m_home.Factory(), &m_timers);
        ASSERT_EQ(m_global.Initialize(m_shim.get(), static_cast<IAudioDevice*>(&m_playback), &m_render, m_client),
                  S_OK);
        m_render.BindStream(kRelayRender, 5);
        InitQosManager(nullptr, 1);
    }
    void TearDown() override
    {
        // Stopped before they are deleted, as their owner does.
        if (m_receiver)
            m_receiver->Stop();
        if (m_sender)
            m_sender->Stop();
        m_receiver.reset();
        m_sender.reset();
        UninitQosManager();
        avqos_transfer::SetQosManagerClockForTesting(nullptr);
        m_global.Uninitialize();
        if (m_client)
        {
            m_client->Stop();
            m_client->Release();
        }
        m_server.Stop();
        m_shim.reset();
        m_log.reset();
        m_home.Stop();
    }

    uint32_t Type() const { return avmptest::SessionTypeOf(GetParam().transport); }
    std::string Link() const { return avmptest::LinkOf(m_server, GetParam().transport); }
    void Identify(CMediaSession& session, uint8_t mediaType, bool sender)
    {
        session.SetGlobalInterface(&m_global, nullptr);
        session.SetMediaType(mediaType);
        session.SetMediaId("1");
        session.SetUserId("1001");
        session.SetChannel(kRelayChannel, kRelayCheck);
        if (GetParam().tlv)
        {
            session.SetStreamServerMode(true);
            EXPECT_TRUE(session.SetLoginInfo("stream-5", "token-5", "user-token", "", sender ? 1 : 0, 0));
        }
    }
    // A sender of the fake camera or microphone and a receiver of its stream, both logged in.
    void Connect(uint8_t mediaType)
    {
        m_sender = std::make_unique<CMediaSender>(5, Type());
        Identify(*m_sender, mediaType, true);
        if (mediaType == 2)
            ASSERT_TRUE(m_sender->InitVideo(&m_camera));
        else
            ASSERT_TRUE(m_sender->InitAudio(&m_mic));
        m_sender->EnableAdaptiveBandwidth(true);
        ASSERT_TRUE(m_sender->Start(kRelayMediaApp, Link().c_str(), 0));

        m_receiver = std::make_unique<CMediaReceiver>(Type());
        Identify(*m_receiver, mediaType, false);
        m_receiver->SetRecvInfo(5, mediaType == 2 ? kRelayRender : kPlaybackSource, "1001");
        m_receiver->OnConnectStart();
        ASSERT_TRUE(m_receiver->Start(kRelayMediaApp, Link().c_str(), 0));
        ASSERT_TRUE(m_receiver->StartRecv(kRelayChannel, kRelayCheck));

        // A login lost while a datagram session is still being set up goes again on the timer.
        for (int i = 0; i < 20 && !BothLoggedIn(); ++i)
        {
            m_server.WaitFor([](const Records& records) { return LoggedIn(records) == 2; }, 500);
            if (!BothLoggedIn())
                m_timers.Advance(kLoginRetryMs);
        }
        ASSERT_TRUE(BothLoggedIn());
        // Both QoS clients exist once each side has handled its login reply.
        AVQosState state;
        ASSERT_TRUE(WaitUntil([&] {
            return m_sender->GetQosState(&state) && m_sender->SinksRegistered() &&
                   m_receiver->ReconnectState() == CReconnectorState::STATE_CONNECTED;
        }));
    }
    static size_t LoggedIn(const Records& records)
    {
        return std::count_if(records.begin(), records.end(), [](const auto& entry) { return entry.second.loggedIn; });
    }
    bool BothLoggedIn() { return LoggedIn(m_server.Sessions()) == 2; }

    static bool IsTrailer(const Bytes& frame)
    {
        return frame.size() >= avcommon::kFullVideoHeaderSize &&
               avcommon::VideoFrameHeader::Read(frame.data()).timestamp >= kFirstTrailer * 33;
    }
    void EmitTrailer() { m_camera.Emit(RelayVideoFrame(m_nextTrailer++, 300), false); }
    // What the render got of the test's own frames, and of the trailing ones, in arrival order.
    std::vector<Bytes> Rendered(bool trailers = false)
    {
        std::vector<Bytes> got;
        for (Bytes& frame : m_render.Written(kRelayRender))
        {
            if (IsTrailer(frame) == trailers)
                got.push_back(std::move(frame));
        }
        return got;
    }

    // Emits each frame once the render holds every frame before it, with trailing frames while
    // it waits (the repair of a lost unit travels with later FEC groups). A burst of large
    // frames fills the media session's send window faster than a busy relay acknowledges it,
    // and the sender drops what the session refuses rather than queue it; frames in turn keep
    // the test about delivery whatever the machine's speed.
    void SendVideoInTurn(const std::vector<Bytes>& frames)
    {
        for (size_t i = 0; i < frames.size(); ++i)
        {
            m_camera.Emit(frames[i], avcommon::VideoFrameHeader::Read(frames[i].data()).keyFrame);
            ASSERT_TRUE(WaitUntil(
                [&] {
                    if (Rendered().size() > i)
                        return true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    EmitTrailer();
                    return Rendered().size() > i;
                },
                20000))
                << Rendered().size() << " of " << frames.size();
        }
    }

    // Emits the frames spacingMs apart, then trailing frames until the render holds them all
    // (the last FEC groups close with later frames). The QoS clock moves one NACK interval every
    // fourth frame and, after them, whenever the render has made no progress for a while: each
    // step lets the receiver repeat its requests once, and the decoder gives a group up only
    // after 30 steps, however slowly a busy machine runs the sessions. Kept under a second of
    // that clock while the frames go, so no second round-trip probe measures the machine.
    void SendVideoOnTheQosClock(const std::vector<Bytes>& frames, int spacingMs,
                                std::vector<uint32_t>* sent)
    {
        for (size_t i = 0; i < frames.size(); ++i)
        {
            sent->push_back(m_qosClock.Now());
            m_camera.Emit(frames[i], avcommon::VideoFrameHeader::Read(frames[i].data()).keyFrame);
            std::this_thread::sleep_for(std::chrono::milliseconds(spacingMs));
            if (i % 4 == 3)
                m_qosClock.Advance(kQosStepMs);
        }
        size_t seen = 0;
        auto progress = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitUntil(
            [&] {
                const size_t got = Rendered().size();
                if (got >= frames.size())
                    return true;
                const auto now = std::chrono::steady_clock::now();
                if (got != seen)
                {
                    seen = got;
                    progress = now;
                }
                else if (now - progress >= std::chrono::milliseconds(100))
                {
                    m_qosClock.Advance(kQosStepMs);
                    progress = now;
                }
                EmitTrailer();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return Rendered().size() >= frames.size();
            },
            20000))
            << Rendered().size() << " of " << frames.size();
    }
    // The render got exactly the test's frames, in order and unchanged.
    void ExpectVideoInOrder(const std::vector<Bytes>& frames)
    {
        const auto got = Rendered();
        ASSERT_EQ(got.size(), frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
        {
            SCOPED_TRACE(i);
            ExpectSameVideo(frames[i], got[i]);
        }
    }

    static constexpr uint32_t kFirstTrailer = 100000;
    // One NACK interval and a little more of the QoS clock.
    static constexpr uint32_t kQosStepMs = 20;
    uint32_t m_nextTrailer = kFirstTrailer;
    std::unique_ptr<avmptest::MediaLogCapture> m_log;
    FrameworkHome m_home;
    MediaTestServer m_server;
    ISessionManager2* m_client = nullptr;
    fakes::ManualTimerAllocator m_timers;
    std::unique_ptr<fakes::FrameworkShim> m_shim;
    fakes::FakeAudioDevice m_playback{0};
    fakes::FakeRenderManager m_render;
    CGlobalInterface m_global;
    fakes::FakeVideoDevice m_camera{5};
    fakes::FakeAudioDevice m_mic{5};
    // Outlives the QoS clients that a test hands it to.
    avqos_transfer::ManualQosClock m_qosClock{50000};
    std::unique_ptr<CMediaSender> m_sender;
    std::unique_ptr<CMediaReceiver> m_receiver;
};

TEST_P(MediaRelayTest, VideoFramesFromOneByteTo200kBArriveOnceInOrderUnchanged)
{
    Connect(2);
    std::vector<Bytes> frames;
    const uint32_t sizes[] = {1, 2, 7, 100, 1000, 1400, 1401, 5000, 30000, 200000, 3, 64000};
    for (uint32_t i = 0; i < 24; ++i)
        frames.push_back(RelayVideoFrame(i, sizes[i % std::size(sizes)]));
    SendVideoInTurn(frames);
    ExpectVideoInOrder(frames);
    // The server got the stream's eight configuration bytes in a QoS control message (sub-type
    // 4 over type 3, 11 bytes in all).
    uint8_t config[8];
    CAVAutoAdjustParam::ConfigBytes(CAVAutoAdjustParam::Module().Video(), config);
    const auto records = m_server.Sessions();
    const auto sender = std::find_if(records.begin(), records.end(), [](const auto& e) { return e.second.sender; });
    ASSERT_NE(sender, records.end());
    const Bytes expected = {0x43, 11, 0, config[0], config[1], config[2], config[3],
                            config[4], config[5], config[6], config[7]};
    EXPECT_EQ(std::count(sender->second.qos.begin(), sender->second.qos.end(), expected), 1);
    // Each trailing frame once and in order, as the test's own frames.
    const auto trailers = Rendered(true);
    for (size_t i = 1; i < trailers.size(); ++i)
        EXPECT_GT(avcommon::VideoFrameHeader::Read(trailers[i].data()).timestamp,
                  avcommon::VideoFrameHeader::Read(trailers[i - 1].data()).timestamp)
            << i;
}

TEST_P(MediaRelayTest, AudioFramesArriveWithTheirFullHeaderRestored)
{
    Connect(1);
    constexpr uint32_t kFrames = 50;
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        m_mic.Emit(RelayAudioFrame(i));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(WaitUntil([&] { return m_playback.Written(kPlaybackSource).size() >= kFrames; }))
        << m_playback.Written(kPlaybackSource).size();
    const auto got = m_playback.Written(kPlaybackSource);
    ASSERT_EQ(got.size(), kFrames);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        SCOPED_TRACE(i);
        const Bytes sent = RelayAudioFrame(i);
        ASSERT_EQ(got[i].size(), sent.size());
        const auto a = avcommon::AudioFrameHeader::Read(sent.data());
        const auto b = avcommon::AudioFrameHeader::Read(got[i].data());
        EXPECT_EQ(b.codec, a.codec);
        EXPECT_EQ(b.timestamp, a.timestamp);
        EXPECT_EQ(b.durationIndex, a.durationIndex);
        EXPECT_TRUE(std::equal(sent.begin() + 6, sent.end(), got[i].begin() + 6));
    }
}

INSTANTIATE_TEST_SUITE_P(Transports, MediaRelayTest,
                         ::testing::Values(Mode{Transport::Tcp, false}, Mode{Transport::Tcp, true},
                                           Mode{Transport::Udp, false}, Mode{Transport::Udp, true},
                                           Mode{Transport::Kcp, false}, Mode{Transport::Kcp, true}),
                         Name);

} // namespace

namespace {

// A receiver data sink that notes when each frame arrived, by the QoS clock.
class TimedSink final : public IMediaDataSink
{
public:
    explicit TimedSink(const avqos_transfer::IQosClock& clock) : m_clock(clock) {}
    void OnMediaData(uint8_t, uint8_t, const uint8_t* data, uint32_t length, uint32_t, uint64_t) override
    {
        if (length < avcommon::kFullVideoHeaderSize)
            return;
        std::lock_guard<std::mutex> guard(m_lock);
        m_arrivals.emplace(avcommon::VideoFrameHeader::Read(data).timestamp, m_clock.Now());
    }
    std::optional<uint32_t> ArrivalOf(uint32_t timestamp)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_arrivals.find(timestamp);
        if (it == m_arrivals.end())
            return std::nullopt;
        return it->second;
    }

private:
    const avqos_transfer::IQosClock& m_clock;
    std::mutex m_lock;
    std::map<uint32_t, uint32_t> m_arrivals;
};

// Datagram sessions: the relay's drops are recovered by FEC and retransmission requests.
class LossyRelayTest : public MediaRelayTest
{
};

TEST_P(LossyRelayTest, AtFivePercentLossAnd40MsRoundTripEveryFrameIsRecovered)
{
    // The sessions run on the test's QoS clock: the machine's speed must not make the sender's
    // round-trip verdict withhold retransmissions, nor the decoder give a group up. A frame
    // comes within the decoder's budget of that clock after it went, or not at all; the check
    // catches one held back for a later key frame.
    constexpr uint32_t kBudget = avqos_transfer::WFecDecoder::kGiveUpMs + kQosStepMs;
    avqos_transfer::SetQosManagerClockForTesting(&m_qosClock);
    m_server.SetRelayRule({7, 5, 20});
    Connect(2);
    TimedSink sink(m_qosClock);
    m_receiver->SetDataSink(&sink, 0);
    std::vector<Bytes> frames;
    std::vector<uint32_t> sent;
    const uint32_t sizes[] = {900, 1400, 6000, 3000, 300, 12000};
    for (uint32_t i = 0; i < 60; ++i)
        frames.push_back(RelayVideoFrame(i, sizes[i % std::size(sizes)]));
    // The decoder's window runs on the QoS clock, not the wall clock: a wider spacing only
    // made the frames take longer to send.
    SendVideoOnTheQosClock(frames, 5, &sent);
    m_receiver->SetDataSink(nullptr, 0);
    ExpectVideoInOrder(frames);
    EXPECT_GT(m_server.Dropped(), 0u);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const auto arrival = sink.ArrivalOf(avcommon::VideoFrameHeader::Read(frames[i].data()).timestamp);
        ASSERT_TRUE(arrival.has_value()) << i;
        EXPECT_LE(avqos_transfer::TickElapsed(*arrival, sent[i]), kBudget) << i;
    }
}

TEST_P(LossyRelayTest, RewrittenReportsDriveTheVideoBitRateDownAndBackUp)
{
    // Reports go once a second of the QoS clock; the test moves that clock.
    avqos_transfer::ManualQosClock& clock = m_qosClock;
    avqos_transfer::SetQosManagerClockForTesting(&clock);
    Video_CapEnc_Param param;
    param.encParam.nBitRate = 1000000;
    m_camera.SetParam(&param);
    Connect(2);

    testbed::media::ReportRewrite bad;
    bad.enabled = true;
    bad.downOverload = 40;
    bad.downFecLossRate = 20;
    bad.streamBandwidth = 5000;
    bad.pathBandwidth = 5000;
    m_server.SetReportRewrite(bad);
    // A second of the QoS clock a step. The receiver reports only once it has seen a few units
    // since its last report, so a step sends enough frames for one (a single frame brought a
    // report every sixth step), then goes on as soon as the relay has passed the report to the
    // sender. A step whose report is late or never comes only makes the next one carry it.
    const auto step = [&] {
        const uint32_t reports = m_server.ReportsForwarded();
        clock.Advance(1000);
        for (uint32_t i = 0; i < 2 * avqos_transfer::CAVQosClientR::kMinExpectedForReport; ++i)
            m_camera.Emit(RelayVideoFrame(1, 500), false);
        WaitUntil([&] { return m_server.ReportsForwarded() > reports; }, 15);
    };
    const auto lowest = [&] {
        const auto rates = m_camera.Bitrates();
        return rates.empty() ? 0u : *std::min_element(rates.begin(), rates.end());
    };
    ASSERT_TRUE(WaitUntil(
        [&] {
            step();
            return lowest() != 0 && lowest() < 1000000;
        },
        20000));
    // The path bandwidth reached the pacing: the adjuster hands it over after it has set the
    // encoder's rate, so the report that lowered the rate may still be on its way there.
    ASSERT_TRUE(WaitUntil([&] { return m_sender->Pacing().on; }));
    EXPECT_EQ(m_sender->Pacing().bitrateKbps, 5000u + kPacingAddKbps);

    testbed::media::ReportRewrite good = bad;
    good.downOverload = 0;
    good.downFecLossRate = 0;
    m_server.SetReportRewrite(good);
    const size_t before = m_camera.Bitrates().size();
    ASSERT_TRUE(WaitUntil(
        [&] {
            step();
            const auto rates = m_camera.Bitrates();
            return rates.size() > before && rates.back() > lowest();
        },
        20000));
}

INSTANTIATE_TEST_SUITE_P(Datagrams, LossyRelayTest,
                         ::testing::Values(Mode{Transport::Udp, false}, Mode{Transport::Udp, true}), Name);

} // namespace
