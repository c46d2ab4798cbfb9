// The camera driver of this platform: opens a camera of the platform camera layer at the
// ladder size that fits the request and hands every frame on as tightly packed 32-bit BGRA
// (colour-space code 8), whatever colour space was asked for. A frame larger than the capture
// size in both directions is cropped from its middle; rows the camera pads are repacked.
#pragma once

#include "WVideo/capture/VideoDriver.h"
#include "platform/camera/Camera.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace WVideo {

class CCameraVideoDriver final : public CVideoDriver
{
public:
    CCameraVideoDriver();
    ~CCameraVideoDriver() override;
    CCameraVideoDriver(const CCameraVideoDriver&) = delete;
    CCameraVideoDriver& operator=(const CCameraVideoDriver&) = delete;

    bool SetParam(const Video_Capture_Param& param) override;
    // E_FAIL when there is no camera or it cannot be opened (busy, gone, no usable format).
    HRESULT StartCapture(const Video_Capture_Param& param, CVideoDataCallback* callback) override;
    void StopCapture() override;
    void GetFormat(BitmapInfoHeader* format) override;
    bool CanDeinterlace() override { return true; }
    void EnableDeinterlace(bool) override {}
    bool CanDenoise() override { return true; }
    void EnableDenoise(bool) override {}
    void ShowCrossbar(void*) override {}
    void ShowConfigPage(void*) override {}
    void ShowPropertyPage(void*) override {}
    int32_t GetVideoInputInfo(int32_t, wchar_t*, int32_t, int32_t*) override { return 0; }
    int32_t SetVideoInputByType(int32_t) override { return 0; }
    int32_t SetVideoInputByIndex(int32_t, int32_t, bool) override { return 0; }
    int32_t GetVideoInputCount() override { return 0; }
    int32_t SetVideoColor(int32_t, int32_t) override { return 0; }
    int32_t GetVideoColor(int32_t, int32_t*) override { return 0; }
    void WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) override;

    // The size the camera was opened at (zero before a start).
    platform::CameraSize CaptureSize();

private:
    void OnFrame(const platform::CameraFrame& frame);
    // Under m_mutex.
    void SetFormatSize(int32_t width, int32_t height);

    std::mutex m_mutex; // parameters and format
    Video_Capture_Param m_param{};
    BitmapInfoHeader m_format{};
    platform::CameraSize m_captureSize;

    std::atomic<CVideoDataCallback*> m_callback{nullptr};
    std::atomic<bool> m_capturing{false};
    std::shared_ptr<platform::ICamera> m_camera; // start and stop only
    std::vector<uint8_t> m_packed;               // the camera thread's own
};

} // namespace WVideo
