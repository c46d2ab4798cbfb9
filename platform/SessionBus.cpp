#include "platform/SessionBus.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

namespace
{

bool NonEmpty(const char* variable)
{
    const char* value = std::getenv(variable);
    return value && *value;
}

// Whether an executable of this name lies in a folder of PATH.
bool OnPath(std::string_view program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string_view folders(path);
    while (true)
    {
        const size_t end = folders.find(':');
        const std::string_view folder = folders.substr(0, end);
        if (!folder.empty())
        {
            const std::string candidate = std::string(folder) + "/" + std::string(program);
            if (access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        if (end == std::string_view::npos)
            return false;
        folders.remove_prefix(end + 1);
    }
}

// GLib's runtime folder: XDG_RUNTIME_DIR, or else the user's cache folder.
std::string RuntimeFolder()
{
    if (NonEmpty("XDG_RUNTIME_DIR"))
        return std::getenv("XDG_RUNTIME_DIR");
    if (NonEmpty("XDG_CACHE_HOME"))
        return std::getenv("XDG_CACHE_HOME");
    return NonEmpty("HOME") ? std::string(std::getenv("HOME")) + "/.cache" : std::string();
}

} // namespace

bool SessionBusMayBeReachable()
{
    if (NonEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    // GLib takes the runtime folder's "bus" when it exists, socket or not: so does this.
    if (const std::string runtime = RuntimeFolder(); !runtime.empty())
    {
        struct stat info
        {
        };
        if (stat((runtime + "/bus").c_str(), &info) == 0)
            return true;
    }
    // dbus-launch starts a bus only for an X display.
    return NonEmpty("DISPLAY") && OnPath("dbus-launch");
}

} // namespace platform
