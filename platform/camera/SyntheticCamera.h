// A camera without hardware: a moving test pattern with the frame number drawn as sixteen large
// blocks across the top (readable after lossy compression), at any size, paced by a clock that
// tests can step. Used on machines without a camera and by every test of the capture path.
#pragma once

#include "platform/camera/Camera.h"
#include "platform/camera/CameraClock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace platform {

// The sizes a synthetic camera offers when none are given.
std::vector<CameraSize> DefaultSyntheticSizes();

// Draws frame `number` of the pattern at width × height into bgra (rows `stride` bytes apart).
void RenderSyntheticFrame(uint8_t* bgra, int32_t width, int32_t height, int32_t stride, uint64_t number);
// Reads the frame number (its low 16 bits) back from a luma plane of the whole picture, or
// from BGRA pixels; -1 when the number band is unreadable (a block neither dark nor light).
int32_t ReadSyntheticNumberFromLuma(const uint8_t* luma, int32_t width, int32_t height, int32_t stride);
int32_t ReadSyntheticNumberFromBgra(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride);

class SyntheticCamera final : public ICamera
{
public:
    // Empty sizes: DefaultSyntheticSizes. A null clock: the steady clock.
    explicit SyntheticCamera(CameraInfo info = DefaultInfo(), std::vector<CameraSize> sizes = {},
                             std::shared_ptr<ICameraClock> clock = nullptr);
    ~SyntheticCamera() override;
    SyntheticCamera(const SyntheticCamera&) = delete;
    SyntheticCamera& operator=(const SyntheticCamera&) = delete;

    static CameraInfo DefaultInfo();

    CameraInfo Info() const override { return m_info; }
    std::vector<CameraSize> Sizes() override { return m_sizes; }
    // Any size is drawn as asked, offered or not: frame n is due at start + n × 1000 / rate ms.
    CameraError Start(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame) override;
    void Stop() override;

    // The next Start answers this error (tests of a camera that cannot be opened).
    void FailNextStart(CameraError error) { m_failNext.store(error); }
    bool Running() const { return m_running.load(); }
    CameraSize StartedSize() const;
    uint64_t FramesDelivered() const { return m_delivered.load(); }

private:
    void Run(CameraSize size, int32_t frameRate, CameraFrameCallback onFrame);

    const CameraInfo m_info;
    const std::vector<CameraSize> m_sizes;
    const std::shared_ptr<ICameraClock> m_clock;
    std::atomic<CameraError> m_failNext{CameraError::None};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_delivered{0};
    mutable std::mutex m_mutex; // start and stop
    CameraSize m_started;
    std::thread m_thread;
};

} // namespace platform
