// A V4L2 capture device in memory, behind the camera's device calls: it answers the
// negotiation, hands out memory-mapped buffers and delivers the frames a test pushes, and can be
// made busy, made to vanish or to offer nothing usable.
#pragma once

#include "platform/camera/Camera.h"
#include "platform/camera/V4L2Calls.h"

#include <linux/videodev2.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace camera_test {

struct FakeFormat
{
    uint32_t pixelFormat = V4L2_PIX_FMT_YUYV;
    std::vector<platform::CameraSize> sizes;
};

class FakeV4L2Device final : public platform::IV4L2Calls
{
public:
    // What the device is and does; set before the camera uses it.
    std::vector<std::string> nodes{"/dev/video0"};
    uint32_t capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
    std::string card = "Fake Camera";
    std::string busInfo = "usb-0000:00:14.0-1";
    std::vector<FakeFormat> formats;
    int openError = 0;      // errno of every open
    int streamOnError = 0;  // errno of STREAMON
    uint32_t rowPadding = 0; // bytes added to each YUYV row
    uint32_t forcedPixelFormat = 0; // S_FMT answers this one instead of the one asked

    int Open(const std::string& path) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Map(int fd, size_t length, off_t offset) override;
    int Unmap(void* address, size_t length) override;
    int Poll(int fd, int timeoutMs) override;
    std::vector<std::string> DeviceNodes() override { return nodes; }

    // A frame for the next dequeue: its bytes (copied into the buffer up to its length) and the
    // bytesused the driver reports (the bytes' size when negative), error flag optional.
    void Push(std::vector<uint8_t> bytes, int64_t reportedUsed = -1, bool errorFlag = false);
    // The device is unplugged: polls and dequeues fail with ENODEV.
    void Vanish();
    // True once every pushed frame has been dequeued and given back (false after a minute).
    bool WaitUntilConsumed();

    v4l2_pix_format Negotiated();
    int OpenDescriptors();
    bool Streaming();

private:
    struct Pending
    {
        std::vector<uint8_t> bytes;
        int64_t used;
        bool error;
    };
    int Fail(int error);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_open = 0;
    int m_nextFd = 100;
    v4l2_pix_format m_format{};
    std::vector<std::vector<uint8_t>> m_buffers;
    std::deque<uint32_t> m_queued;
    std::deque<Pending> m_pending;
    uint64_t m_pushed = 0;
    uint64_t m_returned = 0;
    bool m_streaming = false;
    bool m_vanished = false;
};

} // namespace camera_test
