// The audio device component over the fake stream layer: construction from the configuration
// keys, the engine's opening, parameters, device changes and echo-delay detection.
#include "AudioDeviceHarness.h"
#include "CaptureLogMgr.h"

#include "WAVDevice/IAVDevManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <cstring>
#include <vector>

namespace {

using devtest::DeviceHarness;
using devtest::KeepingSink;

// The tests build a device through DeviceHarness, call it as a client would, and play the engine's
// part through the harness callback. A device keeps the settings it is given before the engine is
// open; the first start opens the engine and applies them, and later starts go straight to it.
// Results are read from return codes, from the fake streams and from log lines. Where log lines
// are counted, the log catcher is declared before the harness, so that it also sees what
// construction writes.
TEST(AudioDeviceConstruction, FormatFollowsTheKeysWithTheHeaderKeyAsGate)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<const char*, const char*>> keys;
        bool config;
        uint32_t rate;
        uint16_t channels;
        // Twenty milliseconds of 16-bit sound: 16000 samples x 1 channel x 2 bytes / 50 = 640, and
        // 48000 x 2 x 2 / 50 = 3840.
        uint32_t frameBytes;
    };
    const char* kHeader = "avcore.trans.audioheader.v1";
    const char* kStereo = "avcore.audio.channel.stereo";
    const char* k48k = "avcore.audio.sample.48k";
    // Stereo and 48 kHz count only when the header key reads as true. A value such as "yes" is not
    // accepted as true, so the format stays at 16 kHz mono even with both other keys set.
    const std::vector<Case> cases = {
        {"no configuration centre", {}, false, 16000, 1, 640},
        {"header key unreadable", {{kHeader, "yes"}, {kStereo, "TRUE"}, {k48k, "TRUE"}}, true, 16000, 1, 640},
        {"header key false", {{kHeader, "FALSE"}, {kStereo, "TRUE"}, {k48k, "TRUE"}}, true, 16000, 1, 640},
        {"header only", {{kHeader, "TRUE"}}, true, 16000, 1, 640},
        {"stereo", {{kHeader, "TRUE"}, {kStereo, "TRUE"}, {k48k, "FALSE"}}, true, 16000, 2, 1280},
        {"48 kHz", {{kHeader, "TRUE"}, {k48k, "TRUE"}}, true, 48000, 1, 1920},
        {"48 kHz stereo", {{kHeader, "TRUE"}, {kStereo, "TRUE"}, {k48k, "TRUE"}}, true, 48000, 2, 3840},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        frametest::CaptureLogMgr log;
        DeviceHarness h(c.keys, c.config);
        ASSERT_NE(h.device, nullptr);
        const WaveFormatEx format = h.Format();
        EXPECT_EQ(format.nSamplesPerSec, c.rate);
        EXPECT_EQ(format.nChannels, c.channels);
        EXPECT_EQ(format.wBitsPerSample, 16);
        EXPECT_EQ(h.FrameBytes(), c.frameBytes);
        WaveFormatEx play{};
        ASSERT_EQ(h.device->GetPlayDataFormat(&play), S_OK);
        // The whole structure is compared, which also covers the fields not checked one by one
        // above.
        EXPECT_EQ(std::memcmp(&play, &format, sizeof(format)), 0);
        // A missing configuration centre is reported once and is not fatal: the device is still
        // built, with the default format.
        EXPECT_EQ(log.Count("ERR:CAudioDevice QueryInterface ConfigCenter Component failed."), c.config ? 0u : 1u);
        EXPECT_EQ(log.Count("INF:CAudioDevice local stmid["), 1u);
    }
}

TEST(AudioDeviceConstruction, InterfacesAndCreateWithoutResult)
{
    // The result pointer is null here as well, and the answer is a null device.
    EXPECT_EQ(av_device::CAudioDevice::CreateInstance(nullptr, nullptr, nullptr), nullptr);
    DeviceHarness h;
    ASSERT_NE(h.device, nullptr);
    IAudioEncSource* source = nullptr;
    ASSERT_EQ(h.device->QueryInterface(IID_IAudioEncSource, reinterpret_cast<void**>(&source)), S_OK);
    IAudioDevice* back = nullptr;
    // Asking one interface for the other must lead back to the same object, as COM identity
    // demands.
    ASSERT_EQ(source->QueryInterface(IID_IAudioDevice, reinterpret_cast<void**>(&back)), S_OK);
    EXPECT_EQ(back, h.device);
    // Each successful QueryInterface added a reference, so both are given back; the harness keeps
    // its own.
    back->Release();
    source->Release();
    void* none = nullptr;
    // A real interface id, but one this device does not implement.
    EXPECT_EQ(h.device->QueryInterface(IID_IAVDevManager, &none), E_NOINTERFACE);
    EXPECT_EQ(h.device->QueryInterface(IID_IAudioDevice, nullptr), E_POINTER);
    EXPECT_NE(h.device->GetStreamID(), 0u);
}

TEST(AudioDeviceEngine, FirstStartOpensTheEngineAndReappliesTheStoredSettings)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    // These settings are made before any start, so the device has to remember them until the
    // engine opens.
    int32_t zero = 0;
    ASSERT_EQ(h.device->SetParam(4099, &zero, 4), S_OK) << "the engine takes it; its own answer is not looked at";
    int32_t seven = 7;
    h.device->SetParam(4103, &seven, 4);
    h.device->SetCapMute(true);
    // The first start opens the engine, but only the capture stream: play stays closed until it is
    // asked for.
    ASSERT_EQ(h.device->StartCapture(0), S_OK);
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::InitAudioEngine"), 1u);
    ASSERT_NE(h.Streams(), nullptr);
    EXPECT_TRUE(h.Streams()->CaptureOpen());
    EXPECT_FALSE(h.Streams()->PlayOpen()) << "capture only";
    EXPECT_EQ(h.Streams()->canceller->reserved, 7u) << "4103 re-applied on opening";
    bool mute = false;
    EXPECT_EQ(h.device->GetCapMute(&mute), S_OK);
    EXPECT_TRUE(mute);
    // The test's own calls set 4099 and 4103 once each; the opening re-applies all but 4099.
    const std::pair<const char*, size_t> applied[] = {
        {"ParamType = 4097", 1}, {"ParamType = 4098", 1}, {"ParamType = 4100", 1}, {"ParamType = 4103", 2},
        {"ParamType = 4099", 1}};
    for (const auto& [type, count] : applied)
        EXPECT_EQ(log.Count(type), count) << type;
    // Starts at -1 to show that the stored 0 is written even though the call reports E_FAIL; a
    // caller cannot take a failure to mean an untouched output.
    int32_t read = -1;
    EXPECT_EQ(h.device->GetParam(4099, &read, 4), E_FAIL);
    EXPECT_EQ(read, 0);

    ASSERT_EQ(h.device->StartPlay(0), S_OK);
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::InitAudioEngine"), 1u) << "the following start goes to the engine";
    EXPECT_TRUE(h.Streams()->PlayOpen());

    // Stopping closes both streams but keeps the engine open, so the next start neither opens it
    // again nor repeats the settings.
    ASSERT_EQ(h.device->StopAudioDevice(), S_OK);
    EXPECT_FALSE(h.Streams()->CaptureOpen());
    EXPECT_FALSE(h.Streams()->PlayOpen());
    ASSERT_EQ(h.device->StartCapture(0), S_OK);
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::InitAudioEngine"), 1u) << "no re-opening after a stop";
    EXPECT_TRUE(h.Streams()->CaptureOpen());
    // Capture already runs on device 0; the call still succeeds and adds the play stream.
    EXPECT_EQ(h.device->StartAudioDevice(0, 0), S_OK);
    EXPECT_TRUE(h.Streams()->PlayOpen());
    EXPECT_EQ(h.device->StartCapture(5), E_FAIL) << "no such device";
}

TEST(AudioDeviceEngine, ParametersAreReadAndWrittenWithinTheirSize)
{
    DeviceHarness h;
    ASSERT_EQ(h.device->StartCapture(0), S_OK);
    struct Case
    {
        uint32_t size;
        // The expected answer of SetParam for this size; only 1, 2 and 4 bytes are accepted.
        HRESULT set;
        int32_t stored; // what a 4-byte GetParam then reads
    };
    // 0x01 in the first byte and 0x7F after it: only the given size may be read.
    for (const Case& c : {Case{1, S_OK, 1}, Case{2, S_OK, 0x7F01}, Case{4, S_OK, 0x7F7F7F01}, Case{3, E_INVALIDARG, 5},
                          Case{8, E_INVALIDARG, 5}, Case{0, E_INVALIDARG, 5}})
    {
        SCOPED_TRACE(c.size);
        int32_t five = 5;
        // Put back to 5 before each case, so a refused size can be seen to leave the stored value
        // alone.
        ASSERT_EQ(h.device->SetParam(4097, &five, 4), S_OK);
        // A heap block of exactly the size, so that a read past it shows under ASan.
        std::vector<uint8_t> value(c.size, 0x7F);
        if (!value.empty())
            value[0] = 0x01;
        // An empty vector may give a null pointer, so size 0 borrows the address of five;
        // otherwise the null check could answer in place of the size check.
        EXPECT_EQ(h.device->SetParam(4097, value.empty() ? static_cast<const void*>(&five) : value.data(), c.size), c.set);
        int32_t read = 0;
        ASSERT_EQ(h.device->GetParam(4097, &read, 4), S_OK);
        // The bytes are taken as a little-endian number and the rest is zero: with size 2, 01 7F
        // becomes 0x7F01.
        EXPECT_EQ(read, c.stored);
    }
    // The conference layer's one-byte flag, and a read into one byte.
    auto one = std::make_unique<uint8_t>(1);
    EXPECT_EQ(h.device->SetParam(4103, one.get(), 1), S_OK);
    EXPECT_EQ(h.Streams()->canceller->reserved, 1u);
    // Starts as 0xEE, so the 1 read back must come from the call, even though that call answers
    // E_FAIL.
    auto small = std::make_unique<uint8_t>(0xEE);
    EXPECT_EQ(h.device->GetParam(4103, small.get(), 1), E_FAIL) << "4103 is written but answered E_FAIL";
    EXPECT_EQ(*small, 1);
    int32_t aec = 0x12345678;
    ASSERT_EQ(h.device->SetParam(4097, &aec, 4), S_OK);
    // Two bytes take the low half of 0x12345678, which is 78 56 in memory; the third byte is a
    // guard.
    uint8_t two[3] = {0, 0, 0xEE};
    EXPECT_EQ(h.device->GetParam(4097, two, 2), S_OK);
    EXPECT_EQ(two[0], 0x78);
    EXPECT_EQ(two[1], 0x56);
    EXPECT_EQ(two[2], 0xEE) << "nothing written past the size";
    // A refused size must leave the whole buffer as it was, not only the part past the size.
    uint8_t untouched[8] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
    for (uint32_t size : {0u, 3u, 8u})
    {
        EXPECT_EQ(h.device->GetParam(4097, untouched, size), E_INVALIDARG);
        for (uint8_t b : untouched)
            EXPECT_EQ(b, 0xAB);
    }

    struct TypeCase
    {
        uint32_t type;
        HRESULT set;
        HRESULT get;
    };
    int32_t v = 1;
    // Reading and writing are decided separately: 4102 can be read but not written, while 4101 and
    // 4999 allow neither.
    for (const TypeCase& c : {TypeCase{4098, S_OK, S_OK}, TypeCase{4100, S_OK, S_OK}, TypeCase{4101, E_FAIL, E_FAIL},
                              TypeCase{4102, E_FAIL, S_OK}, TypeCase{4999, E_FAIL, E_FAIL}})
    {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(h.device->SetParam(c.type, &v, 4), c.set);
        int32_t out = 0;
        EXPECT_EQ(h.device->GetParam(c.type, &out, 4), c.get);
    }
    EXPECT_EQ(h.device->SetParam(4097, nullptr, 4), E_POINTER);
    EXPECT_EQ(h.device->GetParam(4097, nullptr, 4), E_POINTER);
    int32_t bitrate = 0;
    // The bitrate has a positive value although nothing here has set it.
    EXPECT_EQ(h.device->GetParam(4117, &bitrate, 4), S_OK);
    EXPECT_GT(bitrate, 0);
}

TEST(AudioDeviceEngine, DeviceChangesAndDelayDetection)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    struct Notify final : IAudioDelayDetectNotify
    {
        // Keeps each result in order of arrival, as state and delay.
        void OnDelayDetect(uint32_t state, uint32_t delayMs) override { results.emplace_back(state, delayMs); }
        std::vector<std::pair<uint32_t, uint32_t>> results;
    } notify;
    ASSERT_EQ(h.device->StartCapture(0), S_OK);
    // Detection needs both capture and play. The 9 is the length of the file name without its
    // terminator.
    EXPECT_EQ(h.device->StartDelayDetect("probe.wav", 9, &notify), E_FAIL) << "play not started";
    EXPECT_EQ(log.Count("CAudioDevice::StartDelayDetect failed,audio device not opened."), 1u);
    // Stands in for the engine reporting a result. It arrives although the start failed, so the
    // notify object must outlive its use by the device even after a failure.
    h.Callback()->HandleDelayDetectCallback(1, 120);
    EXPECT_EQ(notify.results, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 120}})) << "the notify was kept";
    ASSERT_EQ(h.device->StartPlay(0), S_OK);
    EXPECT_EQ(h.device->StopDelayDetect(), S_OK);
    // Losing the capture device withdraws the capture request. Play is still on, yet starting and
    // stopping detection both fail from here.
    h.Callback()->HandleDeviceChangeCallback(av_device::kCaptureDeviceGone, -1);
    EXPECT_EQ(h.device->StartDelayDetect("probe.wav", 9, &notify), E_FAIL) << "capture no longer requested";
    EXPECT_EQ(h.device->StopDelayDetect(), E_FAIL);
    // The echo delay can be set whether or not capture is running.
    EXPECT_EQ(h.device->SetEchoDelayTime(80), S_OK);

    // A played device gone stops the acceptance of received audio.
    const uint32_t source = h.device->AddSource(1, nullptr);
    ASSERT_NE(source, 0u);
    // Losing the play device withdraws the play request in the same way; the source itself was
    // added before and is not removed by the test.
    h.Callback()->HandleDeviceChangeCallback(av_device::kPlayDeviceGone, -1);
    std::vector<uint8_t> frame(40, 0);
    EXPECT_EQ(h.device->WriteSource(source, frame.data(), 40), E_FAIL) << "play no longer requested";
    // Type 2 is the lost play device. The earlier loss of the capture device was logged with
    // another type, so it is not counted.
    EXPECT_EQ(log.Count("CAudioDevice::HandleDeviceChangeCallback Change Type[2],DevID[-1]"), 1u);
}

TEST(AudioDeviceEngine, EncodersSystemSinksAndLevels)
{
    frametest::CaptureLogMgr log;
    DeviceHarness h;
    // No capture sink has been added, so there is no encoder and every index is out of range.
    EXPECT_EQ(h.device->GetEncoderCount(), 0);
    int32_t id = 0;
    int32_t rate = 0;
    for (uint32_t index : {0u, 1u, 300u})
        EXPECT_EQ(h.device->GetEncoderInfo(index, &id, &rate, nullptr, 0), E_FAIL);
    // The null pointer is noticed before the index, which would be refused with E_FAIL.
    EXPECT_EQ(h.device->GetEncoderInfo(0, nullptr, &rate, nullptr, 0), E_POINTER);
    KeepingSink sink;
    EXPECT_EQ(h.device->AddSysPlayDataSink(&sink), S_OK);
    EXPECT_EQ(h.device->AddSysPlayDataSink(nullptr), E_POINTER);
    EXPECT_EQ(h.device->RemoveSysPlayDataSink(&sink), S_OK);
    // The refused null sink is logged too, so two calls give two lines.
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::AddSysPlayDataSink pSink["), 2u);
    EXPECT_EQ(h.device->Reserved(), S_OK);
    EXPECT_EQ(h.device->SetAudioEngine(3), S_OK);
    EXPECT_EQ(log.Count("Call Interface CAudioDevice::SetAudioEngine stmid["), 1u);
    int32_t level = -1;
    int32_t max = -1;
    // Levels can be asked for before anything has started: the level is 0 on a scale that ends at
    // 100.
    EXPECT_EQ(h.device->GetCapEnergy(&level, &max, nullptr), S_OK);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(max, 100);
    // Volumes, formats and names below are read with both streams open.
    ASSERT_EQ(h.device->StartAudioDevice(0, 0), S_OK);
    EXPECT_EQ(h.device->SetPlayVolume(40), S_OK);
    int32_t volume = 0;
    EXPECT_EQ(h.device->GetPlayVolume(&volume, &max, nullptr), S_OK);
    EXPECT_EQ(volume, 40);
    EXPECT_EQ(h.device->GetCapMute(nullptr), E_POINTER);
    uint32_t input = 9;
    EXPECT_EQ(h.device->GetCapInputType(nullptr), E_POINTER);
    h.device->GetCapInputType(&input);
    WaveFormatEx cap{};
    EXPECT_EQ(h.device->GetCapFormat(&cap), S_OK);
    EXPECT_GT(cap.nSamplesPerSec, 0u) << "the capture stream's own format";
    EXPECT_EQ(h.device->GetCapFormat(nullptr), E_POINTER);
    EXPECT_EQ(h.device->GetPlayDevicesCount(), 1);
    wchar_t name[16] = {};
    EXPECT_EQ(h.device->GetPlayDeviceInfo(0, name, 16), S_OK);
    EXPECT_EQ(std::wstring(name), L"Headset");
    // "Headset" has seven letters and needs an eighth place for the terminator, so a size of 7 is
    // refused and not cut short.
    EXPECT_EQ(h.device->GetPlayDeviceInfo(0, name, 7), E_OUTOFMEMORY) << "the size reaches the engine";
    // The capture list comes from the device manager, unlike the play list above, so it is empty
    // here although the device captures.
    EXPECT_EQ(h.device->GetCapDevicesCount(), 0) << "no device manager";
    EXPECT_EQ(h.device->GetCapDeviceInfo(0, name, 16), E_NOINTERFACE);
}

} // namespace
