// A sender and a receiver on loopback through a lossy UDP relay, standing in for the media
// sender and receiver: frames go in through the send-side clients and must come out of the
// receive-side clients whole and once (video in order; a repaired audio frame may follow later
// ones), with FEC and retransmissions repairing the random
// and burst loss; the round trip measured crosses the relay's delay; the statistics records,
// read back from the scrambled log files, must parse with jq and show the loss and its repair.
// Only what holds at any speed of the machine is checked: how much is repaired in time depends
// on it, and full repair is the simulated link's test (QosSimulatedLinkTest.cpp).
#include "QosTestFramework.h"

#include "LossyUdpRelay.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "avqostransfer/AVQosManager.h"
#include "avqostransfer/QosStats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;
using avqos_transfer::kMediaAudio;
using avqos_transfer::kMediaVideo;
using kestest::LossProfile;
using kestest::LossyUdpRelay;
using kestest::UdpPeer;

constexpr uint32_t kRelayDelayMs = 20; // one way: a 40 ms round trip
// The counted frames go until each sender has heard the reports of a statistics record (the
// receiver wrote its own at the report it sent last) and each stream has more than 100 frames;
// reports come once a second and the control direction loses about 6 % of them. The limit only
// ends a run whose reports never come.
constexpr uint32_t kReportsPerRecord = avqos_transfer::StatsSums<1>::kReportsPerRecord;
constexpr uint32_t kCountedFrames = 100;
constexpr auto kStreamLimit = 30s;
// Uncounted frames push the last counted ones out, until a frame at or past the last counted
// index has come out of each stream, for at most this long.
constexpr auto kTailTime = 800ms;

// Sends every datagram of one side to its relay port.
class UdpTransport final : public IAVQosMsgCallback
{
public:
    UdpTransport(UdpPeer& peer, uint16_t relayPort) : m_peer(peer), m_port(relayPort) {}
    int SendQosMsg(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        m_peer.SendTo(m_port, data, length);
        return 0;
    }
    int SendDataUnit(uint8_t, const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        m_peer.SendTo(m_port, data, length);
        return 0;
    }

private:
    UdpPeer& m_peer;
    uint16_t m_port;
};

// Collects delivered frames.
class FrameSink final : public IAVQosSampleCallback
{
public:
    void OnAudioSample(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        Add(data, length);
    }
    void OnVideoSample(const uint8_t* data, uint32_t length, const char*, const char*) override
    {
        Add(data, length);
    }
    // Waits until frame index last has arrived.
    bool WaitFor(uint32_t last, std::chrono::milliseconds timeout)
    {
        std::unique_lock<std::mutex> guard(m_mutex);
        return m_changed.wait_for(guard, timeout, [&] { return m_highest >= last && m_any; });
    }
    std::vector<std::vector<uint8_t>> Frames()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_frames;
    }

private:
    void Add(const uint8_t* data, uint32_t length)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_frames.emplace_back(data, data + length);
        if (length >= 4)
        {
            uint32_t index = 0;
            std::memcpy(&index, data, 4);
            m_highest = std::max(m_highest, index);
            m_any = true;
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_frames;
    uint32_t m_highest = 0;
    bool m_any = false;
};

class EncoderState final : public IAVQosStateCallback
{
public:
    void OnQosState(const AVQosState&, const char*, const char*) override { ++states; }
    void OnResolutionRequest(uint16_t, uint16_t, const char*, const char*) override {}
    int GetEncodeParam(int* bitrate, int* frameRate) override
    {
        if (bitrate)
            *bitrate = 1000000;
        if (frameRate)
            *frameRate = 25;
        return 0;
    }
    void OnRequestReduce(uint32_t, uint32_t) override {}
    std::atomic<int> states{0};
};

// The frame of an index: the index first, then bytes that depend on it.
std::vector<uint8_t> MakeFrame(uint32_t index, uint32_t length)
{
    std::vector<uint8_t> frame(length);
    std::memcpy(frame.data(), &index, 4);
    for (uint32_t i = 4; i < length; ++i)
        frame[i] = static_cast<uint8_t>(index * 31 + i);
    return frame;
}

uint32_t VideoLength(uint32_t index)
{
    // Key frames large, the others between 1.5 and 4 kB.
    return index % 25 == 0 ? 9000 : 1500 + (index * 977) % 2500;
}

// One protected stream: its relay, the two sockets and the two clients.
struct Stream
{
    Stream(uint8_t type, const LossProfile& data, const LossProfile& control)
        : mediaType(type), relay(data, control)
    {
    }
    // A failed assertion leaves the test early: the clients still go before the manager and
    // the framework they use, or a later test in the process meets them.
    ~Stream()
    {
        Stop();
        DestroyClients();
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void DestroyClients()
    {
        if (sender)
            DestroyQosClientS(std::exchange(sender, nullptr));
        if (receiver)
            DestroyQosClientR(std::exchange(receiver, nullptr));
    }

    bool Start(const char* channel)
    {
        if (!relay.Start())
            return false;
        sender = CreateQosClientS(mediaType, channel, "sess");
        receiver = CreateQosClientR(mediaType, channel, "sess");
        if (!sender || !receiver)
            return false;
        senderSock.Start([](void* user, const uint8_t* d, size_t n) {
            static_cast<Stream*>(user)->sender->OnRecvMsg(d, static_cast<uint32_t>(n), "relay", "sess");
        }, this);
        receiverSock.Start([](void* user, const uint8_t* d, size_t n) {
            static_cast<Stream*>(user)->receiver->OnRecvData(d, static_cast<uint32_t>(n));
        }, this);
        relay.SetPeer(LossyUdpRelay::kSideA, senderSock.Port());
        relay.SetPeer(LossyUdpRelay::kSideB, receiverSock.Port());
        senderOut = std::make_unique<UdpTransport>(senderSock, relay.Port(LossyUdpRelay::kSideA));
        receiverOut = std::make_unique<UdpTransport>(receiverSock, relay.Port(LossyUdpRelay::kSideB));
        sender->SetCallback(senderOut.get(), &encoder);
        receiver->SetCallback(receiverOut.get(), &sink);
        sender->SetStreamID(mediaType == kMediaAudio ? 11 : 12);
        receiver->SetStreamID(mediaType == kMediaAudio ? 11 : 12);
        return true;
    }

    void Write(uint32_t index)
    {
        if (mediaType == kMediaAudio)
        {
            const auto frame = MakeFrame(index, 160);
            sender->WriteAudioSample(frame.data(), static_cast<uint32_t>(frame.size()), 20);
        }
        else
        {
            const auto frame = MakeFrame(index, VideoLength(index));
            sender->WriteVideoSample(frame.data(), static_cast<uint32_t>(frame.size()), index % 25 == 0);
        }
    }

    void Stop()
    {
        senderSock.Stop();
        receiverSock.Stop();
        relay.Stop();
    }

    uint8_t mediaType;
    LossyUdpRelay relay;
    UdpPeer senderSock;
    UdpPeer receiverSock;
    std::unique_ptr<UdpTransport> senderOut;
    std::unique_ptr<UdpTransport> receiverOut;
    EncoderState encoder;
    FrameSink sink;
    IAVQosClientS* sender = nullptr;
    IAVQosClientR* receiver = nullptr;
    uint32_t counted = 0;
};

// Runs a command and returns its standard output; status receives the exit status.
std::string RunCommand(const std::string& command, int* status)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        *status = -1;
        return out;
    }
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

TEST(QosLoopback, FramesSurviveALossyRelayAndTheStatisticsShowIt)
{
    int status = 0;
    RunCommand("jq --version", &status);
    ASSERT_EQ(status, 0) << "jq is needed to read the statistics records back (Debian package jq)";

    avqostest::QosTestFramework framework;
    ASSERT_EQ(InitQosManager(&framework, 1), 1);
    // Declared after the framework and before the streams: on any early return the streams'
    // clients go first, then the manager, then the framework it was given.
    struct ManagerScope
    {
        ~ManagerScope()
        {
            while (avqos_transfer::GetQosManagerView().initCount > 0)
                UninitQosManager();
        }
    } managerScope;

    // 5 % random loss and bursts of two on average, both ways; each direction its own seed.
    LossProfile data;
    data.randomLoss = 0.05;
    data.burstStart = 0.005;
    data.burstEnd = 0.5;
    data.delayMs = kRelayDelayMs;
    LossProfile control = data;
    data.seed = 24;
    control.seed = 42;
    Stream audio(kMediaAudio, data, control);
    data.seed = 25;
    control.seed = 43;
    Stream video(kMediaVideo, data, control);
    ASSERT_TRUE(audio.Start("audio-ch"));
    ASSERT_TRUE(video.Start("video-ch"));

    // Audio every 20 ms and video every 40 ms, paced against the clock so a slow machine only
    // makes bursts, not a longer test.
    const auto start = std::chrono::steady_clock::now();
    const auto enough = [&] {
        for (Stream* stream : {&audio, &video})
        {
            if (stream->counted <= kCountedFrames ||
                stream->encoder.states.load() < static_cast<int>(kReportsPerRecord))
                return false;
        }
        return true;
    };
    std::optional<std::chrono::steady_clock::duration> countedFor;
    uint32_t audioIndex = 0;
    uint32_t videoIndex = 0;
    for (;;)
    {
        const auto now = std::chrono::steady_clock::now();
        const auto elapsed = now - start;
        if (!countedFor && (enough() || elapsed >= kStreamLimit))
            countedFor = elapsed;
        const auto pushedOut = [](Stream& stream) {
            return stream.sink.WaitFor(stream.counted - 1, 0ms);
        };
        if (countedFor &&
            (elapsed >= *countedFor + kTailTime || (pushedOut(audio) && pushedOut(video))))
            break;
        const bool counting = !countedFor;
        while (std::chrono::milliseconds(20) * audioIndex <= elapsed)
        {
            audio.Write(audioIndex++);
            if (counting)
                audio.counted = audioIndex;
        }
        while (std::chrono::milliseconds(40) * videoIndex <= elapsed)
        {
            video.Write(videoIndex++);
            if (counting)
                video.counted = videoIndex;
        }
        std::this_thread::sleep_for(5ms);
    }

    // What holds at any speed is checked here. How many frames come back depends on it: a
    // repair that missed its deadline on a busy machine is given up, which is right. Full
    // repair and the exact round trip are the simulated link's tests, on its clock.
    for (Stream* stream : {&audio, &video})
        stream->sink.WaitFor(stream->counted - 1, 5s);
    for (Stream* stream : {&audio, &video})
    {
        SCOPED_TRACE(stream->mediaType == kMediaAudio ? "audio" : "video");
        ASSERT_GT(stream->counted, kCountedFrames);
        EXPECT_GT(stream->relay.Dropped(LossyUdpRelay::kSideA), 0u);
        // Every delivered frame whole, once (video in order), and nothing invented.
        const auto frames = stream->sink.Frames();
        std::vector<uint32_t> indexes;
        for (const auto& frame : frames)
        {
            ASSERT_GE(frame.size(), 4u);
            uint32_t index = 0;
            std::memcpy(&index, frame.data(), 4);
            ASSERT_TRUE(stream->mediaType == kMediaAudio || indexes.empty() || index > indexes.back())
                << "frame " << index << " after " << indexes.back();
            const uint32_t length = stream->mediaType == kMediaAudio ? 160 : VideoLength(index);
            ASSERT_EQ(frame, MakeFrame(index, length)) << "frame " << index;
            indexes.push_back(index);
        }
        std::sort(indexes.begin(), indexes.end());
        ASSERT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "each frame once";
        const auto counted = static_cast<size_t>(
            std::lower_bound(indexes.begin(), indexes.end(), stream->counted) - indexes.begin());
        RecordProperty(stream->mediaType == kMediaAudio ? "audioDelivered" : "videoDelivered", static_cast<int>(counted));
        // A group given up makes video wait for the next key frame: after a gap, it resumes at one.
        for (size_t i = 1; stream->mediaType == kMediaVideo && i < indexes.size(); ++i)
            EXPECT_TRUE(indexes[i] == indexes[i - 1] + 1 || indexes[i] % 25 == 0)
                << indexes[i - 1] << " then " << indexes[i];
        // The round trip crosses the relay's delay both ways; a busy machine only adds to it.
        auto* receiver = static_cast<avqos_transfer::CAVQosClientR*>(stream->receiver);
        auto* sender = static_cast<avqos_transfer::CAVQosClientS*>(stream->sender);
        EXPECT_GE(receiver->GetSmoothedRtt(), 2 * kRelayDelayMs);
        EXPECT_GE(sender->GetSmoothedRtt(), 2 * kRelayDelayMs);
        EXPECT_GE(stream->encoder.states.load(), static_cast<int>(kReportsPerRecord));
    }

    for (Stream* stream : {&audio, &video})
        stream->Stop();
    for (Stream* stream : {&audio, &video})
        stream->DestroyClients();
    UninitQosManager();
    framework.log.Uninit(); // flushes the files

    // The records are the JSON text of their log lines.
    const std::string logs = framework.ReadLogs();
    std::string records;
    for (size_t at = logs.find("{\"title\":"); at != std::string::npos;
         at = logs.find("{\"title\":", at + 1))
    {
        const size_t end = logs.find('\n', at);
        records += logs.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
    }
    const std::string path = framework.folder + "/records.json";
    std::ofstream(path) << records;

    const std::string titles = RunCommand("jq -r .title " + path + " | sort -u | tr '\\n' ' '", &status);
    ASSERT_EQ(status, 0) << records;
    EXPECT_EQ(titles, "cliaudrcv cliaudsnd clividrcv clividsnd ");

    // Receivers saw loss, and repair made the loss left after it smaller than before it over the
    // run (a machine would have to miss every repair's deadline to make them equal); senders
    // heard of the loss in reports.
    const std::string check = RunCommand(
        std::string("jq -e -s '[.[] | select(.title | endswith(\"rcv\"))] as $r | [.[] | select(.title | "
                    "endswith(\"snd\"))] as $s | ($r | length) >= 2 and ($s | length) >= 2 and "
                    "($r | all(.plr > 0 and .fplr <= .plr and .rtt >= 40 and .mediaDir == \"R\")) and "
                    "([$r[].fplr] | add) < ([$r[].plr] | add) and "
                    "($s | all(.plr > 0 and .rtt >= 40 and .recordType == \"NetInfo\" and .nackBitRate >= 0))' ") +
            path,
        &status);
    EXPECT_EQ(status, 0) << check << records;
}

} // namespace
