// The program's one cache of the desktop's sound server. Held weakly here, so that it ends with
// its last user (its thread joined then, by that user) and a later user makes it again.
#include "platform/audio/CachedSoundServer.h"

#include <mutex>

namespace platform {

std::shared_ptr<CachedSoundServer> SharedDesktopSoundServer()
{
    static std::mutex mutex;
    static std::weak_ptr<CachedSoundServer> shared;
    std::lock_guard<std::mutex> guard(mutex);
    std::shared_ptr<CachedSoundServer> server = shared.lock();
    if (!server)
    {
        server = std::make_shared<CachedSoundServer>(CreatePulseSoundServer());
        shared = server;
    }
    return server;
}

} // namespace platform
