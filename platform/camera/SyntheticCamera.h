// A camera without hardware: a moving test pattern with the frame number drawn as sixteen large
// blocks across the top (readable after lossy compression; a marked camera adds bands of its
// tag and capture time), at any size, paced by a clock that tests can step. Used on machines without a camera and by every test of the capture path.
#pragma once

#include "platform/camera/Camera.h"
#include "platform/camera/CameraClock.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

// The sizes a synthetic camera offers when none are given.
std::vector<CameraSize> DefaultSyntheticSizes();

// What a marked frame carries besides its number, each in a band of sixteen blocks below the
// number's: which of several cameras drew it, and the low 16 bits of its camera clock's
// milliseconds when it was drawn, so that a receiver on the same machine can tell the cameras'
// frames apart, count them, and time them from capture to screen.
struct SyntheticMarks
{
    uint16_t tag = 0;
    uint16_t stampMs = 0;
};

// What a picture's bands read; -1 for a band that is unreadable (a block neither dark nor light).
struct SyntheticCode
{
    int32_t number = -1; // the frame number's low 16 bits
    int32_t tag = -1;
    int32_t stampMs = -1;
};

// Draws frame `number` of the pattern at width × height into bgra (rows `stride` bytes apart),
// with the marks' bands under the number's when marks are given.
void RenderSyntheticFrame(uint8_t* bgra, int32_t width, int32_t height, int32_t stride, uint64_t number,
                          const SyntheticMarks* marks = nullptr);
// The number and the marks' bands of a BGRA picture of a marked frame, the whole picture.
SyntheticCode ReadSyntheticCodeFromBgra(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride);
// Reads the frame number (its low 16 bits) back from a luma plane of the whole picture, or
// from BGRA pixels; -1 when the number band is unreadable (a block neither dark nor light).
int32_t ReadSyntheticNumberFromLuma(const uint8_t* luma, int32_t width, int32_t height, int32_t stride);
int32_t ReadSyntheticNumberFromBgra(const uint8_t* bgra, int32_t width, int32_t height, int32_t stride);

class SyntheticCamera final : public ICamera
{
public:
    // Empty sizes: DefaultSyntheticSizes. A null clock: the steady clock. With a tag, every
    // frame is marked with it and with the clock's time it was drawn at.
    explicit SyntheticCamera(CameraInfo info = DefaultInfo(), std::vector<CameraSize> sizes = {},
                             std::shared_ptr<ICameraClock> clock = nullptr, std::optional<uint16_t> tag = std::nullopt);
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
    const std::optional<uint16_t> m_tag;
    std::atomic<CameraError> m_failNext{CameraError::None};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_running{false};
    std::atomic<uint64_t> m_delivered{0};
    mutable std::mutex m_mutex; // start and stop
    CameraSize m_started;
    std::thread m_thread;
};

} // namespace platform
