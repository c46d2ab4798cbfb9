/*
 * Passes the camera's device calls to the kernel and smooths over interruptions by signals: an
 * interrupted ioctl is repeated, an interrupted poll reads as a timeout. SystemV4L2Calls hands out
 * one shared object that holds no state, so each descriptor and mapping stays its caller's to
 * release.
 */
#include "platform/camera/V4L2Calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

class SystemCalls final : public IV4L2Calls
{
public:
    int Open(const std::string& path) override
    {
        // With O_NONBLOCK a dequeue with no buffer ready fails with EAGAIN instead of blocking the
        // capture thread past a stop request.
        return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    int Close(int fd) override { return ::close(fd); }
    int Ioctl(int fd, unsigned long request, void* arg) override
    {
        int result;
        do
            result = ::ioctl(fd, request, arg);
        while (result == -1 && errno == EINTR);
        return result;
    }
    void* Map(int fd, size_t length, off_t offset) override
    {
        return ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
    }
    int Unmap(void* address, size_t length) override { return ::munmap(address, length); }
    int Poll(int fd, int timeoutMs) override
    {
        pollfd p{fd, POLLIN, 0};
        const int result = ::poll(&p, 1, timeoutMs);
        // A readable buffer wins over an error flag, so it can still be dequeued. An error flag
        // alone becomes -1, and errno is not set for it.
        if (result > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLIN))
            return -1;
        return result < 0 && errno == EINTR ? 0 : result;
    }
    std::vector<std::string> DeviceNodes() override
    {
        std::vector<std::string> nodes;
        DIR* dir = ::opendir("/dev");
        if (!dir)
            return nodes;
        while (dirent* entry = ::readdir(dir)) {
            if (std::strncmp(entry->d_name, "video", 5) == 0)
                nodes.push_back(std::string("/dev/") + entry->d_name);
        }
        ::closedir(dir);
        // video2 before video10.
        std::sort(nodes.begin(), nodes.end(), [](const std::string& a, const std::string& b) {
            // "/dev/video2" has 11 characters and "/dev/video10" has 12, so the shorter goes
            // first.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        return nodes;
    }
};

} // namespace

std::shared_ptr<IV4L2Calls> SystemV4L2Calls()
{
    static const std::shared_ptr<IV4L2Calls> calls = std::make_shared<SystemCalls>();
    return calls;
}

} // namespace platform
