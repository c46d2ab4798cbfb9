/*
 * Turns the frames of one platform camera into packed BGRA samples for a callback. StartCapture
 * picks the camera and its size, then the camera's frames run through OnFrame, which crops and
 * repacks them, records their size in the format header and hands them to WriteVideoSample, the
 * one place that calls the callback. The mutex covers the parameters, the header and the capture
 * size, while the callback and the capturing flag are atomics, so a frame can read them without
 * it. The header is updated before the sample goes out, so a callback that asks GetFormat sees the
 * layout of the frame it holds.
 */
#include "WVideo/capture/CameraVideoDriver.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/capture/CaptureSizeMatch.h"
#include "WVideo/image/TImage.h"
#include "wbase/WClock.h"

#include <cstring>

namespace WVideo {

namespace {

// Packed 32-bit BGRA: planes 1, 32 bits, compression 0.
constexpr int32_t kBgraCsp = kCsRGB32;

} // namespace

CCameraVideoDriver::CCameraVideoDriver()
{
    WVIDEO_LOG("Construction CCameraVideoDriver Object.\n");
}

CCameraVideoDriver::~CCameraVideoDriver()
{
    // The frame lambda holds a bare this, so the camera has to stop before the members go.
    StopCapture();
    WVIDEO_LOG("Destruction CCameraVideoDriver Object.\n");
}

void CCameraVideoDriver::SetFormatSize(int32_t width, int32_t height)
{
    // Takes no lock itself: its callers already hold m_mutex, and a std::mutex cannot be locked
    // twice by one thread.
    TImage_MakeBitmapInfoHeader(kBgraCsp, width, height, &m_format);
}

bool CCameraVideoDriver::SetParam(const Video_Capture_Param& param)
{
    {
        std::lock_guard lock(m_mutex);
        m_param = param;
        m_param.nVideoCsp = kBgraCsp;
        // An open camera is not reopened here. The header shows the requested size only until the
        // next frame, when OnFrame sets it to the size really delivered.
        SetFormatSize(param.nWidth, param.nHeight);
    }
    WVIDEO_LOG("<CCameraVideoDriver::SetParam>,Start capturing,device = %d,width = %d,height = %d,framerate = "
               "%d,inputindex = %d,csp = %d,!\n",
               param.nCapDevIndex, param.nWidth, param.nHeight, param.nFrameRate, param.nVideoInputIndex,
               param.nVideoCsp);
    return true;
}

HRESULT CCameraVideoDriver::StartCapture(const Video_Capture_Param& param, CVideoDataCallback* callback)
{
    // Has to come before the new callback is stored, because StopCapture clears it. It also comes
    // before the checks, so a refused request still ends the capture that was running.
    if (m_camera)
        StopCapture();
    if (param.nWidth <= 0 || param.nHeight <= 0 || param.nFrameRate <= 0) {
        WVIDEO_LOG("ERR:CCameraVideoDriver::StartCapture invalid size %d x %d or frame rate %d.\n", param.nWidth,
                   param.nHeight, param.nFrameRate);
        return E_INVALIDARG;
    }
    {
        std::lock_guard lock(m_mutex);
        m_param = param;
        m_param.nVideoCsp = kBgraCsp;
        SetFormatSize(param.nWidth, param.nHeight);
    }
    // Set before the camera starts: a frame may arrive before Start returns, and WriteVideoSample
    // drops it while either of these is unset.
    m_callback.store(callback);
    m_capturing.store(true);

    const platform::CameraList cameras = platform::ListCameras();
    if (cameras.empty()) {
        WVIDEO_LOG("ERR:CCameraVideoDriver::StartCapture no camera.\n");
        StopCapture();
        return E_FAIL;
    }
    // An index out of range opens the default camera, the first of the list.
    const size_t index = param.nCapDevIndex >= 0 && static_cast<size_t>(param.nCapDevIndex) < cameras.size()
                             ? static_cast<size_t>(param.nCapDevIndex)
                             : 0;
    std::shared_ptr<platform::ICamera> camera = cameras[index];
    const platform::CameraSize size = MatchCaptureSize(param.nWidth, param.nHeight, camera->Sizes());
    {
        // OnFrame crops against this size, so it must be in place before the first frame; against
        // 0 x 0 a frame would be cropped to nothing.
        std::lock_guard lock(m_mutex);
        m_captureSize = size;
    }
    m_camera = camera;
    const platform::CameraError error =
        camera->Start(size, param.nFrameRate, [this](const platform::CameraFrame& frame) { OnFrame(frame); });
    if (error != platform::CameraError::None) {
        WVIDEO_LOG("ERR:CCameraVideoDriver::StartCapture camera %d (%s) at %d x %d: %s.\n",
                   static_cast<int>(index), camera->Info().name.c_str(), size.width, size.height,
                   platform::CameraErrorText(error));
        // Let go first, so that StopCapture does not call Stop on a camera that never started and
        // only clears the flag and the callback.
        m_camera.reset();
        StopCapture();
        return E_FAIL;
    }
    WVIDEO_LOG("<CCameraVideoDriver::StartCapture>,Start capturing,device = %d,width = %d,height = %d,framerate = "
               "%d,inputindex = %d,csp = %d,!\n",
               param.nCapDevIndex, param.nWidth, param.nHeight, param.nFrameRate, param.nVideoInputIndex,
               param.nVideoCsp);
    return S_OK;
}

void CCameraVideoDriver::StopCapture()
{
    WVIDEO_LOG("CCameraVideoDriver::StopCapture.\n");
    // The camera stops before the callback is cleared. A second call finds no camera and just
    // stores the same values again.
    if (m_camera) {
        m_camera->Stop();
        m_camera.reset();
    }
    m_capturing.store(false);
    m_callback.store(nullptr);
}

void CCameraVideoDriver::GetFormat(BitmapInfoHeader* format)
{
    if (!format)
        return;
    std::lock_guard lock(m_mutex);
    *format = m_format;
}

platform::CameraSize CCameraVideoDriver::CaptureSize()
{
    std::lock_guard lock(m_mutex);
    return m_captureSize;
}

void CCameraVideoDriver::OnFrame(const platform::CameraFrame& frame)
{
    // A row must hold width pixels of 4 bytes. The stride test also turns away a negative stride,
    // which the unsigned casts below could not carry.
    if (!frame.bgra || frame.width <= 0 || frame.height <= 0 || frame.stride < frame.width * 4)
        return;
    const platform::CameraSize capture = CaptureSize();
    int32_t width = frame.width;
    int32_t height = frame.height;
    const uint8_t* source = frame.bgra;
    int32_t sourceStride = frame.stride;
    // Crops only when the frame covers the capture size both ways: 1280 x 960 against 1280 x 720
    // skips (960 − 720) / 2 = 120 rows and no columns. A frame smaller in either direction goes on
    // whole.
    if (frame.width >= capture.width && frame.height >= capture.height &&
        (frame.width > capture.width || frame.height > capture.height)) {
        // The middle of an oversized frame, rounded towards the top left.
        source += static_cast<size_t>((frame.height - capture.height) / 2) * static_cast<size_t>(frame.stride) +
                  static_cast<size_t>((frame.width - capture.width) / 2) * 4;
        width = capture.width;
        height = capture.height;
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const uint8_t* packed = source;
    // The stride is still the camera's, so a crop in width leads here too: 1920 pixels cut to 1280
    // leave 7,680 against 5,120 bytes. Otherwise the camera's own memory is passed on without a
    // copy.
    if (static_cast<size_t>(sourceStride) != rowBytes) {
        // One buffer serves every frame, so the callback must be done with the sample when it
        // returns.
        m_packed.resize(rowBytes * static_cast<size_t>(height));
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(m_packed.data() + rowBytes * static_cast<size_t>(y),
                        source + static_cast<size_t>(sourceStride) * static_cast<size_t>(y), rowBytes);
        packed = m_packed.data();
    }
    {
        // Released before the sample goes out: the callback may call GetFormat, which takes the
        // same mutex.
        std::lock_guard lock(m_mutex);
        SetFormatSize(width, height);
    }
    WriteVideoSample(packed, static_cast<uint32_t>(rowBytes * static_cast<size_t>(height)), 0);
}

void CCameraVideoDriver::WriteVideoSample(const uint8_t* buffer, uint32_t size, double time)
{
    // Loaded once, so the pointer tested is the pointer called even if StopCapture clears the
    // member in between.
    CVideoDataCallback* callback = m_callback.load();
    if (!callback || !buffer || !m_capturing.load()) {
        WVIDEO_LOG("CCameraVideoDriver::WriteVideoSample input error!!! lBufferSize = %ld.\n",
                   static_cast<long>(size));
        return;
    }
    // Zero stands for no timestamp, which is what OnFrame passes; a tick count of 12,500 becomes
    // 12.5.
    if (time == 0)
        time = WBASELIB::GetTickCount() / 1000.0;
    callback->OnVideoSample(buffer, size, time);
}

} // namespace WVideo
