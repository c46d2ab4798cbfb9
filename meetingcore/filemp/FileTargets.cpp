#include "filemp/FileTargets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

int OpenTargetFd(const std::string& path, TargetOpen how)
{
    // O_NONBLOCK only for the open itself: a FIFO would otherwise block until it had a peer.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    switch (how)
    {
    case TargetOpen::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    case TargetOpen::Resume: flags |= O_RDWR | O_CREAT; break;
    case TargetOpen::Replace: flags |= O_RDWR | O_CREAT; break;
    case TargetOpen::Read: flags |= O_RDONLY; break;
    }
    const int fd = open(path.c_str(), flags, 0666);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    // Emptied only once it is known to be a regular file.
    const int status = fcntl(fd, F_GETFL);
    if ((how == TargetOpen::Replace && ftruncate(fd, 0) != 0) || status < 0 ||
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

FILE* OpenTargetFile(const std::string& path, TargetOpen how)
{
    const int fd = OpenTargetFd(path, how);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, how == TargetOpen::Read ? "r" : "r+");
    if (!file)
        close(fd);
    return file;
}
