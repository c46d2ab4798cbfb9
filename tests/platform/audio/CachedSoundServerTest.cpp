// The cache between the window and the sound server: while the server holds its thread in a call
// (a slow or vanished server), the window's reads and writes of the system levels are answered
// at once from the cached state, and the writes reach the server, the last of a burst only, once
// it answers again; a server that stops answering makes every call fail, as without the cache.
#include "GatedSoundServer.h"

#include "platform/audio/CachedSoundServer.h"
#include "platform/audio/ISystemAudioControls.h"
#include "platform/audio/MemorySoundServer.h"
#include "platform/audio/SystemAudio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using platform::CachedSoundServer;
using platform::ISoundServer;
using platform::MemorySoundServer;
using platform::SoundDevice;
using platform::SoundSide;
using platform::SystemAudio;

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kCacheNorm = ISoundServer::kVolumeNorm;
constexpr auto kLimit = kes_test::GatedSoundServer::kLimit;

class CachedSoundServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SoundDevice sink;
        sink.name = "sink";
        sink.volumes = {kCacheNorm / 2, kCacheNorm / 2};
        SoundDevice source;
        source.name = "mic";
        source.volumes = {kCacheNorm / 4};
        m_memory.AddDevice(SoundSide::Output, sink);
        m_memory.AddDevice(SoundSide::Input, source);
        m_memory.SetDefault(SoundSide::Output, "sink");
        m_memory.SetDefault(SoundSide::Input, "mic");
        auto gated = std::make_unique<kes_test::GatedSoundServer>(m_memory);
        m_gate = gated.get();
        m_cached = std::make_shared<CachedSoundServer>(std::move(gated));
        m_controls = platform::CreateSoundServerAudioControls(m_cached);
        ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    }
    void TearDown() override
    {
        // The cache's thread may wait in the gate: it ends once the gate opens.
        m_gate->Open();
    }

    SystemAudio Audio()
    {
        return SystemAudio(*m_controls, [this](const std::string& message) { m_messages.push_back(message); });
    }

    MemorySoundServer m_memory;
    kes_test::GatedSoundServer* m_gate = nullptr; // owned by the cache
    std::shared_ptr<CachedSoundServer> m_cached;
    std::unique_ptr<platform::ISystemAudioControls> m_controls;
    std::vector<std::string> m_messages;
};

TEST_F(CachedSoundServerTest, TheWindowIsAnsweredWhileTheServerHoldsTheThread)
{
    SystemAudio audio = Audio();
    EXPECT_FLOAT_EQ(audio.SystemVolume(), 0.5f);
    EXPECT_FLOAT_EQ(audio.SystemMicphone(), 0.25f);

    // The server stops answering while the thread carries out a write.
    m_gate->Close();
    audio.SetSystemVolume(0.8f);
    ASSERT_TRUE(m_gate->WaitUntilHeld());

    // Everything the status bar asks is answered from the cache, the writes included: each call
    // comes back while the thread still waits in the server.
    EXPECT_EQ(audio.DefaultOutputDevice(), "sink");
    EXPECT_NEAR(audio.SystemVolume(), 0.8f, 1e-4);
    audio.SetSystemMicphone(0.6f);
    EXPECT_NEAR(audio.SystemMicphone(), 0.6f, 1e-4);
    audio.ApplyMuteForVolume(1);
    EXPECT_EQ(audio.IsDefautVolumeMute(), 1);
    EXPECT_EQ(audio.IsDefautMicphoneMute(), 0);
    EXPECT_EQ(m_gate->Held(), 1) << "a call of the window waited for the server";

    // Once the server answers again, what the window set reaches it.
    m_gate->Open();
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    SoundDevice device;
    ASSERT_TRUE(m_memory.Peek(SoundSide::Output, "sink", device));
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{52429, 52429}));
    EXPECT_TRUE(device.muted);
    ASSERT_TRUE(m_memory.Peek(SoundSide::Input, "mic", device));
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{39322}));
    EXPECT_TRUE(m_messages.empty()) << m_messages.front();
}

TEST_F(CachedSoundServerTest, ABurstOfWritesToOneDeviceReachesTheServerAsItsLast)
{
    m_gate->Close();
    SoundDevice device;
    ASSERT_TRUE(m_cached->SetVolumes(SoundSide::Output, "sink", {1, 1}));
    ASSERT_TRUE(m_gate->WaitUntilHeld());
    const int before = m_memory.ChangeCount();
    // A dragged slider: many writes while the server is held; one waits, replaced by each next.
    for (uint32_t v = 2; v <= 200; ++v)
        ASSERT_TRUE(m_cached->SetVolumes(SoundSide::Output, "sink", {v * 100, v * 100}));
    ASSERT_TRUE(m_cached->GetDevice(SoundSide::Output, "sink", device));
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{20000, 20000}));
    m_gate->Open();
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    // At most the write held in the gate (unless a reading was held instead), then the last of
    // the burst.
    EXPECT_GE(m_memory.ChangeCount() - before, 1);
    EXPECT_LE(m_memory.ChangeCount() - before, 2);
    ASSERT_TRUE(m_memory.Peek(SoundSide::Output, "sink", device));
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{20000, 20000}));
    ASSERT_TRUE(m_cached->GetDevice(SoundSide::Output, "sink", device));
    EXPECT_EQ(device.volumes, (std::vector<uint32_t>{20000, 20000}));
}

TEST_F(CachedSoundServerTest, AServerThatStopsAnsweringFailsEveryCallUntilItAnswersAgain)
{
    SoundDevice device;
    std::string name;
    std::vector<SoundDevice> devices;
    m_memory.SetDown(true);
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    EXPECT_FALSE(m_cached->ListDevices(SoundSide::Output, devices));
    EXPECT_FALSE(m_cached->DefaultDeviceName(SoundSide::Output, name));
    EXPECT_FALSE(m_cached->GetDevice(SoundSide::Output, "sink", device));
    EXPECT_FALSE(m_cached->SetVolumes(SoundSide::Output, "sink", {1, 1}));
    EXPECT_FALSE(m_cached->SetMute(SoundSide::Input, "mic", true));
    SystemAudio audio = Audio();
    EXPECT_EQ(audio.SystemVolume(), 0.0f);
    EXPECT_EQ(audio.IsDefautMicphoneMute(), -1);

    m_memory.SetDown(false);
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    EXPECT_FLOAT_EQ(audio.SystemVolume(), 0.5f);
    EXPECT_TRUE(m_cached->SetMute(SoundSide::Input, "mic", true));
    // Refused writes were never carried out: only this one changed the server.
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    EXPECT_EQ(m_memory.ChangeCount(), 1);
}

TEST_F(CachedSoundServerTest, AChangeMadeByAnotherProgramShowsAfterTheNextReading)
{
    ASSERT_TRUE(m_memory.SetVolumes(SoundSide::Output, "sink", {kCacheNorm, kCacheNorm}));
    ASSERT_TRUE(m_cached->WaitForFreshState(kLimit));
    EXPECT_FLOAT_EQ(Audio().SystemVolume(), 1.0f);
}

} // namespace
