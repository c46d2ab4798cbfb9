// The video device component ("VideoDevice"): one local video stream. It keeps the stream's
// capture and encoder parameters, owns the capture object exactly while somebody consumes the
// stream (a data sink or a local preview render), hands every encoded frame to its data sinks
// and every processed raw frame to its previews.
//
// Threads: callers on any thread; the processing thread calls the raw-frame callback, which
// touches only the previews; the encoder thread calls OnVideoData, which touches only the sink
// list. The device lock (recursive) guards the capture object and the parameters; the sink list
// calls its sinks with no lock held, and a removed sink is not called once its removal returns.
#pragma once

#include "WAVDevice/IVideoCapture.h"
#include "WAVDevice/SinkList.h"

#include "WVideo/IVideoDevice.h"
#include "WVideo/IVideoEncSource.h"
#include "WVideo/IVideoRenderManager.h"
#include "WVideo/render/RenderProxyManager.h"

#include "framework/FrameUnknown.h"
#include "wbase/WLock.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace av_device {

class CGlobalDeviceManager;

class CVideoDevice final : public IVideoDevice,
                           public IVideoEncSource,
                           public IVideoRenderManager,
                           public IVideoDataSink,
                           public FRAMEWORKSDK::CFrameUnknown
{
public:
    // Event codes raised through a mode-5 notification target.
    static constexpr uint32_t kEventWindowSize = 0x1002;
    static constexpr uint32_t kEventLowBandwidth = 0x1003;
    static constexpr uint32_t kEventCaptureStart = 0x1004;
    static constexpr uint32_t kEventCaptureStop = 0x1005;

    // The class table's create function: null without hr.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    // IVideoDevice (AddDataSink, RemoveDataSink, SetParam, GetParam and
    // AdjustVideoParamByWndSize serve IVideoEncSource too)
    uint32_t GetStreamId() override { return m_nStreamId; }
    int32_t GetCapDevicesCount() override;
    HRESULT GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size) override;
    int32_t GetCapDeviceInfo(VideoCapDevInfo* devices, uint32_t count) override;
    HRESULT NotifyCapDeviceChange() override;
    HRESULT StartCapture(const Video_CapEnc_Param* param) override;
    HRESULT StopCapture() override;
    HRESULT SetUseExternalImageData() override;
    // Each sink once: a second registration keeps the first user value.
    HRESULT AddDataSink(IVideoDataSink* sink, uint64_t userValue) override;
    HRESULT RemoveDataSink(IVideoDataSink* sink) override;
    HRESULT SetParam(const Video_CapEnc_Param* param) override;
    // Without a capture object: the stored record, and E_FAIL.
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* ownerWindow) override;
    HRESULT ShowConfigPage(void* ownerWindow) override;
    HRESULT ShowCrossbar(void* ownerWindow) override;
    int32_t GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(uint32_t index, wchar_t* name, uint32_t size, int32_t* type) override;
    HRESULT GetVideoColor(int32_t which, int32_t* value) override;
    HRESULT SetVideoColor(int32_t which, int32_t value) override;
    HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) override;
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override;
    HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                     int32_t y) override;
    HRESULT Enable(bool enable) override;
    HRESULT WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) override;
    HRESULT AdjustVideoParamByWndSize(uint32_t width, uint32_t height) override;
    HRESULT StartRecordCapEnc() override;
    HRESULT StopRecordCapEnc() override;
    HRESULT SetEventNotify(const WBASE_NOTIFY* notify) override;
    HRESULT SetVideoMinBitrate(uint32_t bitrate) override;

    // IVideoEncSource
    HRESULT SetSendEnabled(bool enabled) override;
    HRESULT GetCapabilities(void* capabilities) override;
    HRESULT SetVideoBitRate(uint32_t bitrate) override;
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override;
    HRESULT NotifyLowBandwidth() override;

    // IVideoRenderManager: the local previews, drawn from the processed raw frames.
    uint32_t GetStreamID(uint32_t renderId) override;
    HRESULT AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId) override;
    HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t renderId) override;
    HRESULT Write(uint32_t renderId, const void* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t renderId, const WRect* rect) override;
    HRESULT Show(uint32_t renderId, bool shown) override;
    HRESULT ShowText(uint32_t renderId, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t renderId) override;
    HRESULT SavePicture(uint32_t renderId, const char* path) override;
    HRESULT GetState(uint32_t renderId, RenderState* state) override;
    HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                      int32_t y) override;
    HRESULT ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num,
                      int32_t den, int32_t x, int32_t y) override;
    HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) override;
    HRESULT ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length) override;
    HRESULT SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback) override;
    HRESULT SetRenderWnd(uint32_t renderId, void* window) override;
    HRESULT GetDrawRect(uint32_t renderId, WRect* rect) override;
    HRESULT GetWndRect(uint32_t renderId, WRect* rect) override;
    HRESULT SetWndRect(uint32_t renderId, const WRect* rect) override;
    HRESULT SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height) override;

    // IVideoDataSink: the capture object's encoded frames, handed to every sink in turn. Dropped
    // while sending is disabled.
    HRESULT OnVideoData(uint64_t userValue, const void* data, uint32_t length, bool keyFrame) override;

private:
    CVideoDevice(IUnknown* outer, IUnknown* framework);
    ~CVideoDevice() override;

    // The framework ends first: capture and the preview threads stop while what they use exists.
    void OnFrameExit() override;

    HRESULT InternalStartCapture(const Video_CapEnc_Param* param);
    HRESULT InternalSetParam(const Video_CapEnc_Param* param);
    // Starts or stops capture after a change of consumers; under the device lock.
    HRESULT CheckDevice();
    bool HasSinks();
    // Calls the capture object under the device lock; E_FAIL without one.
    template <typename Call>
    HRESULT WithCapture(Call call);
    // A mode-5 event; other modes are ignored.
    void RaiseEvent(uint32_t code, uint64_t wParam);

    static void OnRawFrame(void* user, const BitmapInfoHeader* format, const uint8_t* data, uint32_t length);

    CGlobalDeviceManager* m_pManager = nullptr; // counted: a live device keeps the manager
    WBASELIB::WLock m_deviceLock;
    IVideoCapture* m_pCapture = nullptr; // under m_deviceLock
    uint32_t m_nStreamId = 0;

    // Its count is read under the device lock; the encoder thread calls the sinks without any
    // lock held.
    CSinkList<IVideoDataSink> m_sinks;

    std::atomic<bool> m_bSendEnabled{true};
    Video_CapEnc_Param m_param; // under m_deviceLock
    bool m_bReapplyInput = false; // under m_deviceLock
    int32_t m_nInputType = 2;     // under m_deviceLock

    std::mutex m_notifyMutex;
    WBASE_NOTIFY m_notify{}; // under m_notifyMutex

    std::atomic<IBandwidthAdaptationRangeChange*> m_pAdaptationListener{nullptr};
    wvideo::RenderProxyManager m_renders;
};

template <typename Call>
HRESULT CVideoDevice::WithCapture(Call call)
{
    WBASELIB::WAutoLock lock(&m_deviceLock);
    return m_pCapture ? call(*m_pCapture) : E_FAIL;
}

} // namespace av_device
