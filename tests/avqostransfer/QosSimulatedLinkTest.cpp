// Both QoS clients on a simulated path (the tests' impaired link, a manual clock stepped by
// 1 ms): the round trip both sides measure follows the path's delay, also when it changes, and
// the frames survive heavier loss than the real-time loopback test uses. Deterministic: the
// same seeds give the same run.
#include "QosLinkTransport.h"
#include "QosClientTestUtil.h"

#include "avqostransfer/AVQosClientR.h"
#include "avqostransfer/AVQosClientS.h"
#include "wbase/WSysUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace avqos_transfer {
namespace {

class SimulatedPath
{
public:
    SimulatedPath(uint32_t oneWayMs, double loss, double burstStart)
        : m_config(Folder() + "/QosCfg.xml")
    {
        kestest::LossProfile profile;
        profile.randomLoss = loss;
        profile.burstStart = burstStart;
        profile.delayMs = oneWayMs;
        profile.seed = 7;
        m_forward.Reset(profile);
        profile.seed = 8;
        m_backward.Reset(profile);
        m_sender = std::make_unique<CAVQosClientS>(kMediaAudio, "ch", "sess", &m_config, &m_clock);
        m_receiver = std::make_unique<CAVQosClientR>(kMediaAudio, "ch", "sess", &m_clock);
        m_sender->SetCallback(&m_toReceiver, nullptr);
        m_receiver->SetCallback(&m_toSender, &sink);
    }
    ~SimulatedPath()
    {
        m_receiver.reset();
        m_sender.reset();
        FrameDeleteDirectory(m_folder.c_str());
    }

    // A new one-way delay for datagrams sent from now on.
    void SetDelay(uint32_t oneWayMs)
    {
        for (kestest::LossyLink* link : {&m_forward, &m_backward})
            link->SetDelay(oneWayMs);
    }

    // Runs ms of 20 ms audio frames, counting them from frames.
    void Run(uint32_t ms)
    {
        std::vector<std::vector<uint8_t>> due;
        for (uint32_t t = 0; t < ms; ++t)
        {
            m_clock.Advance(1);
            if (m_clock.Now() % 20 == 0)
            {
                std::vector<uint8_t> frame(160, static_cast<uint8_t>(frames));
                std::memcpy(frame.data(), &frames, 4);
                m_sender->WriteAudioSample(frame.data(), 160, 20);
                ++frames;
            }
            due.clear();
            m_forward.TakeDue(m_clock.Now(), due);
            for (const auto& d : due)
                m_receiver->OnRecvData(d.data(), static_cast<uint32_t>(d.size()));
            if (m_clock.Now() % 10 == 0)
                m_receiver->OnPeriodic();
            due.clear();
            m_backward.TakeDue(m_clock.Now(), due);
            for (const auto& d : due)
                m_sender->OnRecvMsg(d.data(), static_cast<uint32_t>(d.size()), "ch", "sess");
        }
    }

    CAVQosClientS& Sender() { return *m_sender; }
    CAVQosClientR& Receiver() { return *m_receiver; }
    uint64_t Dropped() const { return m_forward.Dropped(); }

    avqostest::FrameSink sink;
    uint32_t frames = 0;

private:
    std::string Folder()
    {
        char pattern[] = "/tmp/qossim-XXXXXX";
        m_folder = mkdtemp(pattern) ? pattern : "/tmp";
        return m_folder;
    }

    std::string m_folder;
    CParamConfig m_config;
    ManualQosClock m_clock{100000};
    kestest::LossyLink m_forward;
    kestest::LossyLink m_backward;
    kestest::QosLinkTransport m_toReceiver{m_forward, m_clock};
    kestest::QosLinkTransport m_toSender{m_backward, m_clock};
    std::unique_ptr<CAVQosClientS> m_sender;
    std::unique_ptr<CAVQosClientR> m_receiver;
};

TEST(QosSimulatedPath, RoundTripFollowsThePathDelay)
{
    for (uint32_t oneWay : {5u, 20u, 60u})
    {
        SCOPED_TRACE(oneWay);
        SimulatedPath path(oneWay, 0, 0);
        path.Run(5000);
        // Probes go out on the 10 ms timer and are answered at once: the sample is the path.
        EXPECT_EQ(path.Receiver().GetSmoothedRtt(), 2 * oneWay);
        // The sender learns it from the reports.
        EXPECT_EQ(path.Sender().GetSmoothedRtt(), 2 * oneWay);
    }
    // A path that slows down is followed, and back again: one sample a second, each moving the
    // estimate an eighth of the way, closes nine tenths of a step within 20 s.
    SimulatedPath path(20, 0, 0);
    path.Run(3000);
    path.SetDelay(80);
    path.Run(20000);
    EXPECT_GE(path.Receiver().GetSmoothedRtt(), 145u);
    EXPECT_GE(path.Sender().GetSmoothedRtt(), 145u);
    path.SetDelay(20);
    path.Run(20000);
    EXPECT_LE(path.Receiver().GetSmoothedRtt(), 55u);
    EXPECT_LE(path.Sender().GetSmoothedRtt(), 55u);
}

// Heavier loss than the real-time test: 10 % random and bursts, both ways. Every frame but the
// last few still in flight comes out whole and once; a repaired one after frames sent later.
TEST(QosSimulatedPath, FramesSurviveTenPercentLossWithBursts)
{
    SimulatedPath path(20, 0.10, 0.01);
    path.Run(20000);
    path.Run(1000);
    const uint32_t counted = path.frames - 50;
    EXPECT_GT(path.Dropped(), 100u);
    std::vector<uint32_t> indexes;
    uint32_t late = 0;
    for (const auto& frame : path.sink.frames)
    {
        uint32_t index = 0;
        std::memcpy(&index, frame.data(), 4);
        ASSERT_EQ(frame[4], static_cast<uint8_t>(index));
        late += !indexes.empty() && index < indexes.back();
        indexes.push_back(index);
    }
    EXPECT_GT(late, 0u) << "repaired frames do not hold the later ones back";
    std::sort(indexes.begin(), indexes.end());
    ASSERT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "each frame once";
    ASSERT_GE(indexes.size(), counted);
    for (uint32_t i = 0; i < counted; ++i)
        ASSERT_EQ(indexes[i], i);
}

} // namespace
} // namespace avqos_transfer
