// The media receiver against a recording session layer: header restoration of recovered
// frames, the window-size requests on the manual clock, the shared play clock, login and
// reconnect bookkeeping.
#include "SenderHarness.h"

#include "avcommon/AVTransHeader.h"
#include "avqostransfer/AVQosMsgParser.h"
#include "fakes/FakeVideoDevice.h"
#include "fakes/RecordingMediaSink.h"
#include "wmultiavmp/session/MediaReceiver.h"

namespace {

using namespace wmultiavmp;
using avmptest::Bytes;
using avmptest::kSessionId;
using avmptest::WaitUntil;

constexpr uint32_t kAudioSource = 3;
constexpr uint32_t kRender = 5;

// Picks the resolution requests out of the QoS messages a receiver wrote.
struct ResolutionProbe final : avqos_transfer::IAVQosMsgProcessor
{
    // The parser reports through this interface, so the other handlers exist only to satisfy it.
    // Only resolution messages are kept.
    bool OnDataUnit(uint32_t, uint32_t, uint16_t, const uint8_t*, uint32_t, uint32_t, const char*,
                    const char*) override
    {
        return true;
    }
    void OnQosReport(const AVQosState&, uint16_t, const char*, const char*, uint32_t) override {}
    void OnResolutionMsg(uint32_t width, uint32_t height, const char*, const char*) override
    {
        // Repeats are stored too and in arrival order, because a repeated request shows up only as
        // a second equal entry.
        sizes.emplace_back(width, height);
    }
    void OnNackMsg(const avqos_transfer::NackEntry*, uint32_t, const char*, const char*) override {}
    void OnRttMsg(const uint8_t*, const char*, const char*) override {}
    void OnCfgMsg(const uint8_t*, const char*, const char*) override {}
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
};

class MediaReceiverTest : public avmptest::SessionLayerFixture
{
protected:
    void SetUp() override
    {
        SessionLayerFixture::SetUp();
        // The 44 here is the same value Make passes to SetRecvInfo, and kRender is the render id
        // it passes for video.
        m_render.BindStream(kRender, 44);
    }
    void DestroySessions() override { avmptest::StopAndClear(m_receivers); }

    // Builds a receiver without starting it. The returned reference stays valid when a test makes
    // a second one, because the vector moves only the unique_ptr and not the receiver it owns.
    CMediaReceiver& Make(uint8_t mediaType, const char* syncKey = "1001")
    {
        // Fixes the id of the next session, so that Login can raise events for kSessionId and find
        // the receiver behind it.
        m_manager.SetNextId(kSessionId);
        auto receiver = std::make_unique<CMediaReceiver>(MEDIA_SESSION_TYPE_TCP, m_clock);
        receiver->SetGlobalInterface(&m_global, nullptr);
        receiver->SetMediaType(mediaType);
        receiver->SetMediaId("1");
        receiver->SetUserId("1001");
        // Media type 1 plays into the audio source (3); any other type goes to the render stream
        // (5).
        receiver->SetRecvInfo(44, mediaType == 1 ? kAudioSource : kRender, syncKey);
        m_receivers.push_back(std::move(receiver));
        return *m_receivers.back();
    }
    // Started, created and answered with the given login result.
    void Login(CMediaReceiver& receiver, uint8_t result = 0)
    {
        receiver.OnConnectStart();
        ASSERT_TRUE(receiver.Start(9, "TCP:127.0.0.1:1;", 0));
        ASSERT_TRUE(receiver.StartRecv(0x0A0B0C0D, 0x01020304));
        m_manager.Raise(kSessionId, SESSION_EVENT_CREATED);
        ASSERT_TRUE(WaitUntil([&] { return !SentOfKind(MEDIA_FRAME_RECV_LOGIN).empty(); }));
        // The two StartRecv values travel most significant byte first: 0x0A0B0C0D is sent as 0A 0B
        // 0C 0D, after a leading zero byte.
        EXPECT_EQ(SentOfKind(MEDIA_FRAME_RECV_LOGIN)[0], (Bytes{0, 0x0A, 0x0B, 0x0C, 0x0D, 1, 2, 3, 4}));
        m_manager.Raise(kSessionId, SESSION_EVENT_DATA, {MEDIA_FRAME_RECV_LOGIN_REP, result, 0, 0, 0, 0});
        // An accepted login ends in STATE_CONNECTED. A refused one never gets there, so the
        // closing of the session is the sign to wait for instead.
        ASSERT_TRUE(WaitUntil([&] {
            return result == 0 ? receiver.ReconnectState() == CReconnectorState::STATE_CONNECTED
                               : !m_manager.Closed().empty();
        }));
    }
    // Builds a six-byte header followed by the payload: rate class, duration in ms, then the
    // timestamp with its low byte first. 0xF8000123 becomes 23 01 00 F8. Payload bytes count up
    // from 0x40, so the first one is easy to recognise after the header.
    static Bytes CompactAudio(uint8_t rateClass, uint8_t durationMs, uint32_t timestamp, uint32_t payload)
    {
        Bytes frame{rateClass, durationMs, static_cast<uint8_t>(timestamp), static_cast<uint8_t>(timestamp >> 8),
                    static_cast<uint8_t>(timestamp >> 16), static_cast<uint8_t>(timestamp >> 24)};
        for (uint32_t i = 0; i < payload; ++i)
            frame.push_back(static_cast<uint8_t>(0x40 + i));
        return frame;
    }
    // Parses everything sent so far with a fresh parser on each call, so the result is the running
    // total for the test and not just what is new since the last call. Sizes the parser itself
    // drops do not appear.
    std::vector<std::pair<uint32_t, uint32_t>> Requests()
    {
        ResolutionProbe probe;
        avqos_transfer::CAVQosMsgParser parser;
        parser.SetMsgProcessor(&probe);
        for (const Bytes& message : SentOfKind(MEDIA_FRAME_QOS_DATA))
            parser.Parse(message.data(), static_cast<uint32_t>(message.size()), "", "");
        return probe.sizes;
    }

    // The tests move this clock by hand, which makes limits such as 499 against 500 ms exact.
    avqos_transfer::ManualQosClock m_clock{100000};
    // Declared after m_clock, so any receiver still held is destroyed before the clock it was
    // constructed with.
    std::vector<std::unique_ptr<CMediaReceiver>> m_receivers;
};

TEST_F(MediaReceiverTest, CompactAudioGetsItsFullHeaderForPlaybackAndTheCallersBytesBack)
{
    struct Case
    {
        uint8_t durationMs;
        uint8_t durationIndex;
    };
    // 10, 20, 40 and 60 ms map to indexes 0, 1, 2 and 3. The last two cases, 30 and 0, have no
    // index of their own and fall back to 2, the index for 40 ms.
    const Case cases[] = {{10, 0}, {20, 1}, {60, 3}, {40, 2}, {30, 2}, {0, 2}};
    CMediaReceiver& receiver = Make(1);
    fakes::RecordingMediaSink sink;
    receiver.SetDataSink(&sink, 9);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.durationMs));
        // 0xF8000000 is exactly the top five bits, so this timestamp shows them being cut off
        // while 0x123 survives.
        Bytes frame = CompactAudio(1, c.durationMs, 0xF8000123, 1);
        ASSERT_EQ(frame.size(), 7u);
        // The receiver takes the bytes through a pointer to const, so the buffer must read the
        // same after the call even if the header is rebuilt in place.
        const Bytes original = frame;
        receiver.OnAudioSample(frame.data(), static_cast<uint32_t>(frame.size()), "", "");
        EXPECT_EQ(frame, original);
        const Bytes played = m_playback.Written(kAudioSource).back();
        // Both header forms take six bytes here, so restoring the header leaves the length at 7
        // and the payload at offset 6.
        ASSERT_EQ(played.size(), 7u);
        const auto header = avcommon::AudioFrameHeader::Read(played.data());
        EXPECT_EQ(header.codec, 1);
        EXPECT_EQ(header.durationIndex, c.durationIndex);
        EXPECT_EQ(header.timestamp, 0x123u); // the low 27 bits
        EXPECT_EQ(header.extCount, 0);
        EXPECT_EQ(played[6], 0x40);
        EXPECT_EQ(sink.Frames().back().bytes, played);
    }
    // Too short: nothing is delivered. A full header passes unchanged.
    Bytes tooShort = CompactAudio(1, 20, 1, 0);
    // Six bytes are a header with no payload. The number of writes must stay at one per case.
    receiver.OnAudioSample(tooShort.data(), 6, "", "");
    EXPECT_EQ(m_playback.Written(kAudioSource).size(), std::size(cases));
    const Bytes full = fakes::FakeAudioDevice::MakeFrame(3, 1, 55, 30);
    receiver.OnAudioSample(full.data(), static_cast<uint32_t>(full.size()), "", "");
    EXPECT_EQ(m_playback.Written(kAudioSource).back(), full);
}

TEST_F(MediaReceiverTest, CompactVideoIsRebuiltAndFullHeadersPassUnchanged)
{
    CMediaReceiver& receiver = Make(2);
    const Bytes full = fakes::FakeVideoDevice::MakeFrame(true, 1280, 720, 0x654321, 30);
    Bytes compact;
    {
        // The compact view works on a copy, which keeps full intact for the comparisons below. The
        // result is copied out before that copy goes out of scope.
        Bytes work = full;
        avcommon::CompactVideoFrame view(work.data(), static_cast<uint32_t>(work.size()));
        compact.assign(view.Data(), view.Data() + view.Length());
    }
    receiver.OnVideoSample(compact.data(), static_cast<uint32_t>(compact.size()), "", "");
    receiver.OnVideoSample(full.data(), static_cast<uint32_t>(full.size()), "", "");
    // Cut to 7 bytes, the frame is too short and is dropped, which is why only two writes are
    // expected.
    receiver.OnVideoSample(full.data(), 7, "", "");
    const auto written = m_render.Written(kRender);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].size(), compact.size() + 1);
    // The compact form carries neither the always-set bit 5 nor the encoder field, and the
    // rebuilt header leaves both 0.
    Bytes rebuilt = full;
    rebuilt[0] &= ~0x20;
    EXPECT_EQ(written[0], rebuilt);
    EXPECT_EQ(written[1], full);
}

TEST_F(MediaReceiverTest, WindowSizeIsRequestedOnChangeAndEveryFiveSecondsWhileValid)
{
    CMediaReceiver& receiver = Make(2);
    // Requests go out as QoS messages, and those are held back until the login is accepted.
    Login(receiver);
    const Bytes frame = fakes::FakeVideoDevice::MakeFrame(false, 320, 240, 1, 20);
    const auto render = [&] { receiver.OnVideoSample(frame.data(), static_cast<uint32_t>(frame.size()), "", ""); };
    using Sizes = std::vector<std::pair<uint32_t, uint32_t>>;

    // The request carries the size and not the position: 1290 - 10 by 740 - 20 gives 1280 by 720.
    m_render.SetRect(kRender, WRect{10, 20, 1290, 740});
    render();
    EXPECT_EQ(Requests(), (Sizes{{1280, 720}}));
    m_clock.Advance(499); // checks are at least 500 ms apart
    m_render.SetRect(kRender, WRect{0, 0, 640, 360});
    render();
    EXPECT_EQ(Requests().size(), 1u);
    // The old size is put back before the next check is due, so the receiver never sees 640 by
    // 360.
    m_render.SetRect(kRender, WRect{10, 20, 1290, 740});
    for (int i = 0; i < 9; ++i) // unchanged for 4999 ms: no repeat yet
    {
        // The first step brings 499 to 500 ms, and the eight after it end at 4500 ms since the
        // request. Each render therefore lands on a check that finds the same size.
        m_clock.Advance(i == 0 ? 1 : 500);
        render();
    }
    EXPECT_EQ(Requests().size(), 1u);
    // Now 5000 ms have passed since the first request, so the unchanged size is sent again.
    m_clock.Advance(500);
    render();
    EXPECT_EQ(Requests(), (Sizes{{1280, 720}, {1280, 720}}));

    // Out of range, on either bound: never requested.
    for (const WRect& rect : {WRect{0, 0, 79, 60}, WRect{0, 0, 4097, 720}, WRect{0, 0, 640, 59},
                              WRect{0, 0, 640, 2161}, WRect{}})
    {
        // 6000 ms is past both the 500 ms check gap and the five-second repeat, so only the range
        // can hold the request back.
        m_clock.Advance(6000);
        m_render.SetRect(kRender, rect);
        render();
    }
    EXPECT_EQ(Requests().size(), 2u);
    // The bounds themselves are asked for (the sending side's reader keeps to the narrower
    // 81..4095 by 61..2159 and drops them, so they show in the log only).
    m_clock.Advance(500);
    m_render.SetRect(kRender, WRect{0, 0, 80, 60});
    render();
    m_clock.Advance(500);
    m_render.SetRect(kRender, WRect{0, 0, 4096, 2160});
    render();
    EXPECT_EQ(m_log->Count("CMediaReceiver::OnVideoSample windows size changd:80, 60"), 1u);
    EXPECT_EQ(m_log->Count("CMediaReceiver::OnVideoSample windows size changd:4096, 2160"), 1u);
    // One line each for 1280 by 720, 80 by 60 and 4096 by 2160. Neither the five-second repeat nor
    // an out-of-range size logs a change.
    EXPECT_EQ(m_log->Count("CMediaReceiver::OnVideoSample windows size changd:"), 3u);
}

TEST_F(MediaReceiverTest, AUsersAudioAndVideoShareOnePlayClock)
{
    CMediaReceiver& audio = Make(1, "1001");
    CMediaReceiver& video = Make(2, "1001");
    // No session is started here: StartRecv alone hands the play clock to the device.
    audio.StartRecv(0, 0);
    video.StartRecv(0, 0);
    IPlaySyncTime* clock = m_global.GetPlaySyncTime("1001");
    EXPECT_EQ(m_playback.ClockOf(kAudioSource), clock);
    EXPECT_EQ(m_render.ClockOf(kRender), clock);
    EXPECT_NE(m_global.GetPlaySyncTime("1002"), clock);

    // Stopping one receiver detaches the clock from its own device only. The key keeps the same
    // clock while the video receiver still uses it.
    audio.Stop();
    EXPECT_EQ(m_playback.ClockOf(kAudioSource), nullptr);
    EXPECT_EQ(m_render.ClockOf(kRender), clock);
    EXPECT_EQ(m_global.GetPlaySyncTime("1001"), clock);
}

TEST_F(MediaReceiverTest, LoginCreatesTheClientAndLossAsksForAReconnect)
{
    CMediaReceiver& receiver = Make(2);
    EXPECT_EQ(receiver.SendDataUnit(2, nullptr, 0, "", ""), static_cast<int>(E_NOTIMPL));
    AVQosState state;
    EXPECT_FALSE(receiver.GetQosState(nullptr));
    // Before the login there is no client to ask, so even a valid pointer gets false.
    EXPECT_FALSE(receiver.GetQosState(&state));
    // No QoS message leaves before the login is accepted.
    const uint8_t report[4] = {1, 2, 3, 4};
    receiver.SendQosMsg(report, 4, "", "");
    EXPECT_TRUE(SentOfKind(MEDIA_FRAME_QOS_DATA).empty());

    Login(receiver);
    EXPECT_TRUE(receiver.GetQosState(&state));
    EXPECT_EQ(m_manager.Options().at({kSessionId, SESSION_OPT_RCVBUF}), static_cast<int32_t>(kReceiverSocketBuffer));
    EXPECT_FALSE(receiver.ShouldReconnect());
    m_manager.Raise(kSessionId, SESSION_EVENT_CLOSED);
    ASSERT_TRUE(WaitUntil([&] { return receiver.ShouldReconnect(); }));
    EXPECT_EQ(receiver.GetSessionId(), 0);
    // The client survives until Stop.
    EXPECT_TRUE(receiver.GetQosState(&state));
    // Losing the session leaves the state readable; Stop is what drops the client.
    receiver.Stop();
    EXPECT_FALSE(receiver.GetQosState(&state));
}

TEST_F(MediaReceiverTest, RefusedLoginClosesTheSession)
{
    CMediaReceiver& receiver = Make(1);
    // Any result but 0 is a refusal, and Login returns once the session has been closed.
    Login(receiver, 4);
    AVQosState state;
    EXPECT_FALSE(receiver.GetQosState(&state));
    EXPECT_EQ(m_manager.Closed().back(), kSessionId);
    // A refusal does not count as connected, so the state stays where the connection attempt had
    // put it.
    EXPECT_EQ(receiver.ReconnectState(), CReconnectorState::STATE_CONNECTING);
}

} // namespace
