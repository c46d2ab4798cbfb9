// A V4L2 capture device: sizes from VIDIOC_ENUM_FRAMESIZES, memory-mapped streaming, YUYV or
// Motion JPEG turned into BGRA with libyuv on the camera's own thread.
#pragma once

#include "platform/camera/Camera.h"
#include "platform/camera/FrameToBgra.h"
#include "platform/camera/V4L2Calls.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

// The capture devices among calls->DeviceNodes(), in order.
CameraList ListV4L2Cameras(const std::shared_ptr<IV4L2Calls>& calls);

class V4L2Camera final : public ICamera
{
public:
    V4L2Camera(std::shared_ptr<IV4L2Calls> calls, std::string path, CameraInfo info);
    ~V4L2Camera() override;
    V4L2Camera(const V4L2Camera&) = delete;
    V4L2Camera& operator=(const V4L2Camera&) = delete;

    CameraInfo Info() const override { return m_info; }
    std::vector<CameraSize> Sizes() override;
    CameraError Start(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame) override;
    void Stop() override;

    // Buffers dequeued but not handed on (short, long, undecodable) since the start.
    uint64_t FramesDropped() const { return m_dropped.load(); }

    static constexpr uint32_t kBufferCount = 4;

private:
    struct Mapping
    {
        void* address = nullptr;
        size_t length = 0;
    };

    CameraError Negotiate(CameraSize size, int32_t frameRate);
    CameraError MapBuffers();
    void Release();
    void Run(CameraFrameCallback onFrame);
    // One dequeued buffer; false when the device is gone.
    bool TakeFrame(const CameraFrameCallback& onFrame, std::vector<uint8_t>& bgra, uint64_t& sequence);

    std::vector<uint8_t> m_scratch; // the camera thread's own

    const std::shared_ptr<IV4L2Calls> m_calls;
    const std::string m_path;
    const CameraInfo m_info;
    std::mutex m_mutex; // start and stop
    int m_fd = -1;
    CaptureLayout m_layout;
    std::vector<Mapping> m_buffers;
    bool m_streaming = false;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_dropped{0};
    std::thread m_thread;
};

} // namespace platform
