// A media sender or receiver driven by a recording session layer: the test raises the session's
// events, the login timer and the pacing run on manual clocks, and every message the sender
// writes is kept per session id.
#pragma once

#include "FrameworkHome.h"
#include "MediaLogCapture.h"
#include "RecordingSessionManager.h"

#include "avqostransfer/AVQosManager.h"
#include "avqostransfer/QosClock.h"
#include "fakes/FakeAudioDevice.h"
#include "fakes/FakeRenderManager.h"
#include "fakes/FrameworkShim.h"
#include "wmultiavmp/GlobalInterface.h"
#include "wmultiavmp/session/MediaSender.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace avmptest {

using Bytes = std::vector<uint8_t>;

inline constexpr uint16_t kSessionId = 1;

// Polls the condition between short waits; false after timeoutMs.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Owners stop a session's thread before they delete it, so no callback runs while the object
// is taken apart.
template <typename Session>
void StopAndClear(std::vector<std::unique_ptr<Session>>& sessions)
{
    for (auto& session : sessions)
        session->Stop();
    sessions.clear();
}

// The sender with its protected steps opened for the tests.
class TestSender final : public wmultiavmp::CMediaSender
{
public:
    using CMediaSender::CMediaSender;
    using CMediaSender::OnIdle;
};

class SessionLayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.Start("mediasender"));
        m_log = std::make_unique<MediaLogCapture>();
        m_shim = std::make_unique<fakes::FrameworkShim>(m_home.Factory(), &m_timers);
        ASSERT_EQ(m_global.Initialize(m_shim.get(), static_cast<IAudioDevice*>(&m_playback), &m_render, &m_manager), S_OK);
        InitQosManager(nullptr, 1);
    }
    void TearDown() override
    {
        DestroySessions();
        UninitQosManager();
        m_global.Uninitialize();
        m_shim.reset();
        m_log.reset();
        m_home.Stop();
    }
    // The tests' sessions go before the session layer they use.
    virtual void DestroySessions() {}

    // Messages of one kind (first byte of a classic frame), payload only.
    std::vector<Bytes> SentOfKind(uint8_t kind, uint16_t id = kSessionId)
    {
        std::vector<Bytes> out;
        for (const Bytes& message : m_manager.Sent(id))
            if (!message.empty() && message[0] == kind)
                out.emplace_back(message.begin() + 1, message.end());
        return out;
    }

    std::unique_ptr<MediaLogCapture> m_log;
    FrameworkHome m_home;
    fakes::ManualTimerAllocator m_timers;
    std::unique_ptr<fakes::FrameworkShim> m_shim;
    RecordingSessionManager m_manager;
    // Playback and render of received streams.
    fakes::FakeAudioDevice m_playback{0};
    fakes::FakeRenderManager m_render;
    wmultiavmp::CGlobalInterface m_global;
};

} // namespace avmptest
