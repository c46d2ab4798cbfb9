// The engine's device update replaces its audio manager while another thread may still be using
// the old one (a level meter reading a volume). PortAudio is process-wide: it lists devices only
// when its last user has gone and must not be torn down while the next manager opens streams, so
// the next manager is made only once the old one is destroyed.
#include "WAVDevice/AudioEngine.h"
#include "fakes/FakeAudioManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Holds a microphone-volume read until the test lets it go.
struct VolumeReadGate
{
    std::mutex mutex;
    std::condition_variable changed;
    bool armed = false;
    bool entered = false;

    void Pass()
    {
        std::unique_lock lock(mutex);
        if (!armed)
            return;
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return !armed; });
    }
    void Open()
    {
        {
            std::lock_guard lock(mutex);
            armed = false;
        }
        changed.notify_all();
    }
};

VolumeReadGate g_swapGate;
std::atomic<int> g_swapLiveManagers{0};
std::atomic<bool> g_swapOverlapped{false};

class GatedVolume : public fakes::HeldVolume
{
public:
    bool MicrophoneVolume(uint32_t* volume) override
    {
        g_swapGate.Pass();
        return HeldVolume::MicrophoneVolume(volume);
    }
};

class CountedManager : public fakes::ManagerOnFakes
{
public:
    CountedManager() : ManagerOnFakes({fakes::FakeSoundDevice{"only", 1, 1, {{16000, 1}}}})
    {
        if (g_swapLiveManagers.fetch_add(1) > 0)
            g_swapOverlapped.store(true);
    }
    ~CountedManager() override { g_swapLiveManagers.fetch_sub(1); }

protected:
    std::unique_ptr<waudio::IVolumeControl> CreateVolumeControl() override { return std::make_unique<GatedVolume>(); }
};

waudio::CAudioManagerBase* MakeCountedManager()
{
    return new CountedManager();
}

} // namespace

TEST(AudioEngineManagerSwap, TheNextManagerIsMadeOnlyOnceAReaderHasLetTheOldOneGo)
{
    WAudioSetCreateForTesting(&MakeCountedManager);
    g_swapOverlapped.store(false);
    {
        av_device::CNormalSpeexEngine engine;
        WaveFormatEx format{};
        InitPcmWaveFormat(&format, 16000, 1);
        ASSERT_EQ(engine.Init(nullptr, &format), S_OK);
        ASSERT_EQ(g_swapLiveManagers.load(), 1);

        {
            std::lock_guard lock(g_swapGate.mutex);
            g_swapGate.armed = true;
            g_swapGate.entered = false;
        }
        std::thread reader([&] {
            int volume = 0, max = 0, min = 0;
            engine.GetCapVolume(&volume, &max, &min);
        });
        {
            std::unique_lock lock(g_swapGate.mutex);
            g_swapGate.changed.wait(lock, [] { return g_swapGate.entered; });
        }
        // The reader now holds the old manager.
        std::atomic<bool> updated{false};
        std::mutex updateMutex;
        std::condition_variable updateDone;
        std::thread updater([&] {
            EXPECT_EQ(engine.UpdateAudioDevice(), S_OK);
            {
                std::lock_guard lock(updateMutex);
                updated.store(true);
            }
            updateDone.notify_all();
        });
        // An update that does not wait for the reader is over at once; one that waits is let go
        // after this bound, so a busy machine can only hide the fault, never fail a sound build.
        {
            std::unique_lock lock(updateMutex);
            updateDone.wait_for(lock, std::chrono::milliseconds(500), [&] { return updated.load(); });
        }
        g_swapGate.Open();
        reader.join();
        updater.join();
        EXPECT_FALSE(g_swapOverlapped.load()) << "a manager was made while the old one was still in use";
        EXPECT_EQ(g_swapLiveManagers.load(), 1);
        EXPECT_EQ(engine.GetCapDevCount(), 1);
    }
    EXPECT_EQ(g_swapLiveManagers.load(), 0);
    WAudioSetCreateForTesting(nullptr);
}
