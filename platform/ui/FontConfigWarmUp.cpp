#include "platform/ui/FontConfigWarmUp.h"

#include "platform/StartBeside.h"

#include <fontconfig/fontconfig.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform::ui {

struct FontConfigWarmUp::Progress
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
};

namespace {

// The warm-up alive now, if any; a waiter keeps its progress even when the object goes meanwhile.
std::mutex g_aliveMutex;
std::shared_ptr<FontConfigWarmUp::Progress> g_alive;

// Type 1 fonts are left out of the process's font list. Each face of the desktop's Type 1 sets
// (the URW base fonts above all, which stand in for Helvetica) is installed as OpenType as well,
// and Qt kept the Type 1 file of such a pair: reading one took twice as long as the OpenType
// file, and listing the doubled set twice as long at the first text laid out.
constexpr const char* kWithoutType1 = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <selectfont><rejectfont><pattern>
    <patelt name="fontformat"><string>Type 1</string></patelt>
  </pattern></rejectfont></selectfont>
</fontconfig>)";

// The desktop's configuration and its fonts, made the current configuration: what fontconfig's
// own initialisation reads, less the Type 1 fonts.
void ReadFontConfig()
{
    FcConfig* config = FcInitLoadConfig();
    if (!config)
    {
        FcInit();
        return;
    }
    if (FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kWithoutType1), FcTrue) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);
    else
        FcInit();
    // The current configuration holds a reference of its own.
    FcConfigDestroy(config);
}

} // namespace

FontConfigWarmUp::FontConfigWarmUp(std::function<void()> read) : m_progress(std::make_shared<Progress>())
{
    if (!read)
        read = &ReadFontConfig;
    try
    {
        m_thread = StartBeside([read = std::move(read), progress = m_progress] {
            read();
            std::lock_guard<std::mutex> guard(progress->mutex);
            progress->done = true;
            progress->ended.notify_all();
        });
    }
    catch (const std::system_error&)
    {
        // No thread to spare: Qt reads the configuration itself, as it always could.
        return;
    }
    std::lock_guard<std::mutex> guard(g_aliveMutex);
    g_alive = m_progress;
}

FontConfigWarmUp::~FontConfigWarmUp()
{
    {
        std::lock_guard<std::mutex> guard(g_aliveMutex);
        if (g_alive == m_progress)
            g_alive.reset();
    }
    if (m_thread.joinable())
        m_thread.join();
}

void WaitForFontConfig()
{
    std::shared_ptr<FontConfigWarmUp::Progress> progress;
    {
        std::lock_guard<std::mutex> guard(g_aliveMutex);
        progress = g_alive;
    }
    if (!progress)
        return;
    std::unique_lock<std::mutex> lock(progress->mutex);
    progress->ended.wait(lock, [&] { return progress->done; });
}

} // namespace platform::ui
