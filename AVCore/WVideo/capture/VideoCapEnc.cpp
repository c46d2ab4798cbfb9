/*
 * Joins a capture driver to a video processor. StartCapture stores the parameters, opens the
 * driver, reads its format and has Reconfigure pass both to the processor; from then on the
 * driver's thread brings frames to OnVideoSample, which reconfigures when their size changes and
 * writes them on. The lock covers the format, the parameters and changes of the driver pointer,
 * but is not held while a driver starts or stops, since a frame in progress may need it. It has to
 * be recursive: OnVideoSample holds it when it calls Reconfigure, which takes it again.
 */
#include "WVideo/capture/VideoCapEnc.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/capture/CameraVideoDriver.h"
#include "WVideo/capture/CaptureDevices.h"
#include "WVideo/proc/VideoProcessorApi.h"
#include "log/LogJson.h"
#include "wbase/WSysUtil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace WVideo {

namespace {

constexpr uint32_t kStatsWindowMs = 5000;

// The fields whose change needs the device opened again. A new frame rate, flip or denoise setting
// is not among them and reaches a running capture through SetParam.
bool SameCapture(const Video_Capture_Param& a, const Video_Capture_Param& b)
{
    return a.nWidth == b.nWidth && a.nHeight == b.nHeight && a.nCapDevIndex == b.nCapDevIndex &&
           a.nVideoCsp == b.nVideoCsp;
}

// Bytes of one picture as the header describes it; compressed layouts have none.
uint64_t PictureBytes(const BitmapInfoHeader& format)
{
    // Bitmap headers may carry a negative height for top-down rows, hence the absolute values. 640
    // x 480 at 32 bits gives 1,228,800 bytes.
    return static_cast<uint64_t>(std::llabs(format.biWidth)) * static_cast<uint64_t>(std::llabs(format.biHeight)) *
           format.biBitCount / 8;
}

} // namespace

CVideoCapEnc::CVideoCapEnc(int32_t streamId, void* context, VideoEncodedCallback callback, VideoDriverFactory factory,
                           TickSource tick)
    : m_factory(factory ? std::move(factory)
                        : VideoDriverFactory([] { return std::unique_ptr<CVideoDriver>(new CCameraVideoDriver()); })),
      m_tick(tick), m_streamId(streamId)
{
    // A constructor has no result to return, so a processor that does not start is deleted and
    // m_processor stays null; the object still exists and passes that null to the processor calls.
    auto* processor = new CVideoProcessor(streamId, context, callback, tick);
    if (processor->Start()) {
        m_processor = processor;
    } else {
        delete processor;
        WVIDEO_LOG("ERR:CVideoCapEnc::CVideoCapEnc stmid[%d] WVideo_Processor_Create Fail!\n", streamId);
    }
}

CVideoCapEnc::~CVideoCapEnc()
{
    WVIDEO_LOG("INF:CVideoCapEnc::~CVideoCapEnc stmid[%d]!\n", m_streamId);
    // The driver goes first, because its frames are written into the processor destroyed next.
    StopCapture();
    WVideo_Processor_Destroy(&m_processor);
}

HRESULT CVideoCapEnc::CreateCapture()
{
    if (!m_driver) {
        std::unique_ptr<CVideoDriver> driver = m_factory();
        // The factory has already run outside the lock; only the swap needs it, as OnVideoSample
        // reads the pointer on the driver's thread.
        WBASELIB::WAutoLock guard(&m_lock);
        m_driver = std::move(driver);
    }
    if (!m_driver)
        return E_FAIL;
    Video_Capture_Param capture;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        capture = m_param.capParam;
    }
    // Not under the lock: a failing start stops the camera thread, which may be waiting for it.
    const HRESULT hr = m_driver->StartCapture(capture, this);
    if (FAILED(hr)) {
        WVIDEO_LOG("ERR:CVideoCapEnc::CreateCapture stmid[%d] StartCapture Fail, hr[%d]!\n", m_streamId, hr);
        // Ends whatever the failed start left running before the driver is freed, as its frames
        // call back into this object.
        m_driver->StopCapture();
        WBASELIB::WAutoLock guard(&m_lock);
        m_driver.reset();
    }
    return hr;
}

HRESULT CVideoCapEnc::StartCapture(const Video_CapEnc_Param& param)
{
    {
        // Stored before the driver opens: a first frame may reach Reconfigure, which reads these
        // parameters, before this method goes on.
        WBASELIB::WAutoLock guard(&m_lock);
        m_param = param;
    }
    const HRESULT hr = CreateCapture();
    if (FAILED(hr)) {
        WVIDEO_LOG("ERR:CVideoCapEnc::StartCapture stmid[%d] CreateCapture Fail, hr[%d]!\n", m_streamId, hr);
        return hr;
    }
    wchar_t name[256] = {};
    // Read for the statistics record. An index out of range gives the default camera's name,
    // matching the camera the platform driver opens.
    WVideo_GetCaptureDeviceName(param.capParam.nCapDevIndex, name, 256);
    const std::string utf8 = WBASELIB::WideToUtf8(name);
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Until its first frame the platform driver reports the requested size, not the one it
        // opened. When the two differ, the first frame's byte count shows it and OnVideoSample
        // takes the real format.
        m_driver->GetFormat(&m_format);
        std::memset(m_deviceName, 0, sizeof(m_deviceName));
        // At most 511 bytes, so the cleared last byte ends the text.
        std::memcpy(m_deviceName, utf8.data(), std::min(utf8.size(), sizeof(m_deviceName) - 1));
    }
    // On failure the driver is left open until StopCapture or the destructor.
    if (!Reconfigure())
        return E_FAIL;
    const Video_Capture_Param& c = param.capParam;
    const Video_Encoder_Param& e = param.encParam;
    WVIDEO_LOG("INF:CVideoCapEnc::StartCapture,stmid[%d] capparam:Dev[%d] w[%d] h[%d] fr[%d] inputidx[%d] std[%d] "
               "denoise[%d] vflip[%d] encparam:encid[%d] quality[%d %d] fr[%d] br[%d bps] mode[%d] ikey[%d].\n",
               m_streamId, c.nCapDevIndex, c.nWidth, c.nHeight, c.nFrameRate, c.nVideoInputIndex, c.nVideoStandand,
               c.bVideoDenoise, c.bVFlip, e.nEncoderID, e.nVBRQuality, e.nQuality, e.nFrameRate, e.nBitRate,
               e.nEncoderMode, e.nKeyFrameInterval);
    return S_OK;
}

void CVideoCapEnc::StopCapture()
{
    if (!m_driver)
        return;
    // No frame arrives once the driver has stopped, so the driver can go.
    m_driver->StopCapture();
    // Only the pointer change is locked. The next start gets a fresh driver from the factory; a
    // second stop finds none and returns.
    WBASELIB::WAutoLock guard(&m_lock);
    m_driver.reset();
}

HRESULT CVideoCapEnc::SetParam(const Video_CapEnc_Param& param)
{
    Video_CapEnc_Param old;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        old = m_param;
    }
    // A changed device, size or colour space goes through a full restart, and so also starts a
    // capture that was stopped.
    if (!SameCapture(old.capParam, param.capParam)) {
        StopCapture();
        return StartCapture(param);
    }
    {
        WBASELIB::WAutoLock guard(&m_lock);
        m_param = param;
    }
    // Both steps run even if the driver refuses, so the processor still gets the new settings.
    // With no driver the parameters are stored, but Reconfigure returns false and the result is
    // E_FAIL.
    const bool driverTook = !m_driver || m_driver->SetParam(param.capParam);
    const bool reconfigured = Reconfigure();
    return driverTook && reconfigured ? S_OK : E_FAIL;
}

bool CVideoCapEnc::GetParam(Video_CapEnc_Param* param)
{
    if (!param)
        return false;
    Video_Encoder_Param current;
    // The processor's encoder parameters win over the stored ones, so a change made inside it
    // shows up here and is kept for the next Reconfigure. If it gives none, the stored copy is
    // returned.
    const bool known = WVideo_Processor_GetEncoderParam(m_processor, &current);
    WBASELIB::WAutoLock guard(&m_lock);
    if (known && std::memcmp(&current, &m_param.encParam, sizeof(current)) != 0)
        m_param.encParam = current;
    *param = m_param;
    return true;
}

bool CVideoCapEnc::Reconfigure()
{
    // Held to the end, so the processor gets a format and parameters that belong together, whether
    // a caller or the driver's thread came here.
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_driver)
        return false;
    bool deinterlace = false;
    // Considered only for widths from 640 to 799 on a driver with selectable inputs: 720
    // qualifies, 800 does not. The processor is asked to do it only if the driver cannot.
    // CCameraVideoDriver reports no inputs, so its pictures never take this branch.
    if (m_format.biWidth >= 640 && m_format.biWidth <= 799 && m_driver->GetVideoInputCount() != 0) {
        if (m_driver->CanDeinterlace())
            m_driver->EnableDeinterlace(true);
        else
            deinterlace = true;
    }
    bool denoise = false;
    // The same split as above: the driver if it can, else the processor, so a picture is not
    // filtered twice.
    if (m_param.capParam.bVideoDenoise) {
        if (m_driver->CanDenoise())
            m_driver->EnableDenoise(true);
        else
            denoise = true;
    }
    // Counts attempts, including those the processor then refuses.
    m_reconfigures.fetch_add(1);
    return WVideo_Processor_SetParam(m_processor, static_cast<uint32_t>(m_param.nProfile), &m_format,
                                     m_param.capParam.nFrameRate, denoise, deinterlace, m_param.capParam.bVFlip != 0,
                                     &m_param.encParam);
}

void CVideoCapEnc::OnVideoSample(const uint8_t* buffer, uint32_t size, double time)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // The byte count is what reveals a new format, so the driver is asked only when it differs
        // from the last one accepted. The driver must therefore update its format before it
        // delivers the frame. After a switch from 640 x 480 to 1280 x 720 at 32 bits, 3,686,400
        // bytes arrive where 1,228,800 were expected.
        if (size != m_format.biSizeImage) {
            BitmapInfoHeader format{};
            // Without a driver the format stays zero, PictureBytes gives 0 and a sample with any
            // bytes is dropped.
            if (m_driver)
                m_driver->GetFormat(&format);
            // A frame that is not one whole picture of the format would make the processor's
            // converter read past it.
            if (size != PictureBytes(format)) {
                WVIDEO_LOG("ERR:CVideoCapEnc::OnVideoSample stmid[%d] frame of %u bytes for a %d x %d x %d "
                           "format, dropped.\n",
                           m_streamId, size, format.biWidth, format.biHeight, format.biBitCount);
                return;
            }
            m_format = format;
            // Set from the sample itself, so the next frame of this size skips the whole block
            // whatever the driver's header held.
            m_format.biSizeImage = size;
            if (!Reconfigure()) {
                // Dropped, and the next frame tries again.
                m_format.biSizeImage = 0;
                return;
            }
        }
        CountFrame();
    }
    // Outside the lock, so the processor's work on a frame does not hold up callers who need
    // m_lock.
    WVideo_Processor_WriteVideoSample(m_processor, buffer, size, static_cast<uint32_t>(time));
}

// Called with m_lock held, which the log record needs for the format, device and name. Dropped
// frames do not get this far and are not counted.
void CVideoCapEnc::CountFrame()
{
    const uint32_t now = m_tick();
    // The window opens at the first frame, not at construction, so the wait for the camera does
    // not lower the first rate.
    if (m_frameCount == 0 && m_windowStart == 0)
        m_windowStart = now;
    ++m_frameCount;
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512.
    const uint32_t elapsed = now - m_windowStart;
    if (elapsed < kStatsWindowMs)
        return;
    // Rounded down: 150 frames in 5,010 ms give 29. The test above keeps the divisor at 5,000 or
    // more.
    const uint32_t frameRate = static_cast<uint32_t>(static_cast<uint64_t>(m_frameCount) * 1000 / elapsed);
    if (WVideoLogEnabled()) {
        Kestrune::LogJson record;
        record.StartObject();
        record.AddString("title", "vidcapencds");
        record.AddUInt("stmid", static_cast<uint32_t>(m_streamId));
        record.AddInt("devid", m_param.capParam.nCapDevIndex);
        record.AddString("devname", m_deviceName);
        record.AddInt("capw", m_format.biWidth);
        record.AddInt("caph", m_format.biHeight);
        record.AddUInt("capcsp", m_format.biCompression);
        record.AddUInt("capfr", frameRate);
        record.EndObject();
        WVIDEO_LOG("%s", record.GetText());
    }
    // Done with logging off as well, so a log enabled later does not begin with one long window.
    m_windowStart = now;
    m_frameCount = 0;
}

void CVideoCapEnc::SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                            int32_t y)
{
    WVideo_Processor_SetText3(m_processor, line, text, color, num, den, x, y);
}

void CVideoCapEnc::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y)
{
    WVideo_Processor_SetText2(m_processor, text, color, num, den, x, y);
}

void CVideoCapEnc::SetText(const wchar_t* text)
{
    WVideo_Processor_SetText(m_processor, text);
}

void CVideoCapEnc::SetRawDataCallback(void* context, VideoRawCallback callback)
{
    WVideo_Processor_SetRawDataCallback(m_processor, context, callback);
}

void CVideoCapEnc::EnableEncode(bool enable)
{
    WVideo_Processor_EnableEncode(m_processor, enable);
}

bool CVideoCapEnc::SetVideoBitRate(uint32_t bitrate)
{
    {
        WBASELIB::WAutoLock guard(&m_lock);
        // Kept here too, because Reconfigure sends all the encoder parameters again and would
        // otherwise bring back the old rate.
        m_param.encParam.nBitRate = static_cast<int32_t>(bitrate);
    }
    return WVideo_Processor_SetVideoBitRate(m_processor, bitrate);
}

// Goes to the processor only; m_param does not record it.
bool CVideoCapEnc::SetVideoMinBitrate(uint32_t bitrate)
{
    return WVideo_Processor_SetVideoMinBitRate(m_processor, bitrate);
}

bool CVideoCapEnc::SetAdaptationListener(IBandwidthAdaptationRangeChange* listener)
{
    return WVideo_Processor_SetAdaptationListener(m_processor, listener);
}

bool CVideoCapEnc::AdjustVideoParamByWndSize(uint16_t width, uint16_t height)
{
    return WVideo_Processor_AdjustVideoParamByWndSize(m_processor, width, height);
}

void CVideoCapEnc::ShowCrossbar(void* ownerWindow)
{
    // Read without m_lock, as in the calls below: only interface calls change the pointer, so
    // callers must not overlap these with a start or stop.
    if (m_driver)
        m_driver->ShowCrossbar(ownerWindow);
}

void CVideoCapEnc::ShowConfigPage(void* ownerWindow)
{
    if (m_driver)
        m_driver->ShowConfigPage(ownerWindow);
}

void CVideoCapEnc::ShowPropertyPage(void* ownerWindow)
{
    if (m_driver)
        m_driver->ShowPropertyPage(ownerWindow);
}

int32_t CVideoCapEnc::GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type)
{
    // Zero when stopped, which is also what CCameraVideoDriver answers, so the result does not
    // tell the two apart.
    return m_driver ? m_driver->GetVideoInputInfo(index, name, size, type) : 0;
}

int32_t CVideoCapEnc::SetVideoInputByType(int32_t type)
{
    return m_driver ? m_driver->SetVideoInputByType(type) : 0;
}

int32_t CVideoCapEnc::SetVideoInputByIndex(int32_t index, int32_t type, bool byIndex)
{
    return m_driver ? m_driver->SetVideoInputByIndex(index, type, byIndex) : 0;
}

int32_t CVideoCapEnc::GetVideoInputCount()
{
    return m_driver ? m_driver->GetVideoInputCount() : 0;
}

int32_t CVideoCapEnc::SetVideoColor(int32_t which, int32_t value)
{
    return m_driver ? m_driver->SetVideoColor(which, value) : 0;
}

int32_t CVideoCapEnc::GetVideoColor(int32_t which, int32_t* value)
{
    return m_driver ? m_driver->GetVideoColor(which, value) : 0;
}

// Feeds a sample in through the driver. The platform driver hands it back to OnVideoSample, where
// it meets the same size check as a camera frame; when stopped it is ignored.
void CVideoCapEnc::WriteVideoSample(const uint8_t* buffer, uint32_t size, double time)
{
    if (m_driver)
        m_driver->WriteVideoSample(buffer, size, time);
}

} // namespace WVideo
