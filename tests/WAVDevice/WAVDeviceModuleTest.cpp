// The device module's entry: its function table, its one-time set-up with the global device
// manager, the unload check with live objects, and its classes made through the real framework
// from the program's module list.
#include "AudioDeviceHarness.h"
#include "FrameworkHome.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "WAVDevice/IAVDevManager.h"
#include "WAVDevice/IAudioGroup.h"
#include "WAVDevice/IAudioProcessor.h"
#include "WAVDevice/WAVDeviceModule.h"
#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "modules/ModuleList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

TEST(WAVDeviceModule, FunctionTableVersionAndClasses)
{
    // A table size offered by the caller, the expected result, and whether the entries should have
    // been written.
    struct Case
    {
        uint32_t size;
        HRESULT result;
        bool filled;
    };
    // The size must match exactly: 40 is accepted, while a larger 64 is refused just like 0.
    for (const Case& c : {Case{40, S_OK, true}, Case{64, E_FAIL, false}, Case{0, E_FAIL, false}})
    {
        SCOPED_TRACE(c.size);
        // Zeroed first, so an entry the module leaves alone reads as null. That is how a refused
        // call is told from a filled table.
        FrameModuleFuncTable table{};
        table.cbSize = c.size;
        EXPECT_EQ(WAVDevice_GetFuncTable(&table), c.result);
        EXPECT_EQ(table.pfnCreateComponent == &WDllCreateComponent, c.filled);
        EXPECT_EQ(table.pfnCanUnloadNow == &WAVDevice_CanUnloadNow, c.filled);
        // Null in all three cases, so the module leaves this entry empty even when it accepts the
        // table.
        EXPECT_EQ(table.pfnInitFrameWork, nullptr);
    }
    EXPECT_EQ(WAVDevice_GetFuncTable(nullptr), E_POINTER);
    uint32_t version = 0;
    uint32_t second = 0;
    // Starts at 9 so that the 0 expected below proves the value was written.
    uint32_t third = 9;
    EXPECT_EQ(WAVDevice_GetVersion(&version, &second, &third), S_OK);
    EXPECT_EQ(version, 0x01000001u);
    EXPECT_EQ(second, 1u);
    EXPECT_EQ(third, 0u);
    EXPECT_EQ(WAVDevice_GetVersion(nullptr, nullptr, nullptr), S_OK);
    const ComponentClassEntry* rows = nullptr;
    uint32_t count = 0;
    EXPECT_EQ(WAVDevice_GetClassTable(&rows, &count, 0), S_OK);
    // Asserted, not just expected: the loop below indexes `names`, which has six entries, by this
    // count.
    ASSERT_EQ(count, 6u);
    // The order is part of the check, and the class id test after the loop relies on "AudioDevice"
    // being row 3.
    const char* names[] = {"VideoRenderManager", "VideoDevice", "GlobalDeviceManager",
                           "AudioDevice", "AudioProcessor", "AudioGroup"};
    for (uint32_t i = 0; i < count; ++i)
        EXPECT_EQ(std::string(rows[i].szClassName), names[i]);
    EXPECT_EQ(*rows[3].pClsid, CLSID_AudioDevice);
    const auto list = ComponentModuleList();
    EXPECT_NE(std::find(list.begin(), list.end(), &WAVDevice_GetFuncTable), list.end());
}

TEST(WAVDeviceModule, FirstRequestMakesTheManagerWhichOutlivesAnUnloadWithALiveDevice)
{
    // Set before any device exists, so the audio device works on test streams. The setting
    // outlasts the test and is therefore cleared at the end, after the inner block has destroyed
    // the framework.
    WAudioSetCreateForTesting(&devtest::MakeDeviceStreams);
    {
        devtest::ConfigFramework framework;
        // The starting condition of the test: a manager left over from earlier would make "the
        // first request made it" meaningless.
        ASSERT_EQ(av_device::CGlobalDeviceManager::GetInstance(), nullptr);
        IAudioDevice* device = nullptr;
        ASSERT_EQ(WDllCreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr, &framework,
                                      reinterpret_cast<void**>(&device)),
                  S_OK);
        av_device::CGlobalDeviceManager* manager = av_device::CGlobalDeviceManager::GetInstance();
        ASSERT_NE(manager, nullptr) << "the first request made the manager";
        IAVDevManager* asked = nullptr;
        ASSERT_EQ(WDllCreateComponent(CLSID_GlobalDeviceManager, IID_IAVDevManager, nullptr, &framework,
                                      reinterpret_cast<void**>(&asked)),
                  S_OK);
        // The cast makes both sides pointers to the same base, so the comparison is of one
        // object's identity.
        EXPECT_EQ(asked, static_cast<IAVDevManager*>(manager)) << "the singleton";
        // Returned at once, since an extra reference would distort the count taken below.
        asked->Release();
        EXPECT_EQ(device->GetCapDevicesCount(), 1) << "the device reaches the manager";

        // Held by the module and by the device.
        const uint32_t held = manager->AddRef() - 1;
        // `AddRef` answers the count with the new reference included, so one is subtracted: an
        // answer of 3 means 2 were held before. This `Release` undoes the probe.
        manager->Release();
        // The question has a side effect. With a live device it answers S_FALSE and the manager
        // stays, but with none left, at the end of this test, it drops the module's reference.
        EXPECT_EQ(WAVDevice_CanUnloadNow(), S_FALSE);
        EXPECT_EQ(av_device::CGlobalDeviceManager::GetInstance(), manager);
        EXPECT_EQ(manager->AddRef() - 1, held) << "the module kept its reference";
        manager->Release();

        IVideoDevice* video = nullptr;
        ASSERT_EQ(WDllCreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr, &framework,
                                      reinterpret_cast<void**>(&video)),
                  S_OK);
        // The video device was made after the audio device, so one shared rising sequence must
        // give it the larger id.
        EXPECT_GT(video->GetStreamId(), device->GetStreamID()) << "the module's one id sequence";
        video->Release();
        void* none = nullptr;
        // An interface id is passed where a class id belongs. It matches no class, so the creation
        // fails.
        EXPECT_EQ(WDllCreateComponent(IID_IAudioDevice, IID_IUnknown, nullptr, &framework, &none), E_FAIL);

        device->Release();
        EXPECT_EQ(av_device::CGlobalDeviceManager::GetInstance(), manager) << "the module's reference";
        // Called for its effect, not its answer: with the devices released the module gives up the
        // manager. The local `manager` must not be dereferenced from here on.
        WAVDevice_CanUnloadNow();
        EXPECT_EQ(av_device::CGlobalDeviceManager::GetInstance(), nullptr) << "the module let go";
    }
    WAudioSetCreateForTesting(nullptr);
    devtest::LastStreams().store(nullptr);
}

TEST(WAVDeviceModule, EveryClassThroughTheFrameworkFactory)
{
    WAudioSetCreateForTesting(&devtest::MakeDeviceStreams);
    {
        // Declared in the inner block so that the framework ends before the test streams are taken
        // away. Every component below is released before that.
        FrameworkHome home;
        ASSERT_TRUE(home.Start("wavdevice-module"));
        IComponentFactory* factory = home.Factory();
        IAudioDevice* device = nullptr;
        ASSERT_EQ(factory->CreateComponent(CLSID_AudioDevice, IID_IAudioDevice, nullptr,
                                           reinterpret_cast<void**>(&device)),
                  S_OK);
        IAudioProcessor* processor = nullptr;
        ASSERT_EQ(factory->CreateComponent(CLSID_AudioProcessor, IID_IAudioProcessor, nullptr,
                                           reinterpret_cast<void**>(&processor)),
                  S_OK);
        IAudioGroup* group = nullptr;
        ASSERT_EQ(factory->CreateComponent(CLSID_AudioGroup, IID_IAudioGroup, nullptr,
                                           reinterpret_cast<void**>(&group)),
                  S_OK);
        IVideoRenderManager* renders = nullptr;
        ASSERT_EQ(factory->CreateComponent(CLSID_VideoRenderManager, IID_IVideoRenderManager, nullptr,
                                           reinterpret_cast<void**>(&renders)),
                  S_OK);
        IVideoDevice* video = nullptr;
        ASSERT_EQ(factory->CreateComponent(CLSID_VideoDevice, IID_IVideoDevice, nullptr,
                                           reinterpret_cast<void**>(&video)),
                  S_OK);
        video->Release();
        renders->Release();
        // The device works on the framework's own configuration.
        ASSERT_EQ(device->StartAudioDevice(0, 0), S_OK);
        // Checked after the start and before the dereference below. `CaptureOpen` then shows that
        // the start reached the test's own streams.
        ASSERT_NE(devtest::LastStreams().load(), nullptr);
        EXPECT_TRUE(devtest::LastStreams().load()->CaptureOpen());
        group->Release();
        processor->Release();
        device->Release();
    }
    WAudioSetCreateForTesting(nullptr);
    devtest::LastStreams().store(nullptr);
}

} // namespace
