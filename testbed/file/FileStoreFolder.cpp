#include "testbed/file/FileStoreFolder.h"

#include "wbase/WUniqueFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace testbed::file {

namespace {

// A folder itself (not a link to one), of this user, that nobody else may enter.
bool IsPrivateFolder(const std::string& path)
{
    struct stat st{};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

} // namespace

std::string DefaultFileStoreFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime))
    {
        const std::string store = std::string(runtime) + "/kestrune-filestore";
        mkdir(store.c_str(), 0700);
        if (IsPrivateFolder(store))
            return store;
    }
    std::string made = FrameMakeUniqueFolder("/tmp", "kestrune-filestore-");
    if (!made.empty())
        made.pop_back(); // printed and passed on without the trailing "/"
    return made;
}

} // namespace testbed::file
