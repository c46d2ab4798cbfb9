// Module globals are read from codec threads while an entry may re-initialise: the callback
// is atomic, the centre is guarded and handed out with a reference of its own.
#include "WVideo/WVideo.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/codec/HWAccController.h"
#include "WVideo/codec/VideoCodecLoader.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

std::atomic<WVideoLogCallback> g_logCallback{nullptr};
std::atomic<uint32_t> g_moduleHandle{0};
std::mutex g_centreMutex;
FRAMEWORKSDK::CFramePtr<IConfigCenter> g_configCenter;

} // namespace

bool WVideoLogEnabled()
{
    return g_logCallback.load() != nullptr;
}

void WVideoLogV(const char* file, int line, const char* format, va_list args)
{
    WVideoLogCallback cb = g_logCallback.load();
    if (!cb)
        return;
    char text[1024];
    std::vsnprintf(text, sizeof(text), format, args);
    // The text goes through "%s" so a '%' that came from data is never re-interpreted.
    cb(file, line, "%s", text);
}

void WVideoLog(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WVideoLogV(file, line, format, args);
    va_end(args);
}

int WVideo_Initialize(uint32_t moduleHandle, WVideoLogCallback log, IUnknown* frameworkUnknown)
{
    g_logCallback.store(log);
    WVideo::CVideoCodecLoader::Instance().Load(moduleHandle);
    g_moduleHandle.store(moduleHandle);

    FRAMEWORKSDK::CFramePtr<IConfigCenter> centre;
    if (frameworkUnknown &&
        frameworkUnknown->QueryInterface(IID_IConfigCenter, centre.Out()) != S_OK)
        WVIDEO_LOG("WVideo_Initialize QueryInterface ConfigCenter Component failed.\n");
    {
        std::lock_guard lock(g_centreMutex);
        g_configCenter = centre;
    }
    if (centre)
        CHWAccController::Instance().Init(centre.Get());
    WVIDEO_LOG("Initialized video,Module = %u.\n", moduleHandle);
    return 1;
}

void WVideo_Release()
{
    WVideo::CVideoCodecLoader::Instance().Unload();
    // The counters must not keep using a centre the module no longer holds.
    CHWAccController::Instance().Init(nullptr);
    FRAMEWORKSDK::CFramePtr<IConfigCenter> old;
    {
        std::lock_guard lock(g_centreMutex);
        std::swap(old, g_configCenter);
    }
    old.Reset();
    WVIDEO_LOG("Release video.\n");
}

FRAMEWORKSDK::CFramePtr<IConfigCenter> WVideo_GetConfigCenter()
{
    std::lock_guard lock(g_centreMutex);
    return g_configCenter;
}

uint32_t WVideo_GetModuleHandle()
{
    return g_moduleHandle.load();
}

std::string IntToString(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

std::string UIntToString(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%u", value);
    return text;
}

int32_t StringToInt(const std::string& text)
{
    return text.empty() ? 0 : static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

uint8_t StringToUInt8(const std::string& text)
{
    return static_cast<uint8_t>(StringToInt(text));
}
