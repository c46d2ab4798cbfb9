// The media sender against a recording session layer: pacing on the manual clock, the frame
// path through a real QoS client into a receive client, sink registration, FEC by transport,
// the configuration message, and teardown while the encoder emits.
#include "SenderHarness.h"

#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosMsgParser.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeVideoDevice.h"
#include "fakes/RecordingMediaSink.h"
#include "wmultiavmp/adjust/AVAutoAdjustParam.h"
#include "wmultiavmp/session/SourceManager.h"

#include <atomic>
#include <limits>
#include <mutex>
#include <thread>

namespace {

using namespace wmultiavmp;
using avmptest::Bytes;
using avmptest::kSessionId;
using avmptest::TestSender;
using avmptest::WaitUntil;

constexpr uint32_t kChannel = 0x0A0B0C0D;
constexpr uint32_t kCheck = 0x01020304;

// A receive client's view of what the sender put on the wire.
class SampleCollector final : public IAVQosMsgCallback, public IAVQosSampleCallback
{
public:
    // The receive client's own messages are swallowed here, so nothing it asks for reaches the
    // sender under test.
    int SendQosMsg(const uint8_t*, uint32_t, const char*, const char*) override { return 0; }
    int SendDataUnit(uint8_t, const uint8_t*, uint32_t, const char*, const char*) override { return 0; }
    // The bytes are copied under the lock because the tests poll Samples() while the client may
    // still be delivering; the pointer is not kept past the call.
    void OnAudioSample(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_samples.emplace_back(data, data + length);
    }
    // Video shares the audio list. The tests create their receive client for one media type, so
    // the two do not mix.
    void OnVideoSample(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        OnAudioSample(data, length, nullptr, nullptr);
    }
    // Returns a copy, so a caller can index the result without holding the lock.
    std::vector<Bytes> Samples()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_samples;
    }

private:
    std::mutex m_lock;
    std::vector<Bytes> m_samples;
};

// Drives a sender by hand through its login. Make configures one without starting it, Create
// starts it and waits for its login request, Answer plays the server's reply, and Login does both.
// The recording session manager stands for the network and events are raised for kSessionId, so a
// test that logs in several senders clears the previous one first.
class MediaSenderTest : public avmptest::SessionLayerFixture
{
protected:
    void DestroySessions() override { avmptest::StopAndClear(m_senders); }

    // The sender is owned by m_senders through a unique_ptr, so the returned reference survives a
    // second Make that grows the vector, but dangles after StopAndClear.
    TestSender& Make(uint8_t mediaType, const char* mediaId = "1", uint32_t type = MEDIA_SESSION_TYPE_TCP)
    {
        // Each test session is the session layer's first.
        m_manager.SetNextId(kSessionId);
        auto sender = std::make_unique<TestSender>(7, type, m_clock);
        sender->SetGlobalInterface(&m_global, nullptr);
        sender->SetMediaType(mediaType);
        sender->SetMediaId(mediaId);
        sender->SetUserId("1001");
        sender->SetChannel(kChannel, kCheck);
        if (mediaType == 2)
            EXPECT_TRUE(sender->InitVideo(&m_camera));
        else
            EXPECT_TRUE(sender->InitAudio(&m_mic));
        m_senders.push_back(std::move(sender));
        return *m_senders.back();
    }
    // Waits for exactly one login frame in the manager's record. A test that logs in more than
    // once must call ClearSent between rounds, or the count passes 1 and the wait runs out.
    void Create(TestSender& sender)
    {
        ASSERT_TRUE(sender.Start(9, "TCP:127.0.0.1:1;", 0));
        m_manager.Raise(kSessionId, SESSION_EVENT_CREATED);
        ASSERT_TRUE(WaitUntil([&] { return SentOfKind(MEDIA_FRAME_SEND_LOGIN).size() == 1; }));
    }
    // Raises the server's login reply and returns once its effect can be seen: for result 0 a QoS
    // client that answers and a sender registered at its source, for another result one more
    // closed session.
    void Answer(TestSender& sender, uint8_t result)
    {
        // Counted before the reply is raised, because the close may already have happened by the
        // time the wait begins.
        const size_t closed = m_manager.Closed().size();
        m_manager.Raise(kSessionId, SESSION_EVENT_DATA, {MEDIA_FRAME_SEND_LOGIN_REP, result, 0, 0, 0, 0});
        if (result == 0)
        {
            AVQosState state;
            ASSERT_TRUE(WaitUntil([&] { return sender.GetQosState(&state) && sender.SinksRegistered(); }));
        }
        else
        {
            ASSERT_TRUE(WaitUntil([&] { return m_manager.Closed().size() > closed; }));
        }
    }
    void Login(TestSender& sender)
    {
        Create(sender);
        Answer(sender, 0);
    }

    avqos_transfer::ManualQosClock m_clock{100000};
    fakes::FakeVideoDevice m_camera{7};
    fakes::FakeAudioDevice m_mic{8};
    // Declared after the clock and the fake devices, so it is destroyed before them; the senders
    // read that clock and are registered at those devices.
    std::vector<std::unique_ptr<TestSender>> m_senders;
};

// An estimate becomes a pacing rate by adding 32 kbit/s, and the rate decides both whether pacing
// is on and how long a check window lasts.
TEST_F(MediaSenderTest, EstimatesSwitchPacingAndSizeTheCheckWindow)
{
    struct Case
    {
        uint32_t estimate;
        bool pacing;
        uint32_t bitrate;
        uint32_t window;
    };
    // Pacing is on up to a rate of 10240 and off from 10241. The windows fit 200000 / rate in
    // milliseconds, rounded down and held between 50 and 1000: 3000 + 32 = 3032 gives 65, 167 + 32
    // = 199 would give 1005 and is cut to 1000, and 10240 would give 19 and is raised to 50.
    const Case cases[] = {
        {10208, true, 10240, 50}, {10209, false, 10241, 50}, {150, true, 182, 1000},
        {167, true, 199, 1000},   {168, true, 200, 1000},    {968, true, 1000, 200},
        {3968, true, 4000, 50},   {3000, true, 3032, 65},
        // The adjuster's "no limit" does not wrap into a tiny rate.
        {std::numeric_limits<uint32_t>::max(), false, std::numeric_limits<uint32_t>::max(), 50},
    };
    TestSender& sender = Make(2);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.estimate);
        // Moves the clock so that each case has its own start time; without it, a window that
        // failed to restart would still match Now().
        m_clock.Advance(7);
        sender.OnREMBChange(c.estimate);
        const auto pacing = sender.Pacing();
        EXPECT_EQ(pacing.on, c.pacing);
        EXPECT_EQ(pacing.bitrateKbps, c.bitrate);
        EXPECT_EQ(pacing.checkIntervalMs, c.window);
        EXPECT_EQ(pacing.windowStart, m_clock.Now());
        EXPECT_EQ(sender.GetMsgWait(), c.pacing ? kPacingMsgWaitMs : kDefaultMsgWaitMs);
    }
}

// A window restarts when the estimate changes, not each time one is reported. Otherwise frequent
// equal reports would keep throwing away the bytes already counted. Here 968 repeated after 40 ms
// leaves the start alone, and 969 moves it by those 40 ms.
TEST_F(MediaSenderTest, TheSameEstimateKeepsTheWindow)
{
    TestSender& sender = Make(2);
    // Before the first estimate pacing is off, though a starting rate is already set.
    EXPECT_FALSE(sender.Pacing().on);
    EXPECT_EQ(sender.Pacing().bitrateKbps, kPacingStartKbps);
    sender.OnREMBChange(968);
    const uint32_t start = sender.Pacing().windowStart;
    m_clock.Advance(40);
    sender.OnREMBChange(968);
    EXPECT_EQ(sender.Pacing().windowStart, start);
    sender.OnREMBChange(969);
    EXPECT_EQ(sender.Pacing().windowStart, start + 40);
}

// Units are handed to SendDataUnit directly, so a created session is enough and no login reply is
// needed. The queue holds 128 units, so of the 130 sent here numbers 128 and 129 find it full.
TEST_F(MediaSenderTest, PacedUnitsLeaveAsQosFramesWithinTheWindowAndAFullQueueIsBypassed)
{
    TestSender& sender = Make(2);
    Create(sender);
    sender.OnREMBChange(968); // 1000 kbit/s: 125 bytes a millisecond, 200 ms windows
    const uint32_t units = kSendQueueBuffers + 2;
    for (uint32_t i = 0; i < units; ++i)
    {
        // Each unit is filled with its own index and dies at the end of its iteration. The byte
        // checks below therefore also show that the queue keeps its own copy and releases units in
        // order.
        Bytes unit(100, static_cast<uint8_t>(i));
        sender.SendDataUnit(2, unit.data(), static_cast<uint32_t>(unit.size()), "", "");
    }
    // The two that found no free buffer went at once, as data frames.
    const auto direct = SentOfKind(MEDIA_FRAME_AV_DATA);
    ASSERT_EQ(direct.size(), 2u);
    EXPECT_EQ(direct[0], Bytes(100, 128));
    EXPECT_EQ(direct[1], Bytes(100, 129));

    // The session thread drains too; on a clock that stands still the allowance is the same
    // whoever asks, so a few more calls settle the count.
    const auto drainSettled = [&] {
        for (int i = 0; i < 4; ++i)
            sender.OnIdle();
        // This is the running total since the test began, not the number sent by these calls.
        return SentOfKind(MEDIA_FRAME_QOS_DATA).size();
    };
    // The allowance is the elapsed milliseconds times 125 bytes, and a unit may leave while the
    // bytes already sent are below it. The last unit may thus overshoot: after 1 ms two units make
    // 200 bytes against 125, and after 2 ms a third makes 300 against 250.
    EXPECT_EQ(drainSettled(), 0u); // nothing allowed in the window's first millisecond
    m_clock.Advance(1);            // 125 bytes: one unit, then 100 < 125 allows a second
    EXPECT_EQ(drainSettled(), 2u);
    m_clock.Advance(1); // 250 > 200
    EXPECT_EQ(drainSettled(), 3u);
    // 1 + 1 + 198 reaches the 200 ms window. One unit leaves at that instant and the new window
    // starts at zero bytes, so neither it nor the earlier 300 bytes count there. With no time
    // elapsed in the new window nothing more may go until the clock moves.
    m_clock.Advance(198); // the window ends: its bytes are forgotten
    EXPECT_EQ(drainSettled(), 4u);
    EXPECT_EQ(sender.Pacing().windowStart, m_clock.Now());
    EXPECT_EQ(sender.Pacing().windowBytes, 0u);
    m_clock.Advance(1);
    EXPECT_EQ(drainSettled(), 6u);

    const auto paced = SentOfKind(MEDIA_FRAME_QOS_DATA);
    for (size_t i = 0; i < paced.size(); ++i)
        EXPECT_EQ(paced[i], Bytes(100, static_cast<uint8_t>(i))) << i;
}

// The smallest video frame that is sent: an 8-byte full header and one payload byte. The compact
// form is 8 bytes, so its header takes 7. The recorded units are replayed into a real receive
// client, which must rebuild exactly those bytes.
TEST_F(MediaSenderTest, NineByteVideoFrameCarriesOneBytePayloadBehindTheCompactHeader)
{
    TestSender& sender = Make(2);
    fakes::RecordingMediaSink sink;
    sender.SetDataSink(&sink, 5);
    Login(sender);

    const Bytes frame = fakes::FakeVideoDevice::MakeFrame(true, 640, 480, 123456, 1);
    ASSERT_EQ(frame.size(), 9u);
    m_camera.Emit(frame, true);
    // Frames below 9 bytes, or whose extensions leave no payload, are dropped whole.
    m_camera.Emit(Bytes(frame.begin(), frame.begin() + 8), true);
    m_camera.Emit(fakes::FakeVideoDevice::MakeFrame(true, 640, 480, 1, 0, 1), true);
    // Frames that follow close the first one's FEC groups at the receiving side.
    const Bytes next = fakes::FakeVideoDevice::MakeFrame(false, 640, 480, 123500, 4000);
    for (int i = 0; i < 8; ++i)
        m_camera.Emit(next, false);

    // The compact form is built on a copy so that frame keeps the encoder's bytes for the data
    // sink check below, and the result is copied out while the compact object still exists.
    Bytes work = frame;
    Bytes expected;
    {
        avcommon::CompactVideoFrame compact(work.data(), static_cast<uint32_t>(work.size()));
        ASSERT_TRUE(compact.Valid());
        expected.assign(compact.Data(), compact.Data() + compact.Length());
    }
    ASSERT_EQ(expected.size(), 8u);

    SampleCollector collector;
    IAVQosClientR* receiver = CreateQosClientR(2, "1001", "1");
    ASSERT_NE(receiver, nullptr);
    receiver->SetCallback(&collector, &collector);
    // Pacing was never switched on here, so the units were recorded as data frames; paced ones
    // would be found under MEDIA_FRAME_QOS_DATA.
    for (const Bytes& unit : SentOfKind(MEDIA_FRAME_AV_DATA))
        receiver->OnRecvData(unit.data(), static_cast<uint32_t>(unit.size()));
    EXPECT_TRUE(WaitUntil([&] { return !collector.Samples().empty(); }));
    // Destroyed before the assertions, so a failing one cannot return and leave a client that
    // still points at the collector.
    DestroyQosClientR(receiver);
    ASSERT_FALSE(collector.Samples().empty());
    EXPECT_EQ(collector.Samples()[0], expected);

    // The data sink saw the frame as the encoder wrote it, with its full header.
    const auto frames = sink.Frames();
    // One frame plus the eight that follow it. The two dropped frames do not reach the data sink
    // either.
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames[0].bytes, frame);
    EXPECT_EQ(frames[0].mediaType, 2);
    EXPECT_EQ(frames[0].userValue, 5u);
}

// Calls OnAudioData directly instead of emitting through the microphone, because the test must
// look at the caller's buffer afterwards: it has to be unchanged even though a compact header went
// out.
TEST_F(MediaSenderTest, AudioFramesGoCompactAndTheCallersBytesComeBack)
{
    TestSender& sender = Make(1);
    Login(sender);
    Bytes frame = fakes::FakeAudioDevice::MakeFrame(1, 1, 777, 40);
    const Bytes original = frame;
    EXPECT_EQ(sender.OnAudioData(frame.data(), static_cast<uint32_t>(frame.size()), 0),
              static_cast<int32_t>(frame.size()));
    EXPECT_EQ(frame, original);
    // Too short for a header and a payload: dropped, the length still answered.
    Bytes shortFrame(frame.begin(), frame.begin() + 6);
    EXPECT_EQ(sender.OnAudioData(shortFrame.data(), 6, 0), 6);

    SampleCollector collector;
    IAVQosClientR* receiver = CreateQosClientR(1, "1001", "1");
    receiver->SetCallback(&collector, &collector);
    for (const Bytes& unit : SentOfKind(MEDIA_FRAME_AV_DATA))
        receiver->OnRecvData(unit.data(), static_cast<uint32_t>(unit.size()));
    EXPECT_TRUE(WaitUntil([&] { return !collector.Samples().empty(); }));
    DestroyQosClientR(receiver);
    // Exactly one sample, so the six-byte frame produced nothing on the wire that decodes to
    // audio.
    ASSERT_EQ(collector.Samples().size(), 1u);
    const Bytes compact = collector.Samples()[0];
    // Unlike video, the audio header does not shrink: both forms take 6 bytes, so the payload sits
    // at the same offset in each.
    ASSERT_EQ(compact.size(), frame.size());
    EXPECT_LE(compact[0], avcommon::kMaxCompactAudioFirstByte);
    EXPECT_EQ(compact[1], 20); // duration ms
    EXPECT_EQ(Bytes(compact.begin() + 6, compact.end()), Bytes(frame.begin() + 6, frame.end()));
}

TEST_F(MediaSenderTest, SendingDisabledStillFeedsTheDataSink)
{
    TestSender& sender = Make(2);
    fakes::RecordingMediaSink sink;
    sender.EnableSend(false);
    sender.SetDataSink(&sink, 0);
    // A data sink alone registers the sender, before any login and with sending switched off.
    EXPECT_TRUE(sender.SinksRegistered());
    Login(sender);
    const size_t before = SentOfKind(MEDIA_FRAME_AV_DATA).size();
    for (int i = 0; i < 3; ++i)
        m_camera.Emit(fakes::FakeVideoDevice::MakeFrame(i == 0, 320, 240, i, 500), i == 0);
    // Read without a wait, so this holds only as long as Emit delivers to the sink before it
    // returns.
    EXPECT_EQ(sink.Frames().size(), 3u);
    EXPECT_EQ(SentOfKind(MEDIA_FRAME_AV_DATA).size(), before);
}

// Two things keep a sender registered at its source here: an accepted login with sending enabled,
// and a data sink. Stop ends the first but not the second, so the registration goes only when the
// sink is removed too.
TEST_F(MediaSenderTest, SinkRegistrationFollowsLoginSendSwitchAndDataSink)
{
    TestSender& sender = Make(2);
    EXPECT_FALSE(sender.SinksRegistered());
    EXPECT_EQ(m_camera.SinkCount(), 0u);
    Login(sender);
    EXPECT_EQ(m_camera.SinkCount(), 1u);

    fakes::RecordingMediaSink sink;
    sender.SetDataSink(&sink, 0);
    sender.Stop();
    // A data sink keeps a stopped sender at its source: the recorder still gets frames.
    EXPECT_TRUE(sender.SinksRegistered());
    m_camera.Emit(fakes::FakeVideoDevice::MakeFrame(true, 320, 240, 1, 50), true);
    EXPECT_EQ(sink.Frames().size(), 1u);
    sender.SetDataSink(nullptr, 0);
    EXPECT_FALSE(sender.SinksRegistered());
    EXPECT_EQ(m_camera.SinkCount(), 0u);

    // Destruction leaves the source even with a data sink set.
    sender.SetDataSink(&sink, 0);
    // Setting a sink on a stopped sender registers it again, which gives the destructor a live
    // registration to undo.
    EXPECT_EQ(m_camera.SinkCount(), 1u);
    avmptest::StopAndClear(m_senders);
    EXPECT_EQ(m_camera.SinkCount(), 0u);
    EXPECT_EQ(m_camera.Listener(), nullptr);
}

TEST_F(MediaSenderTest, RefusedLoginClosesTheSessionWithoutAClient)
{
    TestSender& sender = Make(1);
    Create(sender);
    Answer(sender, 3);
    AVQosState state;
    // Preset to a non-zero value to show that a failed GetQosState clears the caller's state
    // instead of leaving it as it was.
    state.uiRtt = 9;
    EXPECT_FALSE(sender.GetQosState(&state));
    EXPECT_EQ(state.uiRtt, 0u);
    EXPECT_EQ(m_manager.Closed().back(), kSessionId);
    EXPECT_EQ(m_mic.SinkCount(), 0u);
}

// The k value depends on the media id: 240 gives 16 and the other ids here give 0, over both kinds
// of transport.
TEST_F(MediaSenderTest, FecFollowsTheTransportAndMediaId240AsksForSixteen)
{
    struct Case
    {
        bool tcp;
        const char* mediaId;
        const char* line;
    };
    const Case cases[] = {
        {true, "240", "INF:CMediaSender::AdjustQos stmid[7] bTcp[1] k[16]."},
        {true, "1", "INF:CMediaSender::AdjustQos stmid[7] bTcp[1] k[0]."},
        {false, "240", "INF:CMediaSender::AdjustQos stmid[7] bTcp[0] k[16]."},
        {false, "2", "INF:CMediaSender::AdjustQos stmid[7] bTcp[0] k[0]."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The bTcp value in the log follows what the session manager reports. Make is left at its
        // default TCP type in all four cases, so the type passed to the sender does not decide it.
        m_manager.SetTcp(c.tcp);
        const size_t before = m_log->Count(c.line);
        m_manager.ClearSent();
        TestSender& sender = Make(2, c.mediaId);
        Login(sender);
        // Not waited for: this relies on the FEC being set by the time Login sees the QoS client
        // and the registered sink.
        EXPECT_GT(m_log->Count(c.line), before);
        // The next case reuses kSessionId, so the old sender has to be gone before events are
        // raised for that id again.
        avmptest::StopAndClear(m_senders);
    }
}

// Create is enough, since the options are set by the time the login request goes out. The log line
// is matched literally, 2097152 bytes being 2 MiB, so a change to the buffer size or the wording
// must be made here as well.
TEST_F(MediaSenderTest, VideoSessionAsksForLargeSocketBuffers)
{
    TestSender& sender = Make(2);
    Create(sender);
    const auto options = m_manager.Options();
    EXPECT_EQ(options.at({kSessionId, SESSION_OPT_SNDBUF}), static_cast<int32_t>(kSenderSocketBuffer));
    EXPECT_EQ(options.at({kSessionId, SESSION_OPT_SEND_QUEUE}), static_cast<int32_t>(kSenderSocketBuffer));
    EXPECT_EQ(m_log->Count("INF:CMediaSender::OnSessionCreated stmid[7] buff[2097152,4] return[0,0]"), 1u);
}

TEST_F(MediaSenderTest, FirstLoginSendsTheEightConfigurationBytes)
{
    // Keeps the configuration messages and ignores the other kinds. The callback carries no
    // length, so the probe relies on the body being eight bytes long.
    struct CfgProbe final : avqos_transfer::IAVQosMsgProcessor
    {
        bool OnDataUnit(uint32_t, uint32_t, uint16_t, const uint8_t*, uint32_t, uint32_t, const char*,
                        const char*) override
        {
            return true;
        }
        void OnQosReport(const AVQosState&, uint16_t, const char*, const char*, uint32_t) override {}
        void OnResolutionMsg(uint32_t, uint32_t, const char*, const char*) override {}
        void OnNackMsg(const avqos_transfer::NackEntry*, uint32_t, const char*, const char*) override {}
        void OnRttMsg(const uint8_t*, const char*, const char*) override {}
        void OnCfgMsg(const uint8_t* body, const char*, const char*) override { bodies.emplace_back(body, body + 8); }
        std::vector<Bytes> bodies;
    };
    for (uint8_t mediaType : {uint8_t{1}, uint8_t{2}})
    {
        TestSender& sender = Make(mediaType);
        Login(sender);
        CfgProbe probe;
        avqos_transfer::CAVQosMsgParser parser;
        parser.SetMsgProcessor(&probe);
        for (const Bytes& message : SentOfKind(MEDIA_FRAME_QOS_DATA))
            parser.Parse(message.data(), static_cast<uint32_t>(message.size()), "", "");
        uint8_t expected[8];
        const auto& params = CAVAutoAdjustParam::Module();
        CAVAutoAdjustParam::ConfigBytes(mediaType == 1 ? params.Audio() : params.Video(), expected);
        ASSERT_EQ(probe.bodies.size(), 1u);
        EXPECT_EQ(probe.bodies[0], Bytes(expected, expected + 8));
        // A second accepted login keeps the client, only sets the FEC again and sends no second
        // configuration.
        const size_t adjusted = m_log->Count("INF:CMediaSender::AdjustQos stmid[7]");
        m_manager.Raise(kSessionId, SESSION_EVENT_DATA, {MEDIA_FRAME_SEND_LOGIN_REP, 0, 0, 0, 0, 0});
        // The extra log line is the sign that the second reply has been handled; checking for a
        // second configuration before that would prove nothing.
        ASSERT_TRUE(WaitUntil([&] { return m_log->Count("INF:CMediaSender::AdjustQos stmid[7]") > adjusted; }));
        // The sender is stopped first so that the record is final. The whole record is then parsed
        // again from the start into an emptied probe, so a count of 1 means that the first
        // configuration is still the sole one.
        avmptest::StopAndClear(m_senders);
        probe.bodies.clear();
        for (const Bytes& message : SentOfKind(MEDIA_FRAME_QOS_DATA))
            parser.Parse(message.data(), static_cast<uint32_t>(message.size()), "", "");
        EXPECT_EQ(probe.bodies.size(), 1u);
        m_manager.ClearSent();
    }
}

// None of these calls needs a session. An audio sender has no encoder to ask, so it fails and
// leaves the caller's value at -1; a null pointer for a value that is not wanted is accepted.
TEST_F(MediaSenderTest, EncoderQuestionsAndResolutionRequests)
{
    TestSender& audio = Make(1);
    int bitrate = -1;
    EXPECT_EQ(audio.GetEncodeParam(&bitrate, nullptr), static_cast<int>(E_FAIL));
    EXPECT_EQ(bitrate, -1);

    TestSender& video = Make(2);
    Video_CapEnc_Param param;
    param.encParam.nBitRate = 640000;
    param.encParam.nFrameRate = 25;
    m_camera.SetParam(&param);
    int frameRate = 0;
    EXPECT_EQ(video.GetEncodeParam(&bitrate, &frameRate), 0);
    EXPECT_EQ(bitrate, 640000);
    EXPECT_EQ(frameRate, 25);

    video.OnResolutionRequest(640, 360, "", "");
    // The request made before auto adjust was enabled is dropped, not stored: the list checked
    // below holds one entry, from the second request.
    EXPECT_TRUE(m_camera.WindowSizes().empty());
    video.EnableAutoAdjust(true);
    video.OnResolutionRequest(640, 360, "", "");
    EXPECT_EQ(m_camera.WindowSizes(), (std::vector<std::pair<uint32_t, uint32_t>>{{640, 360}}));
}

// A sender removed while its encoder emits, with and without a data sink: under the sanitizers
// no call reaches freed memory and the source is left behind clean.
TEST_F(MediaSenderTest, RemovedWhileTheEncoderEmits)
{
    for (bool withSink : {false, true})
    {
        SCOPED_TRACE(withSink);
        // Declared before the source manager, so it outlives the sender that holds a pointer to
        // it.
        fakes::RecordingMediaSink sink;
        m_manager.SetNextId(kSessionId);
        CSourceManager sources;
        SourceItem* item = sources.AddSource(7, 2, "1", static_cast<IVideoEncSource*>(&m_camera),
                                             MEDIA_SESSION_TYPE_TCP);
        ASSERT_NE(item, nullptr);
        // Valid only until RemoveSource below, which destroys the sender; after that the test
        // touches just the camera and the manager.
        CMediaSender& sender = *item->sender;
        sender.SetGlobalInterface(&m_global, nullptr);
        sender.SetMediaType(2);
        sender.SetMediaId("1");
        sender.SetChannel(kChannel, kCheck);
        ASSERT_TRUE(sender.InitVideo(&m_camera));
        if (withSink)
            sender.SetDataSink(&sink, 0);
        ASSERT_TRUE(sender.Start(9, "TCP:127.0.0.1:1;", 0));
        m_manager.Raise(kSessionId, SESSION_EVENT_CREATED);
        m_manager.Raise(kSessionId, SESSION_EVENT_DATA, {MEDIA_FRAME_SEND_LOGIN_REP, 0, 0, 0, 0, 0});
        ASSERT_TRUE(WaitUntil([&] { return m_camera.SinkCount() == 1; }));

        std::atomic<bool> stop{false};
        std::atomic<uint32_t> emitted{0};
        std::thread encoder([&] {
            for (uint32_t i = 0; !stop.load(); ++i)
            {
                // A key frame every 30 frames and payloads from 1 to 3000 bytes, so the removal
                // can land in frames of very different sizes.
                m_camera.Emit(fakes::FakeVideoDevice::MakeFrame(i % 30 == 0, 320, 240, i, 1 + i % 3000), i % 30 == 0);
                emitted.fetch_add(1);
            }
        });
        // Makes sure that the encoder thread is well under way, so that the removal overlaps with
        // emitting instead of coming before it.
        ASSERT_TRUE(WaitUntil([&] { return emitted.load() > 50; }));
        sources.RemoveSource(2, "1");
        // Checked while the encoder is still running: once RemoveSource has returned, the camera
        // must no longer hold the sender.
        EXPECT_EQ(m_camera.SinkCount(), 0u);
        const uint32_t after = emitted.load();
        // At least 20 more frames go out after the removal, which gives a leftover registration
        // the chance to call into the destroyed sender and be caught.
        ASSERT_TRUE(WaitUntil([&] { return emitted.load() > after + 20; }));
        stop.store(true);
        encoder.join();
        EXPECT_EQ(sources.FindSource(2, "1"), nullptr);
        m_manager.ClearSent();
    }
}

} // namespace
