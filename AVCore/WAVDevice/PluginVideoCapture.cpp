/*
 * Takes raw frames from a capture plug-in, runs them through a video processor that lives as long
 * as the object, and passes the encoded result to one sink. StartCapture stores the sink, settles
 * the format through SetParam, then registers OnSample and starts delivery; a frame goes from
 * OnSample to the processor, then through OnEncoded to the sink. SetParam and a format change seen
 * in OnSample both end in Reconfigure, so m_formatMutex guards the format and parameter records
 * they share. Where both locks are held, m_lock is taken first.
 */
#include "WAVDevice/PluginVideoCapture.h"

#include "WVideo/image/BitmapInfoHeader.h"

#include <cstring>

namespace av_device {

CPluginVideoCapture::CPluginVideoCapture(int32_t streamId, IVideoCapturePlugin* plugin)
    : m_plugin(plugin), m_streamId(streamId)
{
    // Zeroed, not the defaults of a device record: nothing is known before SetParam.
    std::memset(static_cast<void*>(&m_param), 0, sizeof(m_param));
    // Kept from construction, so AdjustVideoParamByWndSize can test the type without m_lock and
    // still answers after DetachPlugin.
    m_pluginType = plugin ? plugin->GetType() : 0;
    m_processor = WVideo_Processor_Create(streamId, this, &CPluginVideoCapture::OnEncoded);
}

CPluginVideoCapture::~CPluginVideoCapture()
{
    // The plug-in stops first: its samples are written into the processor destroyed on the next
    // line.
    StopCapture();
    WVideo_Processor_Destroy(&m_processor);
}

HRESULT CPluginVideoCapture::Release()
{
    // The destructor is private, so this is how an owner ends the object, which must have been
    // made with new.
    delete this;
    return S_OK;
}

void CPluginVideoCapture::OnEncoded(void* context, const uint8_t* data, uint32_t length, bool keyFrame)
{
    auto* self = static_cast<CPluginVideoCapture*>(context);
    if (!self || !data || length == 0)
        return;
    if (IVideoDataSink* sink = self->m_sink.load())
        sink->OnVideoData(0, data, length, keyFrame);
}

HRESULT CPluginVideoCapture::StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink)
{
    if (!param || !sink)
        return E_POINTER;
    // Held across SetParam, which takes m_lock again on this thread, so the lock must allow
    // re-entry by its holder.
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_plugin)
        return E_NOINTERFACE;
    m_sink.store(sink);
    SetParam(param);
    // Format and sink are in place before the callback, and the callback before the start, so the
    // first sample finds a configured processor and a receiver.
    m_plugin->SetSampleCallback(kPluginMediaVideo, &CPluginVideoCapture::OnSample, this);
    m_plugin->StartStop(kPluginMediaVideo, true);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetParam(const Video_CapEnc_Param* param)
{
    if (!param)
        return E_POINTER;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        if (!m_plugin)
            return E_NOINTERFACE;
        PluginVideoFormat request;
        request.fourcc = kFourCC_I420;
        request.frameRate = static_cast<uint32_t>(param->capParam.nFrameRate);
        request.width = static_cast<uint32_t>(param->capParam.nWidth);
        request.height = static_cast<uint32_t>(param->capParam.nHeight);
        request.bitsPerPixel = 12;
        // Multiplied in 64 bits before narrowing. I420 takes 12 bits a pixel: 640 x 480 x 12 / 8
        // gives 460800 bytes.
        request.imageSize = static_cast<uint32_t>(static_cast<uint64_t>(request.width) * request.height * 12 / 8);
        m_plugin->SetFormat(kPluginMediaVideo, &request, sizeof(request));
        PluginVideoFormat inForce{0, 0, 0, 0, 0, 0, 0};
        // Reads back the format the plug-in really uses, which may differ from the request;
        // m_format follows this answer. The plug-in is called without m_formatMutex, so a sample
        // arriving meanwhile is not held up by it.
        m_plugin->GetFormat(kPluginMediaVideo, &inForce, sizeof(inForce));
        std::lock_guard format(m_formatMutex);
        m_format = inForce;
    }
    // Taken afresh after the block above, so OnSample may have stored a newer format in between;
    // Reconfigure then works with that one.
    std::lock_guard format(m_formatMutex);
    m_param = *param;
    Reconfigure();
    return S_OK;
}

// Joins the picture format in m_format with the processing and encoding settings in m_param, so a
// change to either record has to come through here to reach the processor.
bool CPluginVideoCapture::Reconfigure()
{
    BitmapInfoHeader header{};
    header.biSize = sizeof(BitmapInfoHeader);
    header.biWidth = static_cast<int32_t>(m_format.width);
    header.biHeight = static_cast<int32_t>(m_format.height);
    header.biPlanes = 0;
    header.biBitCount = static_cast<uint16_t>(m_format.bitsPerPixel);
    header.biCompression = m_format.fourcc;
    // Computed here, never taken from the plug-in: the processor drops every frame of another size.
    const uint64_t bytes = static_cast<uint64_t>(m_format.width) * m_format.height * m_format.bitsPerPixel / 8;
    // The header holds signed 32-bit dimensions and an unsigned 32-bit size. Values beyond those
    // are refused here, and the processor keeps its earlier settings.
    if (bytes > UINT32_MAX || m_format.width > static_cast<uint32_t>(INT32_MAX) ||
        m_format.height > static_cast<uint32_t>(INT32_MAX))
        return false;
    header.biSizeImage = static_cast<uint32_t>(bytes);
    // Counts the attempts that pass the range check, whether or not the processor accepts them.
    m_reconfigures.fetch_add(1);
    return WVideo_Processor_SetParam(m_processor, static_cast<uint32_t>(m_param.nProfile), &header,
                                     m_param.capParam.nFrameRate, m_param.capParam.bVideoDenoise != 0, false,
                                     m_param.capParam.bVFlip != 0, &m_param.encParam);
}

void CPluginVideoCapture::OnSample(void* context, const PluginVideoSample* sample)
{
    auto* self = static_cast<CPluginVideoCapture*>(context);
    if (!self || !sample)
        return;
    // A sample without a format belongs to the one already in m_format. A format record of another
    // size than 28 bytes drops the whole sample.
    if (sample->format) {
        if (sample->formatSize != sizeof(PluginVideoFormat))
            return;
        std::lock_guard format(self->m_formatMutex);
        // The record is seven 32-bit fields with no padding, so comparing bytes compares exactly
        // the fields. An unchanged format costs no reconfiguration.
        if (std::memcmp(sample->format, &self->m_format, sizeof(PluginVideoFormat)) != 0) {
            std::memcpy(&self->m_format, sample->format, sizeof(PluginVideoFormat));
            self->Reconfigure();
        }
    }
    // The plug-in's length is 64 bits and the processor takes 32; a longer sample is dropped, not
    // cut.
    if (sample->length > UINT32_MAX)
        return;
    WVideo_Processor_WriteVideoSample(self->m_processor, sample->data, static_cast<uint32_t>(sample->length),
                                      sample->timestampMs / 1000);
}

void CPluginVideoCapture::StopPlugin()
{
    if (!m_plugin)
        return;
    // Stop comes before unregistering: once the stop returns no sample arrives, so the callback is
    // not withdrawn under a running OnSample.
    m_plugin->StartStop(kPluginMediaVideo, false);
    m_plugin->SetSampleCallback(kPluginMediaVideo, nullptr, nullptr);
}

HRESULT CPluginVideoCapture::StopCapture()
{
    WBASELIB::WAutoLock guard(&m_lock);
    StopPlugin();
    return S_OK;
}

// Hands the pointer back without deleting it, since the plug-in belongs to whoever registered it.
// A second call returns null.
IVideoCapturePlugin* CPluginVideoCapture::DetachPlugin()
{
    WBASELIB::WAutoLock guard(&m_lock);
    StopPlugin();
    IVideoCapturePlugin* plugin = m_plugin;
    m_plugin = nullptr;
    return plugin;
}

HRESULT CPluginVideoCapture::GetParam(Video_CapEnc_Param* param)
{
    if (!param)
        return E_POINTER;
    // Returns the settings last given to SetParam, zeros before that; a size the plug-in chose for
    // itself does not show here.
    std::lock_guard format(m_formatMutex);
    *param = m_param;
    return S_OK;
}

HRESULT CPluginVideoCapture::ShowPropertyPage(void* ownerWindow)
{
    // Held until the page call returns, so start, stop and detach wait for it.
    WBASELIB::WAutoLock guard(&m_lock);
    if (!m_plugin)
        return E_NOINTERFACE;
    return m_plugin->ShowPropertyPage(ownerWindow);
}

HRESULT CPluginVideoCapture::SetText(const wchar_t* text)
{
    // The text calls go straight to the processor and need no plug-in, so they also work after
    // DetachPlugin.
    WVideo_Processor_SetText(m_processor, text);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                                      int32_t y)
{
    WVideo_Processor_SetText2(m_processor, text, color, num, den, x, y);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                                      int32_t x, int32_t y)
{
    WVideo_Processor_SetText3(m_processor, line, text, color, num, den, x, y);
    return S_OK;
}

HRESULT CPluginVideoCapture::SetRawDataCallback(void* context, WVideo::VideoRawCallback callback)
{
    WVideo_Processor_SetRawDataCallback(m_processor, context, callback);
    return S_OK;
}

HRESULT CPluginVideoCapture::EnableEncode(bool enable)
{
    WVideo_Processor_EnableEncode(m_processor, enable);
    return S_OK;
}

HRESULT CPluginVideoCapture::GetCapabilities(uint32_t* capabilities)
{
    if (!capabilities)
        return E_POINTER;
    *capabilities = 0;
    return S_OK;
}

HRESULT CPluginVideoCapture::AdjustVideoParamByWndSize(int32_t width, int32_t height)
{
    // A fixed-size plug-in counts as success with nothing changed, so a window resize is no error
    // for the caller.
    if (m_pluginType == kPluginTypeFixedSize)
        return S_OK;
    return WVideo_Processor_AdjustVideoParamByWndSize(m_processor, static_cast<uint16_t>(width),
                                                      static_cast<uint16_t>(height))
               ? S_OK
               : E_FAIL;
}

} // namespace av_device
