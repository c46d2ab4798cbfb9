/*
 * Wraps one capture-and-encode source behind the IVideoCapture interface, turning its boolean
 * results into HRESULTs. StartCapture creates the source with this object as callback context;
 * encoded frames then enter through OnEncoded, which writes them to the dump file if one is active
 * and hands them to the sink. Settings are forwarded and not kept, so those made without a source
 * are refused and must be repeated after a start. The dump has its own state and lock and its own
 * start and stop, so it can stay open after the source is gone.
 */
#include "WAVDevice/VideoCapture.h"

#include <unistd.h>

#include <climits>
#include <ctime>

namespace av_device {

namespace {

std::mutex g_dumpFolderMutex;
std::string g_dumpFolder;

// "log/" beside the executable, where the log library writes when no folder is configured.
std::string ProgramLogFolder()
{
    char path[PATH_MAX];
    // readlink does not end the text with a zero, so the string below is built from the returned
    // length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return "log/";
    std::string folder(path, static_cast<size_t>(length));
    // Keeps everything up to the last slash: "/opt/app/bin/client" gives "/opt/app/bin/log/". With
    // no slash, rfind's npos plus 1 wraps to 0 and the result is "log/".
    return folder.substr(0, folder.rfind('/') + 1) + "log/";
}

HRESULT FromBool(bool ok)
{
    return ok ? S_OK : E_FAIL;
}

} // namespace

void SetCaptureDumpFolder(const std::string& folder)
{
    std::lock_guard lock(g_dumpFolderMutex);
    g_dumpFolder = folder;
    // The folder is joined to a file name by plain concatenation, so it must end in a slash:
    // "/var/dump" becomes "/var/dump/". An empty folder stays empty, as that is what selects the
    // default.
    if (!g_dumpFolder.empty() && g_dumpFolder.back() != '/')
        g_dumpFolder += '/';
}

std::string CaptureDumpFolder()
{
    {
        std::lock_guard lock(g_dumpFolderMutex);
        if (!g_dumpFolder.empty())
            return g_dumpFolder;
    }
    // Worked out on each call and outside the lock, since it touches no shared state.
    return ProgramLogFolder();
}

CVideoCapture::~CVideoCapture()
{
    // The source goes first, because its encoder thread calls OnEncoded on this object and uses
    // the sink and the dump file released after it.
    WVideo_CapEnc_Destroy(&m_source);
    m_sink.store(nullptr);
    CloseDump();
}

HRESULT CVideoCapture::StartCapture(const Video_CapEnc_Param* param, IVideoDataSink* sink)
{
    // One start per object: a second would leak the running source.
    if (m_source)
        return E_FAIL;
    // The sink is known before the first frame can be encoded.
    m_sink.store(sink);
    const HRESULT hr = WVideo_CapEnc_Create(m_streamId, param, this, &CVideoCapture::OnEncoded, &m_source);
    // A failed create withdraws the sink again, so no pointer to it stays in an object that never
    // started.
    if (FAILED(hr)) {
        m_sink.store(nullptr);
        return hr;
    }
    return S_OK;
}

HRESULT CVideoCapture::StopCapture()
{
    // Frames that come out while the source shuts down can still reach the sink, which is cleared
    // afterwards. An active dump is left open; StopRecordCapEnc or the destructor closes it.
    WVideo_CapEnc_Destroy(&m_source);
    m_sink.store(nullptr);
    return S_OK;
}

void CVideoCapture::OnEncoded(void* context, const uint8_t* data, uint32_t length, bool keyFrame)
{
    auto* self = static_cast<CVideoCapture*>(context);
    if (!self)
        return;
    {
        // Covers the write alone. The sink is called after the lock is released, so a slow sink
        // does not hold up starting or stopping a dump.
        std::lock_guard lock(self->m_dumpMutex);
        if (self->m_dumping && self->m_dumpFile)
            std::fwrite(data, 1, length, self->m_dumpFile);
    }
    if (IVideoDataSink* sink = self->m_sink.load())
        sink->OnVideoData(0, data, length, keyFrame);
}

HRESULT CVideoCapture::SetUseExternalImageData(bool use)
{
    // The pattern of the forwarding calls below: E_FAIL without a source, otherwise the source's
    // boolean as S_OK or E_FAIL. Calls whose source function gives an HRESULT pass it on
    // unchanged.
    return m_source ? FromBool(WVideo_CapEnc_SetUseExternalImageData(m_source, use)) : E_FAIL;
}

HRESULT CVideoCapture::SetVideoBitRate(uint32_t bitrate)
{
    return m_source ? FromBool(WVideo_CapEnc_SetVideoBitRate(m_source, bitrate)) : E_FAIL;
}

HRESULT CVideoCapture::SetVideoMinBitrate(uint32_t bitrate)
{
    return m_source ? FromBool(WVideo_CapEnc_SetVideoMinBitrate(m_source, bitrate)) : E_FAIL;
}

HRESULT CVideoCapture::SetAdaptationListener(IBandwidthAdaptationRangeChange* listener)
{
    return m_source ? FromBool(WVideo_CapEnc_SetAdaptationListener(m_source, listener)) : E_FAIL;
}

HRESULT CVideoCapture::SetParam(const Video_CapEnc_Param* param)
{
    return m_source ? WVideo_CapEnc_SetParam(m_source, param) : E_FAIL;
}

HRESULT CVideoCapture::GetParam(Video_CapEnc_Param* param)
{
    return m_source ? FromBool(WVideo_CapEnc_GetParam(m_source, param)) : E_FAIL;
}

HRESULT CVideoCapture::ShowPropertyPage(void* ownerWindow)
{
    if (!m_source)
        return E_FAIL;
    // S_OK here means that a source was there to ask; the outcome of the page itself is not
    // reported.
    WVideo_CapEnc_ShowPropertyPage(m_source, ownerWindow);
    return S_OK;
}

HRESULT CVideoCapture::ShowConfigPage(void* ownerWindow)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_ShowConfigPage(m_source, ownerWindow);
    return S_OK;
}

HRESULT CVideoCapture::ShowCrossbar(void* ownerWindow)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_ShowCrossbar(m_source, ownerWindow);
    return S_OK;
}

int32_t CVideoCapture::GetVideoInputCount()
{
    return WVideo_CapEnc_GetVideoInputCount(m_source);
}

HRESULT CVideoCapture::GetVideoInputInfo(int32_t index, wchar_t* name, int32_t size, int32_t* type)
{
    if (!m_source)
        return E_FAIL;
    // The source answers 0 for failure, the reverse of S_OK, so the value cannot be returned as it
    // is.
    return WVideo_CapEnc_GetVideoInputInfo(m_source, index, name, size, type) == 0 ? E_FAIL : S_OK;
}

HRESULT CVideoCapture::GetVideoColor(int32_t which, int32_t* value)
{
    return m_source ? WVideo_CapEnc_GetVideoColor(m_source, which, value) : E_FAIL;
}

HRESULT CVideoCapture::SetVideoColor(int32_t which, int32_t value)
{
    return m_source ? WVideo_CapEnc_SetVideoColor(m_source, which, value) : E_FAIL;
}

HRESULT CVideoCapture::SetVideoInput(int32_t index, int32_t type, bool byIndex)
{
    return m_source ? WVideo_CapEnc_SetVideoInput(m_source, index, type, byIndex) : E_FAIL;
}

HRESULT CVideoCapture::SetText(const wchar_t* text)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_SetText(m_source, text);
    return S_OK;
}

HRESULT CVideoCapture::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_SetText2(m_source, text, color, num, den, x, y);
    return S_OK;
}

HRESULT CVideoCapture::SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                                int32_t y)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_SetText3(m_source, line, text, color, num, den, x, y);
    return S_OK;
}

HRESULT CVideoCapture::SetRawDataCallback(void* context, WVideo::VideoRawCallback callback)
{
    return m_source ? FromBool(WVideo_CapEnc_SetRawDataCallback(m_source, context, callback)) : E_FAIL;
}

HRESULT CVideoCapture::EnableEncode(bool enable)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_EnableEncode(m_source, enable);
    return S_OK;
}

HRESULT CVideoCapture::GetCapabilities(uint32_t* capabilities)
{
    // Needs no source, so the answer is the same before a start and after a stop.
    if (!capabilities)
        return E_POINTER;
    *capabilities = 1;
    return S_OK;
}

HRESULT CVideoCapture::WriteVideoSample(const uint8_t* buffer, uint32_t size, double time)
{
    if (!m_source)
        return E_FAIL;
    WVideo_CapEnc_WriteVideoSample(m_source, buffer, size, time);
    return S_OK;
}

HRESULT CVideoCapture::Release()
{
    delete this;
    return S_OK;
}

HRESULT CVideoCapture::AdjustVideoParamByWndSize(int32_t width, int32_t height)
{
    // The source takes 16-bit sizes; larger values lose their upper bits, so 70000 arrives as
    // 4464.
    return m_source ? FromBool(WVideo_CapEnc_AdjustVideoParamByWndSize(m_source, static_cast<uint16_t>(width),
                                                                       static_cast<uint16_t>(height)))
                    : E_FAIL;
}

HRESULT CVideoCapture::StartRecordCapEnc()
{
    {
        // Stops writes to an earlier dump at once, while the new name is built without the lock.
        // The old file itself is closed further down.
        std::lock_guard lock(m_dumpMutex);
        m_dumping = false;
    }
    Video_CapEnc_Param param;
    GetParam(&param);

    char stamp[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills a record of our own, where localtime would share one static record between threads.
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", &local);
    char size[32] = {};
    // The longest result, two 11-character negative numbers, is 28 characters and fits. A 1280 x
    // 720 capture gives "-1280x720.264" after the time stamp.
    std::snprintf(size, sizeof(size), "-%dx%d.264", param.capParam.nWidth, param.capParam.nHeight);
    const std::string path = CaptureDumpFolder() + stamp + size;

    std::lock_guard lock(m_dumpMutex);
    if (m_dumpFile) {
        std::fclose(m_dumpFile);
        m_dumpFile = nullptr;
        m_dumpPath.clear();
    }
    // "w+" empties a file that already has this name. On failure the flag is still false and the
    // path empty, so the object is simply not dumping.
    m_dumpFile = std::fopen(path.c_str(), "w+");
    if (!m_dumpFile)
        return E_FAIL;
    m_dumpPath = path;
    // Set last and under the same lock, so the encoder thread sees the flag together with the open
    // file.
    m_dumping = true;
    return S_OK;
}

HRESULT CVideoCapture::StopRecordCapEnc()
{
    CloseDump();
    return S_OK;
}

// Used by both StopRecordCapEnc and the destructor; with no file open it just resets the flag and
// the path.
void CVideoCapture::CloseDump()
{
    std::lock_guard lock(m_dumpMutex);
    m_dumping = false;
    if (m_dumpFile) {
        std::fclose(m_dumpFile);
        m_dumpFile = nullptr;
    }
    m_dumpPath.clear();
}

std::string CVideoCapture::DumpPath()
{
    // Returns a copy made under the lock, as a start or stop on another thread may change the
    // string.
    std::lock_guard lock(m_dumpMutex);
    return m_dumpPath;
}

} // namespace av_device
