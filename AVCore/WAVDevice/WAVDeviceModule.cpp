// The device module's entry points.
#include "WAVDevice/WAVDeviceModule.h"

#include "WAVDevice/AudioDevice.h"
#include "WAVDevice/AudioGroupWrap.h"
#include "WAVDevice/AudioProcessWrap.h"
#include "WAVDevice/GlobalDeviceManager.h"
#include "WAVDevice/IAudioGroup.h"
#include "WAVDevice/IAudioProcessor.h"
#include "WAVDevice/VideoDevice.h"
#include "WAVDevice/VideoRenderManager.h"

#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoRenderManager.h"
#include "WVideo/WVideo.h"
#include "frameclient/FrameSdk.h"
#include "log/Log.h"
#include "waudio/WAudio.h"
#include "waudio/WAudioModule.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace av_device {

namespace {

constexpr int kLoggerWriters = 1; // the file writer

const ComponentClassEntry kClassTable[] = {
    {"VideoRenderManager", &CLSID_VideoRenderManager, nullptr, &CVideoRenderManager::CreateInstance},
    {"VideoDevice", &CLSID_VideoDevice, nullptr, &CVideoDevice::CreateInstance},
    {"GlobalDeviceManager", &CLSID_GlobalDeviceManager, nullptr, &CGlobalDeviceManager::CreateInstance},
    {"AudioDevice", &CLSID_AudioDevice, nullptr, &CAudioDevice::CreateInstance},
    {"AudioProcessor", &CLSID_AudioProcessor, nullptr, &CAudioProcessWrap::CreateInstance},
    {"AudioGroup", &CLSID_AudioGroup, nullptr, &CAudioGroupWrap::CreateInstance},
};
constexpr uint32_t kClassCount = sizeof(kClassTable) / sizeof(kClassTable[0]);

// The set-up runs once; a failed creation of the device manager leaves the module as it was,
// so the next request tries again.
std::mutex g_moduleMutex;
bool g_initialised = false;   // under g_moduleMutex
bool g_libraryStarted = false; // under g_moduleMutex: logger and libraries set up

// The framework is going: the video and audio libraries let go of its configuration centre, and the
// module of its reference to the manager, while both still exist. Nothing else ends the module's
// set-up, since the framework asks no module whether it can unload.
void ReleaseAtFrameExit()
{
    CGlobalDeviceManager* manager = nullptr;
    {
        std::lock_guard lock(g_moduleMutex);
        if (g_initialised)
            manager = CGlobalDeviceManager::GetInstance();
        g_initialised = false;
        if (g_libraryStarted)
        {
            WVideo_Release();
            WAudioSetConfigCenter(nullptr);
        }
        g_libraryStarted = false;
    }
    if (manager)
        manager->Release();
}

HRESULT Initialise(IUnknown* outer, IUnknown* framework)
{
    std::lock_guard lock(g_moduleMutex);
    if (g_initialised)
        return S_OK;
    if (!g_libraryStarted)
    {
        FrameAttachLogger(framework, kModuleLoggerName, kLoggerWriters);
        WVideo_Initialize(0, &WAVDevice_LogPrint, framework);
        WAudio_Initialize(nullptr, &WAVDevice_LogPrint, framework);
        g_libraryStarted = true;
    }
    KES_LOGT("WDllCreateComponent,Module Version = %s.\n", kModuleVersionText);
    HRESULT hr = E_FAIL;
    CGlobalDeviceManager::CreateInstance(outer, framework, &hr);
    if (FAILED(hr))
        return E_FAIL;
    // The module's own reference, held until it is asked to unload or the framework exits.
    if (CGlobalDeviceManager* manager = CGlobalDeviceManager::GetInstance())
        manager->AddRef();
    CGlobalDeviceManager::SetFrameExitHook(&ReleaseAtFrameExit);
    g_initialised = true;
    return S_OK;
}

} // namespace

} // namespace av_device

using namespace av_device;

HRESULT WAVDevice_GetFuncTable(FrameModuleFuncTable* table)
{
    FrameModuleFuncTable entries{};
    entries.pfnGetVersion = &WAVDevice_GetVersion;
    entries.pfnGetClassTable = &WAVDevice_GetClassTable;
    entries.pfnCanUnloadNow = &WAVDevice_CanUnloadNow;
    entries.pfnCreateComponent = &WDllCreateComponent;
    return FrameModuleFillFuncTable(table, entries);
}

HRESULT WAVDevice_GetVersion(uint32_t* version, uint32_t* second, uint32_t* third)
{
    return FrameModuleGetVersion(version, second, third);
}

HRESULT WAVDevice_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t)
{
    return FrameModuleAnswerClassTable(kClassTable, kClassCount, table, count);
}

HRESULT WAVDevice_CanUnloadNow()
{
    std::lock_guard lock(g_moduleMutex);
    // The module's reference to the manager would keep the count above 0 for ever: it goes
    // first, and comes back when something else is still alive.
    CGlobalDeviceManager* manager = g_initialised ? CGlobalDeviceManager::GetInstance() : nullptr;
    if (manager)
        manager->Release();
    const HRESULT r = FrameModuleCanUnloadNow();
    if (r == S_OK)
    {
        if (g_libraryStarted)
        {
            WVideo_Release();
            WAudioSetConfigCenter(nullptr);
            FrameDetachLogger();
            g_libraryStarted = false;
        }
        g_initialised = false;
    }
    else if (manager && CGlobalDeviceManager::GetInstance() == manager)
        manager->AddRef();
    else if (manager)
        g_initialised = false; // the manager went with the module's reference: the next request makes one
    return r;
}

HRESULT WDllCreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out)
{
    if (FAILED(Initialise(outer, framework)))
        return E_FAIL;
    return FrameModuleCreateComponent(clsid, iid, outer, framework, out, kClassTable, kClassCount);
}

void WAVDevice_LogPrint(const char* file, int line, const char* format, ...)
{
    ::Kestrune::ILogMgr* const manager = g_pLogMgr.load(std::memory_order_acquire);
    const int64_t logger = g_hLogger.load(std::memory_order_acquire);
    if (!::Kestrune::IsLogEnabled(manager, logger, ::Kestrune::LOGLEVEL_TRACE))
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    ::Kestrune::LogMessageHolder holder(manager, logger, ::Kestrune::LOGLEVEL_TRACE, file, line);
    holder.Printf("%s", text);
}
