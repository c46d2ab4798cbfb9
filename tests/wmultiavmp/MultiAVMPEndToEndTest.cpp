// Two components through the test media server: one publishes a fake microphone and camera, the
// other subscribes to both, over TCP, UDP and reliable UDP, classic and stream-server. Frames
// reach the fake playback and render complete and in order; unsubscribing, removing the
// sources, Logout and release leave no timer, listen or thread behind.
#include "ComponentHarness.h"

#include "avcommon/AVTransHeader.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeRenderManager.h"
#include "fakes/FakeVideoDevice.h"

namespace {

using namespace avmptest;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kPlayback = 3;
constexpr uint32_t kEndToEndRender = 4;

struct EndToEndMode
{
    int32_t sessionType; // 0 TCP, 1 UDP, 2 reliable UDP
    bool streamServer;
};

std::string EndToEndName(const ::testing::TestParamInfo<EndToEndMode>& info)
{
    const char* transport[] = {"Tcp", "Udp", "Kcp"};
    return std::string(transport[info.param.sessionType]) + (info.param.streamServer ? "StreamServer" : "Classic");
}

// Payload bytes that name the frame's sequence number, so order and content are both checked.
Bytes EndToEndVideoFrame(uint32_t seq, uint32_t payload)
{
    Bytes frame = fakes::FakeVideoDevice::MakeFrame(seq % 10 == 0, 320, 240, seq * 33, payload);
    for (uint32_t i = 0; i < payload; ++i)
        frame[avcommon::kFullVideoHeaderSize + i] = static_cast<uint8_t>(seq * 13 + i);
    return frame;
}

Bytes EndToEndAudioFrame(uint32_t seq)
{
    Bytes frame = fakes::FakeAudioDevice::MakeFrame(1, 1, seq * 20, 40);
    for (uint32_t i = 0; i < 40; ++i)
        frame[avcommon::kFullAudioHeaderSize + i] = static_cast<uint8_t>(seq * 3 + i);
    return frame;
}

// The payload after the full header, which the receiver restores.
Bytes PayloadOf(const Bytes& frame, uint32_t header)
{
    return frame.size() < header ? Bytes{} : Bytes(frame.begin() + header, frame.end());
}

class MultiAVMPEndToEnd : public ComponentFixture,
                          public ::testing::WithParamInterface<EndToEndMode>
{
protected:
    fakes::FakeAudioDevice m_mic{7};
    fakes::FakeVideoDevice m_camera{8};
    fakes::FakeAudioDevice m_playback{0};
    fakes::FakeRenderManager m_render;
};

TEST_P(MultiAVMPEndToEnd, SubscriberGetsThePublishersFramesInOrder)
{
    const EndToEndMode mode = GetParam();
    testbed::media::MediaControlBehaviour behaviour;
    if (mode.streamServer)
        behaviour.cpVersion = "2.0";
    behaviour.grantOnLogin = {{1, "0"}, {2, "1"}};
    m_server.Control().SetBehaviour(behaviour);
    m_server.Control().RegisterLogin(GuidText(1), "1001", 11);
    m_server.Control().RegisterLogin(GuidText(2), "1002", 22);

    // The render shows the camera's stream: its stream id ties the receive side to the sender.
    m_render.BindStream(kEndToEndRender, 8);
    IMultiAVMP* publisher = Create();
    IMultiAVMP* subscriber = Create(static_cast<IAudioDevice*>(&m_playback), &m_render);
    ASSERT_EQ(publisher->AddSource(1, 0, static_cast<IAudioDevice*>(&m_mic), mode.sessionType), S_OK);
    ASSERT_EQ(publisher->AddSource(2, 1, static_cast<IVideoDevice*>(&m_camera), mode.sessionType), S_OK);
    LoginProbe(&probes)[2] = m_probes;
    const WBASE_NOTIFY notify0 = probes[0].Notify();
    const WBASE_NOTIFY notify1 = probes[1].Notify();
    ASSERT_EQ(publisher->Login2(TestGuid(1), 1001, 11, kMediaApp, m_server.AddrLink().c_str(), &notify0, false), S_OK);
    ASSERT_EQ(subscriber->Login2(TestGuid(2), 1002, 22, kMediaApp, m_server.AddrLink().c_str(), &notify1, false), S_OK);
    ASSERT_TRUE(probes[0].WaitCount(1) && probes[1].WaitCount(1));
    ASSERT_EQ(subscriber->StartRecvMedia(1001, 1, 0, kPlayback, mode.sessionType), S_OK);
    ASSERT_EQ(subscriber->StartRecvMedia(1001, 2, 1, kEndToEndRender, mode.sessionType), S_OK);
    // Two publish and two subscribe logins admitted, in the mode's framing.
    ASSERT_TRUE(PollTicking([&] {
        int senders = 0;
        int receivers = 0;
        for (const auto& [id, record] : m_server.Sessions())
            if (record.loggedIn && record.tlv == mode.streamServer)
                (record.sender ? senders : receivers)++;
        return senders == 2 && receivers == 2;
    }));

    // Warm-up frames until both streams flow: a receiver takes media only once its own login
    // reply is in, which the server cannot see.
    uint32_t warm = 5000;
    ASSERT_TRUE(Poll(
        [&]
        {
            if (!m_render.Written(kEndToEndRender).empty() &&
                !m_playback.Written(kPlayback).empty())
                return true;
            m_camera.Emit(EndToEndVideoFrame(warm, 300), true);
            m_mic.Emit(EndToEndAudioFrame(warm++));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        },
        20000));

    constexpr uint32_t kAudio = 30;
    constexpr uint32_t kVideo = 20;
    const uint32_t sizes[] = {1, 700, 1400, 1401, 9000, 40000};
    for (uint32_t i = 0; i < std::max(kAudio, kVideo); ++i)
    {
        if (i < kAudio)
            m_mic.Emit(EndToEndAudioFrame(i));
        if (i < kVideo)
            m_camera.Emit(EndToEndVideoFrame(i, sizes[i % std::size(sizes)]), i % 10 == 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    // The counted frames start at the one with timestamp 0; the warm-up frames all have others.
    auto firstCounted = [](const std::vector<Bytes>& frames, bool video) {
        for (size_t i = 0; i < frames.size(); ++i)
            if ((video ? avcommon::VideoFrameHeader::Read(frames[i].data()).timestamp
                       : avcommon::AudioFrameHeader::Read(frames[i].data()).timestamp) == 0)
                return i;
        return frames.size();
    };
    // Trailing frames close the last FEC groups; they follow the counted ones.
    uint32_t trailer = 1000;
    ASSERT_TRUE(Poll(
        [&]
        {
            const auto video = m_render.Written(kEndToEndRender);
            const auto audio = m_playback.Written(kPlayback);
            if (video.size() < firstCounted(video, true) + kVideo || audio.size() < firstCounted(audio, false) + kAudio)
            {
                m_camera.Emit(EndToEndVideoFrame(trailer, 300), false);
                m_mic.Emit(EndToEndAudioFrame(trailer++));
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return false;
            }
            return true;
        },
        20000))
        << m_render.Written(kEndToEndRender).size() << " video, "
        << m_playback.Written(kPlayback).size() << " audio";
    const auto video = m_render.Written(kEndToEndRender);
    const size_t v0 = firstCounted(video, true);
    for (uint32_t i = 0; i < kVideo; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(PayloadOf(video[v0 + i], avcommon::kFullVideoHeaderSize),
                  PayloadOf(EndToEndVideoFrame(i, sizes[i % std::size(sizes)]),
                            avcommon::kFullVideoHeaderSize));
        EXPECT_EQ(avcommon::VideoFrameHeader::Read(video[v0 + i].data()).timestamp, i * 33);
    }
    const auto audio = m_playback.Written(kPlayback);
    const size_t a0 = firstCounted(audio, false);
    for (uint32_t i = 0; i < kAudio; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(PayloadOf(audio[a0 + i], avcommon::kFullAudioHeaderSize),
                  PayloadOf(EndToEndAudioFrame(i), avcommon::kFullAudioHeaderSize));
    }

    // Taking it all down leaves nothing running.
    EXPECT_EQ(subscriber->StopRecvMedia(1001, 1, 0), S_OK);
    EXPECT_EQ(subscriber->StopRecvMedia(1001, 2, 1), S_OK);
    EXPECT_EQ(Impl(subscriber)->ReceiverCount(), 0u);
    EXPECT_EQ(publisher->RemoveSource(1, 0), S_OK);
    EXPECT_EQ(publisher->RemoveSource(2, 1), S_OK);
    EXPECT_EQ(m_mic.SinkCount(), 0u);
    for (IMultiAVMP* avmp : {publisher, subscriber})
    {
        EXPECT_EQ(avmp->Logout(), S_OK);
        EXPECT_FALSE(Impl(avmp)->IsRunning());
        EXPECT_EQ(Impl(avmp)->AudioListenId(), 0u);
        EXPECT_EQ(Impl(avmp)->VideoListenId(), 0u);
    }
    EXPECT_EQ(m_timers.LiveTimers(), 0u);
    Destroy(subscriber);
    Destroy(publisher);
}

INSTANTIATE_TEST_SUITE_P(Transports, MultiAVMPEndToEnd,
                         ::testing::Values(EndToEndMode{0, false}, EndToEndMode{1, false},
                                           EndToEndMode{2, false}, EndToEndMode{0, true},
                                           EndToEndMode{1, true}, EndToEndMode{2, true}),
                         EndToEndName);

} // namespace
