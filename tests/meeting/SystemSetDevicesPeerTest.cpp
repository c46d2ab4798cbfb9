// The settings window's default-device listener on a private PulseAudio daemon with two null
// sinks and two null sources: a change of the default sink restarts playback on the default
// device (index 255) and applies audio parameters whose capture and playback indexes are both
// 255, all on the main thread; a change of the default source does the same for capture; a
// second window adds no second listener.
#include "SystemSetFixture.h"

#include "bridge/MainThreadEvents.h"
#include "PulseDaemon.h"

#include <chrono>
#include <thread>

namespace systemsettest {
namespace {

class SystemSetDevicesTest : public SystemSetTest
{
protected:
    void SetUp() override
    {
        SystemSetTest::SetUp();
        devices.reset();
        // The device's queries (UpdateAudioDevice among them) are recorded too.
        components.settings.audio.recordQueries = true;
        UseCameras({{0, L"Cam A"}});
        ASSERT_TRUE(daemon.Start());
        ASSERT_TRUE(daemon.AddSecondDevices());
    }
    void TearDown() override
    {
        // The listener follows this test's daemon: it goes before the daemon does.
        TQWndSystemSetCtrl::resetAudioListenerForTesting();
        SystemSetTest::TearDown();
    }
    AudioParam StoredAudio()
    {
        AudioParam param;
        container.m_pConfConfig->ReadAudioParam(param);
        return param;
    }
    // The audio device's calls that name one of the operations, emptying the log.
    std::vector<std::string> AudioCalls()
    {
        std::vector<std::string> calls = CallsOf({"AudioDevice.StartPlay", "AudioDevice.StartCapture",
                                                  "AudioDevice.UpdateAudioDevice"});
        components.log.Clear();
        return calls;
    }
    // Changes a default with pactl; the main thread is kept busy for a while before it looks, so
    // work done off the main thread would show before the main thread ran anything.
    void ChangeDefaultAndWait(const std::string& command, const std::string& expectedCall)
    {
        components.log.Clear();
        ASSERT_EQ(daemon.Pactl(command).exitCode, 0) << command;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_TRUE(AudioCalls().empty()) << "nothing runs before the main thread does";
        ASSERT_TRUE(ProcessMainThreadEventsUntil([&] {
            const std::vector<std::string> calls = components.log.Calls();
            return std::find(calls.begin(), calls.end(), expectedCall) != calls.end();
        })) << expectedCall;
    }

    kes_test::PulseDaemon daemon;
};

TEST_F(SystemSetDevicesTest, TheDefaultSinkAndSourceAreFollowedOnTheMainThread)
{
    AudioParam chosen = StoredAudio();
    chosen.nCapDevIndex = 1;
    chosen.nPlayDevIndex = 1;
    container.m_pConfConfig->WriteAudioParam(chosen);
    TQWndSystemSetCtrl& settings = Open();
    Click(settings.btn_Cancel());

    ChangeDefaultAndWait(std::string("set-default-sink ") + kes_test::PulseDaemon::kSecondSinkName,
                         "AudioDevice.StartPlay(255)");
    EXPECT_EQ(StoredAudio().nPlayDevIndex, 255);
    EXPECT_EQ(StoredAudio().nCapDevIndex, 255);

    // Capture restarts once the source changes, even with both indexes already 255.
    ChangeDefaultAndWait(std::string("set-default-source ") + kes_test::PulseDaemon::kSecondSourceName,
                         "AudioDevice.StartCapture(255)");
    EXPECT_EQ(StoredAudio().nCapDevIndex, 255);
    EXPECT_EQ(StoredAudio().nPlayDevIndex, 255);
}

TEST_F(SystemSetDevicesTest, ASecondWindowAddsNoSecondListener)
{
    Click(Open().btn_Cancel());
    TQWndMainFrameCtrl::destroyMainFrame();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Click(Open().btn_Cancel());
    ChangeDefaultAndWait(std::string("set-default-sink ") + kes_test::PulseDaemon::kSecondSinkName,
                         "AudioDevice.StartPlay(255)");
    // Let a second listener, were there one, deliver too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QCoreApplication::processEvents();
    const std::vector<std::string> calls = components.log.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AudioDevice.UpdateAudioDevice()"), 1);
}

} // namespace
} // namespace systemsettest
