// The capture object of a stream whose device is a capture plug-in: the plug-in delivers raw
// I420 frames, and this object runs a video processor of its own to process and encode them.
// Bitrate control, inputs, colours and dumping are not available on this path.
//
// Threads: the lock covers start, stop, SetParam, the property page and detaching, and is never
// held while waiting for the plug-in's thread to deliver; samples arrive on the plug-in's
// thread and take only the format lock.
#pragma once

#include "WAVDevice/IVideoCapture.h"
#include "WAVDevice/VideoCapturePlugin.h"
#include "WVideo/proc/VideoProcessorApi.h"
#include "wbase/WLock.h"

#include <atomic>
#include <mutex>

namespace av_device {

class CPluginVideoCapture final : public IVideoCapture
{
public:
    CPluginVideoCapture(int32_t streamId, IVideoCapturePlugin* plugin);
    CPluginVideoCapture(const CPluginVideoCapture&) = delete;
    CPluginVideoCapture& operator=(const CPluginVideoCapture&) = delete;

    HRESULT StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink) override;
    HRESULT StopCapture() override;
    HRESULT SetUseExternalImageData(bool) override { return S_OK; }
    HRESULT SetVideoBitRate(uint32_t) override { return S_OK; }
    HRESULT SetVideoMinBitrate(uint32_t) override { return S_OK; }
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange*) override { return S_OK; }
    HRESULT SetParam(const Video_CapEnc_Param* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* ownerWindow) override;
    HRESULT ShowConfigPage(void*) override { return E_NOTIMPL; }
    HRESULT ShowCrossbar(void*) override { return E_NOTIMPL; }
    int32_t GetVideoInputCount() override { return 0; }
    HRESULT GetVideoInputInfo(int32_t, wchar_t*, int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT GetVideoColor(int32_t, int32_t*) override { return E_NOTIMPL; }
    HRESULT SetVideoColor(int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT SetVideoInput(int32_t, int32_t, bool) override { return E_NOTIMPL; }
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override;
    HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                     int32_t y) override;
    HRESULT SetRawDataCallback(void* context, WVideo::VideoRawCallback callback) override;
    HRESULT EnableEncode(bool enable) override;
    HRESULT GetCapabilities(uint32_t* capabilities) override;
    HRESULT WriteVideoSample(const uint8_t*, uint32_t, double) override { return S_OK; }
    HRESULT Release() override;
    HRESULT AdjustVideoParamByWndSize(int32_t width, int32_t height) override;
    HRESULT StartRecordCapEnc() override { return S_OK; }
    HRESULT StopRecordCapEnc() override { return S_OK; }

    // Stops the plug-in and forgets it; later calls that need it answer E_NOINTERFACE.
    IVideoCapturePlugin* DetachPlugin();

    // For tests: processor reconfigurations so far.
    uint32_t Reconfigures() const { return m_reconfigures.load(); }

private:
    ~CPluginVideoCapture() override;

    static void OnSample(void* context, const PluginVideoSample* sample);
    static void OnEncoded(void* context, const uint8_t* data, uint32_t length, bool keyFrame);
    // Under m_lock.
    void StopPlugin();
    // Under m_formatMutex.
    bool Reconfigure();

    WBASELIB::WLock m_lock;
    IVideoCapturePlugin* m_plugin = nullptr; // under m_lock
    int32_t m_pluginType = 0;
    WVideoProcessor* m_processor = nullptr;
    std::mutex m_formatMutex;             // the two records below
    Video_CapEnc_Param m_param{};
    PluginVideoFormat m_format{0, 0, 0, 0, 0, 0, 0};
    std::atomic<IVideoDataSink*> m_sink{nullptr};
    const int32_t m_streamId;
    std::atomic<uint32_t> m_reconfigures{0};
};

} // namespace av_device
