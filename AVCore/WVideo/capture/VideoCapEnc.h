// The capture-and-encode source of one video stream: starts and stops a camera driver, keeps
// the video processor configured for the format the driver really produces, writes every frame
// into it and logs capture statistics ("vidcapencds") every five seconds. Encoded frames go
// straight from the processor to the callback its creator supplied. Created, started and
// destroyed through the C interface (VideoCapEncApi.h).
//
// Threads: frames arrive on the driver's thread; the interface runs on the callers' (the
// device holds its own lock around it). The lock guards the processor's reconfiguration and
// the capture format; the statistics belong to the driver's thread.
#pragma once

#include "WVideo/capture/VideoCapEncInterface.h"
#include "WVideo/capture/VideoDriver.h"
#include "WVideo/proc/TickSource.h"
#include "WVideo/proc/VideoProcessor.h"

#include "wbase/WLock.h"

#include <atomic>
#include <functional>
#include <memory>

namespace WVideo {

using VideoDriverFactory = std::function<std::unique_ptr<CVideoDriver>()>;

class CVideoCapEnc final : public CVideoDataCallback, public CVideoCapEncInterface
{
public:
    // A null factory: the platform's camera driver. The tick clocks the statistics.
    CVideoCapEnc(int32_t streamId, void* context, VideoEncodedCallback callback, VideoDriverFactory factory = nullptr,
                 TickSource tick = kSystemTick);
    ~CVideoCapEnc() override;
    CVideoCapEnc(const CVideoCapEnc&) = delete;
    CVideoCapEnc& operator=(const CVideoCapEnc&) = delete;

    void OnVideoSample(const uint8_t* buffer, uint32_t size, double time) override;

    void SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                  int32_t y) override;
    void SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override;
    void SetText(const wchar_t* text) override;
    void SetRawDataCallback(void* context, VideoRawCallback callback) override;
    void EnableEncode(bool enable) override;
    bool SetUseExternalImageData(bool) override { return true; }
    void StopCapture() override;
    HRESULT StartCapture(const Video_CapEnc_Param& param) override;
    bool SetVideoBitRate(uint32_t bitrate) override;
    bool SetVideoMinBitrate(uint32_t bitrate) override;
    bool SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override;
    HRESULT SetParam(const Video_CapEnc_Param& param) override;
    bool GetParam(Video_CapEnc_Param* param) override;
    void ShowCrossbar(void* ownerWindow) override;
    void ShowConfigPage(void* ownerWindow) override;
    void ShowPropertyPage(void* ownerWindow) override;
    int32_t GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type) override;
    int32_t SetVideoInputByType(int32_t type) override;
    int32_t SetVideoInputByIndex(int32_t index, int32_t type, bool byIndex) override;
    int32_t GetVideoInputCount() override;
    int32_t SetVideoColor(int32_t which, int32_t value) override;
    int32_t GetVideoColor(int32_t which, int32_t* value) override;
    void WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) override;
    bool AdjustVideoParamByWndSize(uint16_t width, uint16_t height) override;

    // For tests: the driver in use (null when stopped), the processor, reconfigurations so far.
    CVideoDriver* Driver() { return m_driver.get(); }
    CVideoProcessor* Processor() { return m_processor; }
    uint32_t Reconfigures() const { return m_reconfigures.load(); }

private:
    HRESULT CreateCapture();
    bool Reconfigure();
    void CountFrame();

    WBASELIB::WLock m_lock;
    const VideoDriverFactory m_factory;
    const TickSource m_tick;
    std::unique_ptr<CVideoDriver> m_driver;
    CVideoProcessor* m_processor = nullptr;
    BitmapInfoHeader m_format{};     // under m_lock
    Video_CapEnc_Param m_param{};    // under m_lock
    const int32_t m_streamId;
    uint32_t m_frameCount = 0;       // the driver's thread
    uint32_t m_windowStart = 0;      // the driver's thread
    char m_deviceName[512] = {};     // under m_lock
    std::atomic<uint32_t> m_reconfigures{0};
};

} // namespace WVideo
