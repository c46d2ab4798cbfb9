// The built-in camera path of one stream: a thin adapter over a capture-and-encode source
// (camera, processing and encoding all happen inside it) that relays its encoded frames to the
// device's sink and can dump them to a file.
//
// Threads: the device calls it under its own lock; encoded frames arrive on the source's
// encoder thread. The dump lock keeps StopRecordCapEnc from closing the file under a write.
#pragma once

#include "WAVDevice/IVideoCapture.h"
#include "WVideo/capture/VideoCapEncApi.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace av_device {

// Where StartRecordCapEnc writes: "log/" beside the executable (the log library's own default)
// until the module sets the program's log folder. The folder is not created. Empty puts the
// default back.
void SetCaptureDumpFolder(const std::string& folder);
std::string CaptureDumpFolder();

class CVideoCapture final : public IVideoCapture
{
public:
    explicit CVideoCapture(int32_t streamId) : m_streamId(streamId) {}
    CVideoCapture(const CVideoCapture&) = delete;
    CVideoCapture& operator=(const CVideoCapture&) = delete;

    // The source's start code as it is (negative when the camera cannot be opened).
    HRESULT StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink) override;
    HRESULT StopCapture() override;
    HRESULT SetUseExternalImageData(bool use) override;
    HRESULT SetVideoBitRate(uint32_t bitrate) override;
    HRESULT SetVideoMinBitrate(uint32_t bitrate) override;
    HRESULT SetAdaptationListener(IBandwidthAdaptationRangeChange* listener) override;
    HRESULT SetParam(const Video_CapEnc_Param* param) override;
    HRESULT GetParam(Video_CapEnc_Param* param) override;
    HRESULT ShowPropertyPage(void* ownerWindow) override;
    HRESULT ShowConfigPage(void* ownerWindow) override;
    HRESULT ShowCrossbar(void* ownerWindow) override;
    int32_t GetVideoInputCount() override;
    HRESULT GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type) override;
    HRESULT GetVideoColor(int32_t which, int32_t* value) override;
    HRESULT SetVideoColor(int32_t which, int32_t value) override;
    HRESULT SetVideoInput(int32_t index, int32_t type, bool byIndex) override;
    HRESULT SetText(const wchar_t* text) override;
    HRESULT SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y) override;
    HRESULT SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                     int32_t y) override;
    HRESULT SetRawDataCallback(void* context, WVideo::VideoRawCallback callback) override;
    HRESULT EnableEncode(bool enable) override;
    HRESULT GetCapabilities(uint32_t* capabilities) override;
    HRESULT WriteVideoSample(const uint8_t* buffer, uint32_t size, double time) override;
    HRESULT Release() override;
    HRESULT AdjustVideoParamByWndSize(int32_t width, int32_t height) override;
    HRESULT StartRecordCapEnc() override;
    HRESULT StopRecordCapEnc() override;

    // The path of the dump file in use (empty when none).
    std::string DumpPath();

private:
    ~CVideoCapture() override;

    static void OnEncoded(void* context, const uint8_t* data, uint32_t length, bool keyFrame);
    void CloseDump();

    std::atomic<IVideoDataSink*> m_sink{nullptr};
    WVideoCapEncHandle m_source = nullptr;
    const int32_t m_streamId;
    std::mutex m_dumpMutex; // the flag, the file and its path
    bool m_dumping = false;
    FILE* m_dumpFile = nullptr;
    std::string m_dumpPath;
};

} // namespace av_device
