// The video device's plain forwarding: camera list questions to the device manager, capture
// settings to the capture object, and preview operations to the render proxies.
#include "WAVDevice/VideoDevice.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "WAVDevice/RenderResult.h"

#include "log/Log.h"

namespace av_device {

// With no device manager the answer is 0, which a caller can't tell apart from a machine with no
// cameras.
int32_t CVideoDevice::GetCapDevicesCount()
{
    KES_LOGT("Call Interface CVideoDevice::GetCapDevicesCount stmid[%d]\n", m_nStreamId);
    return m_pManager ? static_cast<int32_t>(m_pManager->GetVideoCapDevCount()) : 0;
}

// Reports through an HRESULT, so a missing manager gives E_UNEXPECTED here, while the array
// overload below gives 0.
HRESULT CVideoDevice::GetCapDeviceInfo(uint32_t index, wchar_t* name, uint32_t size)
{
    KES_LOGT("Call Interface CVideoDevice::GetCapDeviceInfo stmid[%d] nDevIndex[%d]\n", m_nStreamId,
             static_cast<int>(index));
    return m_pManager ? m_pManager->GetVideoCapDevInfo(index, name, size) : E_UNEXPECTED;
}

// The result is a number, not an HRESULT: testing it with FAILED would not reveal a missing
// manager, which yields 0.
int32_t CVideoDevice::GetCapDeviceInfo(VideoCapDevInfo* devices, uint32_t count)
{
    KES_LOGT("Call Interface CVideoDevice::GetCapDeviceInfo stmid[%d] nCount[%d]\n", m_nStreamId,
             static_cast<int>(count));
    return m_pManager ? static_cast<int32_t>(m_pManager->GetVideoCapDevInfo(devices, count)) : 0;
}

HRESULT CVideoDevice::NotifyCapDeviceChange()
{
    KES_LOGT("Call Interface CVideoDevice::NotifyCapDeviceChange stmid[%d]\n", m_nStreamId);
    return m_pManager ? m_pManager->NotifyCapDeviceChange() : E_FAIL;
}

HRESULT CVideoDevice::SetUseExternalImageData()
{
    KES_LOGT("Call Interface CVideoDevice::SetUseExternalImageData stmid[%d]\n", m_nStreamId);
    // The lock is taken by hand rather than through WithCapture so that the case without a capture
    // object can be logged before E_FAIL is returned.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pCapture)
    {
        KES_LOGT("ERR:CVideoDevice::SetUseExternalImageData stmid[%d] Capture is Null!\n", m_nStreamId);
        return E_FAIL;
    }
    return m_pCapture->SetUseExternalImageData(false);
}

// WithCapture keeps the device lock until the capture object's call returns, so while
// ShowPropertyPage runs, other threads that need the lock wait. The same holds for the config page
// and the crossbar.
HRESULT CVideoDevice::ShowPropertyPage(void* ownerWindow)
{
    KES_LOGT("Call Interface CVideoDevice::ShowPropertyPage stmid[%d]\n", m_nStreamId);
    return WithCapture([&](IVideoCapture& c) { return c.ShowPropertyPage(ownerWindow); });
}

HRESULT CVideoDevice::ShowConfigPage(void* ownerWindow)
{
    KES_LOGT("Call Interface CVideoDevice::ShowConfigPage stmid[%d]\n", m_nStreamId);
    return WithCapture([&](IVideoCapture& c) { return c.ShowConfigPage(ownerWindow); });
}

HRESULT CVideoDevice::ShowCrossbar(void* ownerWindow)
{
    KES_LOGT("Call Interface CVideoDevice::ShowCrossbar stmid[%d]\n", m_nStreamId);
    return WithCapture([&](IVideoCapture& c) { return c.ShowCrossbar(ownerWindow); });
}

int32_t CVideoDevice::GetVideoInputCount()
{
    KES_LOGT("Call Interface CVideoDevice::GetVideoInputCount stmid[%d]\n", m_nStreamId);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // Not done through WithCapture, because its E_FAIL (0x80004005) would come out of this method
    // as a negative count. Without a capture object the count is 0.
    return m_pCapture ? m_pCapture->GetVideoInputCount() : 0;
}

HRESULT CVideoDevice::GetVideoInputInfo(uint32_t index, wchar_t* name, uint32_t size, int32_t* type)
{
    KES_LOGT("Call Interface CVideoDevice::GetVideoInputInfo stmid[%d] nIndex[%d]\n", m_nStreamId,
             static_cast<int>(index));
    // Checked before the lock and before the capture object is looked for, so a null output
    // pointer gives E_POINTER even when capture is stopped.
    if (!name || !type)
        return E_POINTER;
    return WithCapture([&](IVideoCapture& c) {
        return c.GetVideoInputInfo(static_cast<int32_t>(index), name, static_cast<int32_t>(size), type);
    });
}

HRESULT CVideoDevice::GetVideoColor(int32_t which, int32_t* value)
{
    KES_LOGT("Call Interface CVideoDevice::GetVideoColor stmid[%d] nType[%d]\n", m_nStreamId, which);
    // As in GetVideoInputInfo, a null pointer is reported ahead of a missing capture object:
    // E_POINTER, not E_FAIL.
    if (!value)
        return E_POINTER;
    return WithCapture([&](IVideoCapture& c) { return c.GetVideoColor(which, value); });
}

HRESULT CVideoDevice::SetVideoColor(int32_t which, int32_t value)
{
    KES_LOGT("Call Interface CVideoDevice::SetVideoColor stmid[%d] nType[%d] nValue[%d]\n", m_nStreamId, which,
             value);
    return WithCapture([&](IVideoCapture& c) { return c.SetVideoColor(which, value); });
}

HRESULT CVideoDevice::SetVideoInput(int32_t index, int32_t type, bool byIndex)
{
    KES_LOGT("Call Interface CVideoDevice::SetVideoInput stmid[%d] nIndex[%d] nType[%d] bByIndex[%d]\n", m_nStreamId,
             index, type, byIndex ? 1 : 0);
    // Held over the stored fields and the forwarded call together, so no other thread holding the
    // lock sees the new fields before the capture object has been told.
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // Stored before the capture object is asked, so the choice stays recorded even when the call
    // ends in E_FAIL because capture is stopped. With byIndex false the flag becomes true; with
    // byIndex true it is cleared.
    m_bReapplyInput = !byIndex;
    m_nInputType = type;
    if (byIndex)
        m_param.capParam.nVideoInputIndex = type;
    // WithCapture locks m_deviceLock a second time on this thread, which works only because the
    // lock is recursive.
    return WithCapture([&](IVideoCapture& c) { return c.SetVideoInput(index, type, byIndex); });
}

HRESULT CVideoDevice::SetText(const wchar_t* text)
{
    KES_LOGT("Call Interface CVideoDevice::SetText stmid[%d]\n", m_nStreamId);
    return WithCapture([&](IVideoCapture& c) { return c.SetText(text); });
}

HRESULT CVideoDevice::SetText2(const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x, int32_t y)
{
    KES_LOGT("Call Interface CVideoDevice::SetText2 stmid[%d] x[%d] y[%d]\n", m_nStreamId, x, y);
    return WithCapture([&](IVideoCapture& c) { return c.SetText2(text, color, num, den, x, y); });
}

HRESULT CVideoDevice::SetText3(int32_t line, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                               int32_t x, int32_t y)
{
    KES_LOGT("Call Interface CVideoDevice::SetText3 stmid[%d] nLine[%d] x[%d] y[%d]\n", m_nStreamId, line, x, y);
    return WithCapture([&](IVideoCapture& c) { return c.SetText3(line, text, color, num, den, x, y); });
}

// The device lock is held for the whole write, so StopCapture on another thread can't delete the
// capture object while it is still reading the sample. A slow write delays the other device calls
// by the same time.
HRESULT CVideoDevice::WriteVideoSample(const uint8_t* buffer, uint32_t size, double time)
{
    return WithCapture([&](IVideoCapture& c) { return c.WriteVideoSample(buffer, size, time); });
}

// Under the device lock: StopCapture deletes the capture object under it, so a call without the
// lock could reach a deleted object.
HRESULT CVideoDevice::StartRecordCapEnc()
{
    KES_LOGT("Call Interface CVideoDevice::StartRecordCapEnc stmid[%d]\n", m_nStreamId);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pCapture)
    {
        KES_LOGT("ERR:CVideoDevice::StartRecordCapEnc capture not start!\n");
        return E_FAIL;
    }
    return m_pCapture->StartRecordCapEnc();
}

// Takes the device lock for the same reason as StartRecordCapEnc. After capture has stopped there
// is no object left to tell, and the call returns E_FAIL.
HRESULT CVideoDevice::StopRecordCapEnc()
{
    KES_LOGT("Call Interface CVideoDevice::StopRecordCapEnc stmid[%d]\n", m_nStreamId);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    if (!m_pCapture)
    {
        KES_LOGT("ERR:CVideoDevice::StopRecordCapEnc capture not start!\n");
        return E_FAIL;
    }
    return m_pCapture->StopRecordCapEnc();
}

// The value goes only to the capture object and is not stored in m_param here. A call made while
// capture is stopped returns E_FAIL and leaves nothing behind for the next start.
HRESULT CVideoDevice::SetVideoMinBitrate(uint32_t bitrate)
{
    KES_LOGT("Call Interface CVideoDevice::SetVideoMinBitrate stmid[%d] nBitrate[%d]\n", m_nStreamId,
             static_cast<int>(bitrate));
    return WithCapture([&](IVideoCapture& c) { return c.SetVideoMinBitrate(bitrate); });
}

// Like SetVideoMinBitrate, this reaches only a live capture object; the bitrate is not remembered
// here when there is none.
HRESULT CVideoDevice::SetVideoBitRate(uint32_t bitrate)
{
    KES_LOGT("Call Interface CVideoDevice::SetVideoBitRate stmid[%d] nBitrate[%d]\n", m_nStreamId,
             static_cast<int>(bitrate));
    return WithCapture([&](IVideoCapture& c) { return c.SetVideoBitRate(bitrate); });
}

HRESULT CVideoDevice::GetCapabilities(void* capabilities)
{
    KES_LOGT("Call Interface CVideoDevice::GetCapabilities stmid[%d]\n", m_nStreamId);
    if (!capabilities)
        return E_POINTER;
    // The interface passes an untyped pointer, but it is written as uint32_t, so the caller must
    // provide aligned room for at least one such value.
    auto* out = static_cast<uint32_t*>(capabilities);
    WBASELIB::WAutoLock lock(&m_deviceLock);
    // A missing capture object is not an error here, unlike in the calls built on WithCapture: the
    // caller gets the value 0 and S_OK.
    if (m_pCapture)
        return m_pCapture->GetCapabilities(out);
    *out = 0;
    return S_OK;
}

// The local previews.

uint32_t CVideoDevice::GetStreamID(uint32_t)
{
    // No preview has a stream id of its own. The device's id comes from GetStreamId, which differs
    // from this method only in its last letter.
    return 0;
}

HRESULT CVideoDevice::AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId)
{
    KES_LOGT("Call Interface CVideoDevice::AddRender stmid[%d] hWnd[%p]\n", m_nStreamId, window);
    // Tested before a preview is made, so a refused call leaves nothing to undo. A null argument
    // gives E_FAIL here, not E_POINTER.
    if (!notify || !renderId)
        return E_FAIL;
    *renderId = m_renders.AddRawDataRender(window, notify);
    // The preview must be registered first, because CheckDevice starts capture according to the
    // consumers it finds. The id is already written by then, so after a failure the caller still
    // holds an id it can pass to RemoveRender.
    const HRESULT hr = CheckDevice();
    if (FAILED(hr))
    {
        KES_LOGT("ERR::CVideoDevice::AddRender, Chech device failed, stmid[%d] hr[%d]\n", m_nStreamId,
                 static_cast<int>(hr));
        return hr;
    }
    return S_OK;
}

HRESULT CVideoDevice::SetSyncTime(uint32_t, IPlaySyncTime*)
{
    // The previews show local raw frames as they are processed, so a playback clock is refused
    // rather than silently ignored.
    return E_NOTIMPL;
}

HRESULT CVideoDevice::RemoveRender(uint32_t renderId)
{
    KES_LOGT("Call Interface CVideoDevice::RemoveRender stmid[%d] renderId[%d]\n", m_nStreamId,
             static_cast<int>(renderId));
    // Destroyed before CheckDevice runs, so that capture can stop when this was the last consumer.
    // In the other order the preview would still count as one.
    m_renders.DestroyRender(renderId);
    // The result is dropped: the preview is gone whatever happens to capture, and the caller gets
    // S_OK.
    CheckDevice();
    return S_OK;
}

HRESULT CVideoDevice::Write(uint32_t, const void*, uint32_t)
{
    // Previews take their pictures from the raw-frame callback, so data pushed in by a caller is
    // refused.
    return E_NOTIMPL;
}

HRESULT CVideoDevice::SetRenderPos(uint32_t, const WRect*)
{
    // Accepted without effect, so callers that treat both render managers alike see no error.
    return S_OK;
}

HRESULT CVideoDevice::Show(uint32_t renderId, bool shown)
{
    // The proxies look the render up by id, and RenderFound turns their bool into the HRESULT the
    // interface wants. The other preview calls that use it follow the same pattern.
    return RenderFound(m_renders.Show(renderId, shown));
}

HRESULT CVideoDevice::ShowText(uint32_t renderId, const wchar_t* text)
{
    return RenderFound(m_renders.ShowText(renderId, text));
}

HRESULT CVideoDevice::OnDraw(uint32_t renderId)
{
    return RenderFound(m_renders.OnDraw(renderId));
}

HRESULT CVideoDevice::SavePicture(uint32_t renderId, const char* path)
{
    bool saved = false;
    // Two answers are joined: the call's own result and the saved flag. If the call succeeds but
    // saved stays false, true && false is false, and the caller sees the same result as for a
    // failed call.
    return RenderFound(m_renders.SavePicture(renderId, path, &saved) && saved);
}

HRESULT CVideoDevice::GetState(uint32_t renderId, RenderState* state)
{
    if (!state)
        return E_POINTER;
    return RenderFound(m_renders.GetState(renderId, state));
}

HRESULT CVideoDevice::ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                                int32_t x, int32_t y)
{
    return RenderFound(m_renders.ShowText2(renderId, text, color, num, den, x, y));
}

HRESULT CVideoDevice::ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num,
                                int32_t den, int32_t x, int32_t y)
{
    return RenderFound(m_renders.ShowText3(renderId, index, text, color, num, den, x, y));
}

HRESULT CVideoDevice::SetDisplayMode(uint32_t renderId, int32_t mode)
{
    return RenderFound(m_renders.SetDisplayMode(renderId, mode));
}

HRESULT CVideoDevice::ReadLastFrame(uint32_t, uint8_t*, uint64_t*)
{
    // Reading back a frame is not offered for local previews; CVideoRenderManager implements it
    // for its decoder renders.
    return E_NOTIMPL;
}

HRESULT CVideoDevice::SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback)
{
    m_renders.SetRawDataCallback(renderId, userValue, callback);
    // S_OK whatever the id, so a caller can't learn from this result whether the render exists.
    // SetRenderWnd behaves the same way.
    return S_OK;
}

HRESULT CVideoDevice::SetRenderWnd(uint32_t renderId, void* window)
{
    m_renders.SetRenderWnd(renderId, window);
    return S_OK;
}

HRESULT CVideoDevice::GetDrawRect(uint32_t renderId, WRect* rect)
{
    if (!rect)
        return E_POINTER;
    return RenderFound(m_renders.GetDrawRect(renderId, rect));
}

HRESULT CVideoDevice::GetWndRect(uint32_t, WRect*)
{
    // The rectangle is left as the caller passed it, so S_OK does not mean that it was filled in.
    return S_OK;
}

HRESULT CVideoDevice::SetWndRect(uint32_t, const WRect*)
{
    return S_OK;
}

// The local camera's renders draw pictures made here, of a size this client chose.
HRESULT CVideoDevice::SetMaxPictureSize(uint32_t, uint32_t, uint32_t)
{
    return S_OK;
}

} // namespace av_device
