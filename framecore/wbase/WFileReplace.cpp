#include "wbase/WFileReplace.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

bool FrameReplaceFileWhole(const std::string& path, const void* data, size_t size)
{
    if (path.empty())
    {
        errno = EINVAL;
        return false;
    }
    const std::string temp = path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto* next = static_cast<const char*>(data);
    size_t left = data ? size : 0;
    bool ok = true;
    while (left > 0 && ok)
    {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that takes nothing without an error would loop for ever: the disk is full.
        if (written == 0)
            errno = ENOSPC;
        ok = written > 0;
        if (ok)
        {
            next += written;
            left -= static_cast<size_t>(written);
        }
    }
    // The copy must be on the disk before it replaces the file, or a crash could leave neither.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    const int error = errno;
    ::unlink(temp.c_str());
    errno = error;
    return false;
}
