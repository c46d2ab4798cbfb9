// The device calls the V4L2 camera makes, behind an interface so that negotiation, streaming
// and the handling of bad frames can be tested against a fake device.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class IV4L2Calls
{
public:
    virtual ~IV4L2Calls() = default;
    // As open(2), ioctl(2), mmap(2) (shared, read and write), munmap(2), close(2): -1 (or
    // MAP_FAILED) with errno set on failure.
    virtual int Open(const std::string& path) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Map(int fd, size_t length, off_t offset) = 0;
    virtual int Unmap(void* address, size_t length) = 0;
    // >0 when a buffer can be dequeued, 0 after timeoutMs, <0 on error.
    virtual int Poll(int fd, int timeoutMs) = 0;
    // The device nodes that may be cameras ("/dev/video0" …), in order.
    virtual std::vector<std::string> DeviceNodes() = 0;
};

std::shared_ptr<IV4L2Calls> SystemV4L2Calls();

} // namespace platform
