// A camera of the platform camera layer that delivers frames only when the test says so, on
// the test's own thread: the synthetic pattern at the started size (or a fixed size, for a
// camera that ignores what it was asked), optionally with padded rows. Header only.
#pragma once

#include "WVideo/VideoCapEncParam.h"
#include "platform/camera/Camera.h"
#include "platform/camera/SyntheticCamera.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace kes_fakes {

class FakeCamera final : public platform::ICamera
{
public:
    explicit FakeCamera(std::string name, std::vector<platform::CameraSize> sizes = {},
                        platform::CameraSize deliveredSize = {})
        : m_name(std::move(name)), m_sizes(std::move(sizes)), m_delivered(deliveredSize)
    {
    }

    platform::CameraInfo Info() const override { return {"fake:" + m_name, m_name, "fake camera"}; }
    std::vector<platform::CameraSize> Sizes() override { return m_sizes; }

    platform::CameraError Start(platform::CameraSize size, int32_t frameRate,
                                platform::CameraFrameCallback onFrame) override
    {
        std::lock_guard lock(m_mutex);
        if (m_failWith != platform::CameraError::None)
            return m_failWith;
        ++m_starts;
        m_started = size;
        m_rate = frameRate;
        m_callback = std::move(onFrame);
        m_sequence = 0;
        return platform::CameraError::None;
    }

    void Stop() override
    {
        std::lock_guard lock(m_mutex);
        if (m_callback)
            ++m_stops;
        m_callback = nullptr;
    }

    // Every later start fails with this error (None lets starts succeed again).
    void FailStarts(platform::CameraError error)
    {
        std::lock_guard lock(m_mutex);
        m_failWith = error;
    }

    // One frame of the pattern with number `number`; rows padded by `padding` bytes. False
    // when the camera is not started.
    bool Deliver(uint64_t number, int32_t padding = 0)
    {
        std::lock_guard lock(m_mutex);
        if (!m_callback)
            return false;
        const platform::CameraSize size = m_delivered.width > 0 ? m_delivered : m_started;
        const int32_t stride = size.width * 4 + padding;
        std::vector<uint8_t> pixels(static_cast<size_t>(stride) * static_cast<size_t>(size.height), 0xEE);
        platform::RenderSyntheticFrame(pixels.data(), size.width, size.height, stride, number);
        m_callback(platform::CameraFrame{pixels.data(), size.width, size.height, stride, m_sequence++});
        return true;
    }

    int Starts()
    {
        std::lock_guard lock(m_mutex);
        return m_starts;
    }
    int Stops()
    {
        std::lock_guard lock(m_mutex);
        return m_stops;
    }
    platform::CameraSize StartedSize()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int32_t StartedRate()
    {
        std::lock_guard lock(m_mutex);
        return m_rate;
    }

private:
    const std::string m_name;
    const std::vector<platform::CameraSize> m_sizes;
    const platform::CameraSize m_delivered;
    std::mutex m_mutex;
    platform::CameraFrameCallback m_callback;
    platform::CameraError m_failWith = platform::CameraError::None;
    platform::CameraSize m_started;
    int32_t m_rate = 0;
    int m_starts = 0;
    int m_stops = 0;
    uint64_t m_sequence = 0;
};

// The parameters the capture tests start a stream with: the camera at width × height, 15 frames a
// second, H.264 in mode 1 at 1.5 Mbit/s with a key frame every 15 frames, no denoising.
inline Video_CapEnc_Param CaptureTestParam(int32_t width, int32_t height)
{
    Video_CapEnc_Param param;
    param.capParam.nWidth = width;
    param.capParam.nHeight = height;
    param.capParam.nFrameRate = 15;
    param.capParam.bVideoDenoise = 0;
    param.encParam.nFrameRate = 15;
    param.encParam.nBitRate = 1500000;
    param.encParam.nKeyFrameInterval = 15;
    return param;
}

// Installs a camera list for a test's lifetime and takes it away again.
class ScopedCameraList
{
public:
    explicit ScopedCameraList(platform::CameraList cameras)
    {
        platform::SetCameraLister([cameras] { return cameras; });
    }
    ~ScopedCameraList() { platform::SetCameraLister(nullptr); }
    ScopedCameraList(const ScopedCameraList&) = delete;
    ScopedCameraList& operator=(const ScopedCameraList&) = delete;
};

} // namespace kes_fakes
