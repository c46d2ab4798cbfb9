// The audio engine over the fake stream layer: WAudio_Create's seam hands it a manager over
// the device list the test set, so UpdateAudioDevice sees devices come, go and move.
#include "WAVDevice/AudioEngine.h"
#include "fakes/FakeAudioManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

using av_device::CNormalSpeexEngine;
using fakes::FakeSoundDevice;
using fakes::ManagerOnFakes;

// The tests run the engine between a fake sound system below and a recording callback above. Each
// manager the engine asks for is built from this list, so a test changes the list first and then
// has the engine update itself. An update replaces the manager, and the pointer to the newest one
// must be read again afterwards. Capture plug-ins come after the system devices in the capture
// list and bypass the manager's capture path.
std::vector<FakeSoundDevice> g_nextDevices;
// A borrowed pointer to the newest manager. The engine owns it, so it must not be used after the
// next update has replaced it or the engine is gone.
ManagerOnFakes* g_lastManager = nullptr;

// A plain function, since the creation seam is given its address. It runs anew for every manager
// the engine makes.
waudio::CAudioManagerBase* MakeEngineManager()
{
    g_lastManager = new ManagerOnFakes(g_nextDevices);
    return g_lastManager;
}

// A device that both captures and plays, with 16 kHz mono as its only format.
FakeSoundDevice Duplex(const std::string& name)
{
    return FakeSoundDevice{name, 1, 1, {{16000, 1}}};
}

// Answers every sound callback with the full byte count, so the engine never sees a short read or
// write.
class RecordingCallback : public av_device::IAudioEngineCallback
{
public:
    uint32_t HandlePlayCallback(void*, uint32_t bytes) override { return bytes; }
    // Counts the call, then gives back the byte count through the comma operator.
    uint32_t HandleCaptureCallback(const void*, uint32_t bytes) override { return ++raw, bytes; }
    uint32_t HandleCaptureProcessedCallback(const void*, uint32_t bytes) override
    {
        std::lock_guard lock(mutex);
        processedBytes.push_back(bytes);
        return bytes;
    }
    void HandleDelayDetectCallback(int state, int delay) override { delays.emplace_back(state, delay); }
    void HandleDeviceChangeCallback(int type, int index) override { changes.emplace_back(type, index); }

    // Guards processedBytes only; the other fields are written without it.
    std::mutex mutex;
    int raw = 0;
    std::vector<uint32_t> processedBytes;
    std::vector<std::pair<int, int>> delays;
    // Type and new index of each notice, in order of arrival; the index is -1 when the device is
    // gone.
    std::vector<std::pair<int, int>> changes;
};

// A capture plug-in that keeps what the engine asked of it and delivers frames on request.
class FakeAudioPlugin : public av_device::IVideoCapturePlugin
{
public:
    int32_t GetType() override { return 0; }
    HRESULT ShowPropertyPage(void*) override { return S_OK; }
    HRESULT StartStop(int32_t kind, bool start) override
    {
        startStops.emplace_back(kind, start);
        return S_OK;
    }
    // Keeps the function and its context for Deliver. A null function, as the engine sets on
    // removal, turns delivery off.
    HRESULT SetSampleCallback(int32_t, av_device::PluginSampleCallback function, void* context) override
    {
        callback = function;
        user = context;
        return S_OK;
    }
    // The format is copied only if the size matches exactly; the kind is kept even when the answer
    // is a refusal.
    HRESULT SetFormat(int32_t kind, const void* format, uint32_t size) override
    {
        if (size == sizeof(formatSet))
            std::memcpy(&formatSet, format, size);
        formatKind = kind;
        return formatResult;
    }
    HRESULT GetFormat(int32_t, void*, uint32_t) override { return E_NOTIMPL; }

    // The format size is passed separately so that a test can understate it. Sample and data live
    // only for the duration of the call, so the receiver must copy what it wants to keep.
    void Deliver(const av_device::PluginAudioFormat* format, uint32_t formatSize, uint32_t bytes)
    {
        std::vector<uint8_t> data(bytes, 1);
        av_device::PluginVideoSample sample;
        sample.format = format;
        sample.formatSize = formatSize;
        sample.data = data.data();
        sample.length = bytes;
        if (callback)
            callback(user, &sample);
    }

    // What SetFormat answers; a test sets an error here to make the plug-in refuse.
    HRESULT formatResult = S_OK;
    int32_t formatKind = 0;
    av_device::PluginAudioFormat formatSet{};
    std::vector<std::pair<int32_t, bool>> startStops;
    av_device::PluginSampleCallback callback = nullptr;
    void* user = nullptr;
};

// Every test starts with an engine that has been updated and initialised over two devices, "first"
// at index 0 and "second" at index 1.
class AudioEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The seam and the device list must be in place before the engine makes its first manager.
        WAudioSetCreateForTesting(&MakeEngineManager);
        g_nextDevices = {Duplex("first"), Duplex("second")};
        engine = std::make_unique<CNormalSpeexEngine>();
        InitPcmWaveFormat(&format, 16000, 1);
        // The device manager's first device update comes before the device component's Init.
        ASSERT_EQ(engine->UpdateAudioDevice(), S_OK);
        ASSERT_EQ(engine->Init(&callback, &format), S_OK);
    }
    void TearDown() override
    {
        // The engine goes first, taking its manager with it; the seam is then removed and the
        // pointer cleared so that nothing refers to a destroyed manager.
        engine.reset();
        WAudioSetCreateForTesting(nullptr);
        g_lastManager = nullptr;
    }
    // Replaces the system's devices and tells the engine.
    void Devices(std::vector<FakeSoundDevice> devices)
    {
        // The list is set before the update because the new manager is built from it. A failed
        // assertion here ends only this helper, not the test that called it.
        g_nextDevices = std::move(devices);
        ASSERT_EQ(engine->UpdateAudioDevice(), S_OK);
    }

    // Declared ahead of the engine, which holds its address, and therefore destroyed after it.
    RecordingCallback callback;
    WaveFormatEx format{};
    std::unique_ptr<CNormalSpeexEngine> engine;
};

TEST_F(AudioEngineTest, CaptureAndPlayReachTheCallbackThroughTheManager)
{
    ASSERT_EQ(engine->StartCapture(1), S_OK);
    ASSERT_EQ(engine->StartPlay(0), S_OK);
    // A constant non-zero signal, so the energy must come out above zero.
    g_lastManager->SetCaptureSource([](uint64_t, int16_t* s, uint32_t n, int) { std::fill_n(s, n, int16_t{3000}); });
    g_lastManager->AdvanceMs(50);
    // 50 ms make five chunks of 10 ms, and each arrives once raw and once processed, with 160
    // samples or 320 bytes.
    EXPECT_EQ(callback.raw, 5);
    EXPECT_EQ(callback.processedBytes, std::vector<uint32_t>(5, 320));
    EXPECT_GT(engine->GetCapEnergy(), 0);
}

TEST_F(AudioEngineTest, StartEdgeCases)
{
    // Starting the device that already captures does not restart it.
    ASSERT_EQ(engine->StartCapture(0), S_OK);
    // Opening a stream asks the manager for formats, so an unchanged count shows that nothing was
    // opened again.
    const int queries = g_lastManager->FormatQueries();
    EXPECT_EQ(engine->StartCapture(0), S_OK);
    EXPECT_EQ(g_lastManager->FormatQueries(), queries);

    struct Case
    {
        const char* what;
        int index;
        HRESULT capture;
        HRESULT play;
    };
    // With two devices, 2 is the first index past the end. 255 is not an index but asks for the
    // default device.
    for (const Case& c : {Case{"past the list", 2, E_FAIL, E_FAIL}, Case{"negative", -1, E_FAIL, E_FAIL},
                          Case{"default device", 255, S_OK, S_OK}})
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(engine->StartCapture(c.index), c.capture);
        EXPECT_EQ(engine->StartPlay(c.index), c.play);
    }
    // No devices at all: the default is no device.
    Devices({});
    EXPECT_EQ(engine->StartCapture(255), E_FAIL);
    EXPECT_EQ(engine->StartPlay(255), E_FAIL);
}

TEST_F(AudioEngineTest, ParametersAreReadWithinTheirSizeAndSavedAcrossADeviceChange)
{
    struct Case
    {
        uint32_t size;
        HRESULT result;
        int stored;
    };
    // 0x01 in the first byte and 0x7F after it: only the given size may be read.
    const uint8_t value[8] = {0x01, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    for (const Case& c : {Case{1, S_OK, 1}, Case{2, S_OK, 0x7F01}, Case{4, S_OK, 0x7F7F7F01}, Case{3, E_INVALIDARG, -1},
                          Case{8, E_INVALIDARG, -1}, Case{0, E_INVALIDARG, -1}})
    {
        SCOPED_TRACE(c.size);
        // Put back to -1 before each case, so a refused size shows as a value that did not change.
        int reset = -1;
        ASSERT_EQ(engine->SetParam(waudio::AUDIO_PARAM_RESERVED, &reset, 4), S_OK);
        uint8_t copy[8];
        std::memcpy(copy, value, sizeof(copy));
        EXPECT_EQ(engine->SetParam(waudio::AUDIO_PARAM_RESERVED, copy, c.size), c.result);
        int read = 0;
        ASSERT_EQ(engine->GetParam(waudio::AUDIO_PARAM_RESERVED, &read, 4), S_OK);
        // Little-endian with the missing bytes as zero: 01 7F gives 0x7F01, not a number with 7F
        // bytes above it.
        EXPECT_EQ(read, c.stored);
    }
    int one = 1;
    EXPECT_EQ(engine->SetParam(waudio::AUDIO_PARAM_RESERVED, nullptr, 4), E_POINTER);
    EXPECT_EQ(engine->SetParam(4101, &one, 4), E_FAIL);
    // One byte read back into one byte.
    uint8_t small[2] = {0, 0xEE};
    ASSERT_EQ(engine->SetParam(waudio::AUDIO_PARAM_AEC, &one, 4), S_OK);
    ASSERT_EQ(engine->GetParam(waudio::AUDIO_PARAM_AEC, small, 1), S_OK);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[1], 0xEE);

    // The settings survive a device change while capturing.
    ASSERT_EQ(engine->StartCapture(0), S_OK);
    int seven = 7;
    ASSERT_EQ(engine->SetParam(waudio::AUDIO_PARAM_RESERVED, &seven, 4), S_OK);
    // The names stay the same, but the update still makes a new manager that knows nothing of the
    // 7; the engine must carry it over.
    Devices({Duplex("first"), Duplex("second")});
    int read = 0;
    ASSERT_EQ(engine->GetParam(waudio::AUDIO_PARAM_RESERVED, &read, 4), S_OK);
    EXPECT_EQ(read, 7);
    // Read from the new manager's canceller, so the value was really applied there and not just
    // remembered by the engine.
    EXPECT_EQ(g_lastManager->canceller->reserved, 7u);
}

TEST_F(AudioEngineTest, UpdateAudioDeviceFollowsTheOpenDevicesByName)
{
    // Declared in the test and so destroyed before the fixture's engine; each case takes it off
    // again.
    FakeAudioPlugin plugin;
    struct Case
    {
        const char* what;
        int capture; // index started before the change
        int play;
        std::vector<FakeSoundDevice> after;
        // Type 0 is a lost capture device and 1 a moved one; 2 and 3 are the same for play.
        std::vector<std::pair<int, int>> changes;
        bool captureOpen;
        bool playOpen;
    };
    // Open devices are looked up by name in the new list. "second" goes from index 1 to 0 when
    // "first" disappears, so both streams follow it. A capturing plug-in sits at index 2 and
    // counts as lost, unless a system device has its name: then capture goes on with that device,
    // at index 1.
    const std::vector<Case> cases = {
        {"unchanged", 1, 1, {Duplex("first"), Duplex("second")}, {}, true, true},
        {"moved", 1, 1, {Duplex("second")}, {{1, 0}, {3, 0}}, true, true},
        {"gone", 1, 1, {Duplex("first")}, {{0, -1}, {2, -1}}, false, false},
        {"plug-in capturing", 2, 0, {Duplex("first"), Duplex("second")}, {{0, -1}}, false, true},
        {"plug-in named as a device", 2, 0, {Duplex("first"), Duplex("plug")}, {{1, 1}}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The case before has left its own list behind, so the starting one is restored.
        Devices({Duplex("first"), Duplex("second")});
        ASSERT_EQ(engine->AddAudioPlugin(&plugin, L"plug"), S_OK);
        ASSERT_EQ(engine->StartCapture(c.capture), S_OK);
        ASSERT_EQ(engine->StartPlay(c.play), S_OK);
        // Only the notices of the update under test are to be compared.
        callback.changes.clear();
        Devices(c.after);
        EXPECT_EQ(callback.changes, c.changes);
        EXPECT_EQ(g_lastManager->CaptureOpen(), c.captureOpen);
        EXPECT_EQ(g_lastManager->PlayOpen(), c.playOpen);
        // The plug-in follows the system devices.
        EXPECT_EQ(engine->GetCapDevCount(), static_cast<int>(c.after.size()) + 1);
        wchar_t name[8] = {};
        EXPECT_EQ(engine->GetCapDevInfo(static_cast<int>(c.after.size()), name, 8), S_OK);
        EXPECT_EQ(std::wstring(name), L"plug");
        // All cases share one engine, so streams and plug-in are taken away before the next one.
        engine->StopCapture();
        engine->StopPlay();
        ASSERT_EQ(engine->RemoveAudioPlugin(&plugin), S_OK);
    }
}

TEST_F(AudioEngineTest, DeviceNamesNeedRoomForTheirTerminator)
{
    // Seven letters and the terminator need eight places: 8 is just enough and 7 is one short.
    Devices({Duplex("abcdefg")}); // 7 characters
    struct Case
    {
        int length;
        HRESULT result;
    };
    for (const Case& c : {Case{8, S_OK}, Case{7, E_OUTOFMEMORY}, Case{1, E_OUTOFMEMORY}})
    {
        SCOPED_TRACE(c.length);
        for (bool capture : {true, false})
        {
            // The buffer is longer than the length passed on, so a write past that length lands on
            // a marker and shows, and a refused call can be seen to write nothing.
            std::vector<wchar_t> buffer(16, L'#');
            const HRESULT hr = capture ? engine->GetCapDevInfo(0, buffer.data(), c.length)
                                       : engine->GetPlayDevInfo(0, buffer.data(), c.length);
            EXPECT_EQ(hr, c.result) << capture;
            if (hr == S_OK)
                EXPECT_EQ(std::wstring(buffer.data()), L"abcdefg");
            else
                EXPECT_EQ(buffer[0], L'#');
            // Nothing past the caller's buffer.
            EXPECT_TRUE(std::all_of(buffer.begin() + c.length, buffer.end(), [](wchar_t w) { return w == L'#'; }));
        }
    }
    wchar_t name[8];
    // Both lookups refuse the same mistakes with different codes: for a bad index capture answers
    // E_INVALIDARG and play E_FAIL, for a null buffer E_INVALIDARG and E_POINTER.
    EXPECT_EQ(engine->GetCapDevInfo(1, name, 8), E_INVALIDARG);
    EXPECT_EQ(engine->GetCapDevInfo(0, nullptr, 8), E_INVALIDARG);
    EXPECT_EQ(engine->GetCapDevInfo(0, name, 0), E_INVALIDARG);
    EXPECT_EQ(engine->GetPlayDevInfo(1, name, 8), E_FAIL);
    EXPECT_EQ(engine->GetPlayDevInfo(0, nullptr, 8), E_POINTER);
    EXPECT_EQ(engine->GetCapDevInfo(255, name, 8), S_OK);
}

TEST_F(AudioEngineTest, PluginModeRefusesCaptureControlsAndDropsFramesOfAnotherFormat)
{
    FakeAudioPlugin plugin;
    ASSERT_EQ(engine->AddAudioPlugin(&plugin, L"plug"), S_OK);
    // Adding the same plug-in again succeeds but does not list it twice: two devices and one
    // plug-in make three.
    EXPECT_EQ(engine->AddAudioPlugin(&plugin, L"again"), S_OK);
    EXPECT_EQ(engine->GetCapDevCount(), 3);
    EXPECT_EQ(engine->AddAudioPlugin(nullptr, L"x"), E_POINTER);

    plugin.formatResult = static_cast<HRESULT>(0x80070005);
    // The plug-in's own error code comes back unchanged, so a caller can see why the start failed.
    EXPECT_EQ(engine->StartCapture(2), static_cast<HRESULT>(0x80070005));
    plugin.formatResult = S_OK;
    ASSERT_EQ(engine->StartCapture(2), S_OK);
    EXPECT_EQ(plugin.formatKind, av_device::kPluginMediaAudio);
    // The plug-in is asked for the format the engine was initialised with.
    EXPECT_EQ(plugin.formatSet.samplesPerSec, 16000u);
    EXPECT_EQ(plugin.formatSet.channels, 1u);
    EXPECT_EQ(plugin.formatSet.bitsPerSample, 16u);

    // Differs from the agreed format in its channel count only.
    av_device::PluginAudioFormat other = plugin.formatSet;
    other.channels = 2;
    plugin.Deliver(&plugin.formatSet, 20, 320);
    plugin.Deliver(nullptr, 0, 160);
    plugin.Deliver(&other, 20, 640);
    plugin.Deliver(&plugin.formatSet, 16, 320);
    // A sample without a format is taken to be in the agreed one. The stereo sample is dropped,
    // and so is the last, whose fields are right but whose stated format size is too small.
    EXPECT_EQ(callback.processedBytes, (std::vector<uint32_t>{320, 160}));

    int value = 1;
    // The setting is accepted, but it does not reach the system canceller while a plug-in
    // captures.
    EXPECT_EQ(engine->SetParam(waudio::AUDIO_PARAM_AEC, &value, 4), S_OK);
    EXPECT_EQ(g_lastManager->canceller->aec, 0u);
    for (int type : {4097, 4098, 4099, 4100, 4103})
        EXPECT_FALSE(engine->IsParamSupported(type));
    EXPECT_EQ(engine->SetCapVolume(50), E_NOTIMPL);
    EXPECT_EQ(engine->SetCapMute(true), E_NOTIMPL);
    bool mute = false;
    EXPECT_EQ(engine->GetCapMute(&mute), E_NOTIMPL);
    int volume = -1;
    // The volume is set to 0 although the call is not supported, so the output changes even on
    // this failure.
    EXPECT_EQ(engine->GetCapVolume(&volume, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(volume, 0);
    // Only the capture controls are refused; play still belongs to the system device.
    EXPECT_EQ(engine->SetPlayMute(true), S_OK);
    ASSERT_EQ(engine->GetPlayMute(&mute), S_OK);
    EXPECT_TRUE(mute);

    // Removing the active plug-in stops it.
    ASSERT_EQ(engine->RemoveAudioPlugin(&plugin), S_OK);
    ASSERT_FALSE(plugin.startStops.empty());
    EXPECT_EQ(plugin.startStops.back(), std::make_pair(av_device::kPluginMediaAudio, false));
    // The callback is cleared as well as capture stopped, so the plug-in can no longer call into
    // the engine and may be destroyed.
    EXPECT_EQ(plugin.callback, nullptr);
    EXPECT_EQ(engine->GetCapDevCount(), 2);
}

TEST_F(AudioEngineTest, SystemDeviceControlsAndTheirRefusals)
{
    // The same types that were unsupported with a plug-in are supported here, so the answer
    // depends on what captures, not on the type alone.
    for (int type : {4097, 4098, 4099, 4100, 4103})
        EXPECT_TRUE(engine->IsParamSupported(type)) << type;
    for (int type : {4101, 4102, 4106, 4114})
        EXPECT_FALSE(engine->IsParamSupported(type)) << type;
    ASSERT_EQ(engine->SetCapVolume(50), S_OK);
    int volume = 0, max = 0, min = -1;
    ASSERT_EQ(engine->GetCapVolume(&volume, &max, &min), S_OK);
    // 50 comes back as 49: the round trip is not exact, and a caller must not expect to read the
    // very value it set.
    EXPECT_EQ(volume, 49);
    EXPECT_EQ(max, 100);
    EXPECT_EQ(min, 0);
    ASSERT_EQ(engine->GetSysCapVolume(&volume, nullptr, nullptr), S_OK);
    EXPECT_EQ(volume, 49);
    EXPECT_EQ(engine->SetCapInputType(1), E_FAIL);
    int type = 0;
    EXPECT_EQ(engine->GetCapInputType(&type), E_FAIL);
    // The null check comes first; with a valid pointer the same call fails with E_FAIL.
    EXPECT_EQ(engine->GetCapInputType(nullptr), E_POINTER);
    EXPECT_EQ(engine->GetCapMute(nullptr), E_POINTER);
}

TEST(AudioEngineInstanceTest, InstanceIsSharedAndGoesWithTheLastReference)
{
    // There is no fixture here, so the test sets and removes the seam itself.
    WAudioSetCreateForTesting(&MakeEngineManager);
    g_nextDevices = {Duplex("only")};
    CNormalSpeexEngine* first = CNormalSpeexEngine::GetInstance();
    CNormalSpeexEngine* second = CNormalSpeexEngine::GetInstance();
    EXPECT_EQ(first, second);
    // Each GetInstance takes a reference and needs its own release; the second of these lets the
    // instance go.
    CNormalSpeexEngine::ReleaseInstance();
    CNormalSpeexEngine::ReleaseInstance();
    // Not compared with the first pointer, because a new object may be given the same address.
    CNormalSpeexEngine* third = CNormalSpeexEngine::GetInstance();
    ASSERT_NE(third, nullptr);
    CNormalSpeexEngine::ReleaseInstance();
    // A release without a reference does no harm.
    CNormalSpeexEngine::ReleaseInstance();
    WAudioSetCreateForTesting(nullptr);
}

} // namespace

// Device updates while other threads change parameters and read energies: the manager is
// replaced under them.
TEST_F(AudioEngineTest, UpdateAudioDeviceWhileOtherThreadsUseTheEngine)
{
    ASSERT_EQ(engine->StartCapture(0), S_OK);
    ASSERT_EQ(engine->StartPlay(0), S_OK);
    // Tells both threads to finish; it is atomic because they read it while the test thread writes
    // it.
    std::atomic<bool> done{false};
    std::vector<std::thread> others;
    for (int t = 0; t < 2; ++t)
        others.emplace_back([&] {
            int value = 1;
            bool mute = false;
            while (!done.load())
            {
                // These calls go to the manager or its settings, which the test thread is
                // replacing at the same time.
                engine->SetParam(waudio::AUDIO_PARAM_AEC, &value, 4);
                engine->SetPlayMute(false);
                engine->GetCapMute(&mute);
                engine->GetCapEnergy();
                engine->GetCapDevCount();
                std::this_thread::yield();
            }
        });
    for (int round = 0; round < 20; ++round)
    {
        // The pointer is read afresh each round because the update below replaces the manager.
        // Sound is moved by this thread alone, never during an update.
        g_lastManager->AdvanceMs(30);
        // A failed assertion inside the helper does not leave this function, so the threads are
        // still joined; leaving with them running would end the process.
        Devices({Duplex("first"), Duplex("second")});
    }
    done.store(true);
    for (auto& thread : others)
        thread.join();
    g_lastManager->AdvanceMs(30);
    EXPECT_TRUE(g_lastManager->CaptureOpen());
    EXPECT_TRUE(g_lastManager->PlayOpen());
    // Twenty rounds and the final advance give 21 times 30 ms, each three chunks of 10 ms: 63 in
    // all, so no update lost or repeated one.
    EXPECT_EQ(callback.raw, 21 * 3);
    // The same names at the same indices are no change, so the callback is not told of any.
    EXPECT_TRUE(callback.changes.empty());
}
