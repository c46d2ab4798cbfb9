/*
 * Carries out the render manager interface for streams that arrive as data and are decoded before
 * they are drawn. AddRender takes a stream id, creates a decoder render in m_renders and notes
 * which stream id belongs to the render id; Write then feeds that render, and RemoveRender drops
 * both. Other calls mostly pass the render id on to m_renders and turn its answer into an HRESULT.
 * m_streamLock guards only the id map, and calls into m_renders are made without holding it. The
 * renders are destroyed when the framework exits, and again in the destructor for whatever is
 * left.
 */
#include "WAVDevice/VideoRenderManager.h"

#include "WAVDevice/GlobalDeviceManager.h"
#include "WAVDevice/RenderResult.h"

#include "log/Log.h"

namespace av_device {

FRAMEWORKSDK::INonDelegatingUnknown* CVideoRenderManager::CreateInstance(IUnknown* outer, IUnknown* framework,
                                                                         HRESULT* hr)
{
    KES_LOGT("Call Interface CVideoRenderManager::CreateInstance\n");
    // Without a place for the result no object is created, so there is nothing for the caller to
    // release.
    if (!hr)
        return nullptr;
    // Renders take their stream ids from the module's sequence; without a device manager, 0.
    auto* manager = new CVideoRenderManager(outer, framework, [] {
        // Runs at each AddRender, not once at creation, so a device manager that appears later is
        // used from then on.
        return CGlobalDeviceManager::GetInstance() ? CGlobalDeviceManager::GenerateID() : 0u;
    });
    *hr = S_OK;
    return manager;
}

// The id source may be empty: AddRender then uses stream id 0 and records nothing in the map.
CVideoRenderManager::CVideoRenderManager(IUnknown* outer, IUnknown* framework, StreamIdSource streamIds,
                                         WVideo::TickSource tick)
    : CFrameUnknown("VideoRenderManager", outer, framework), m_streamIds(std::move(streamIds)), m_renders(tick)
{
    KES_LOGT("Enter fun CVideoRenderManager::CVideoRenderManager\n");
    // Called in the constructor's body, when m_renders, which OnFrameExit uses, is already
    // constructed.
    JoinFrameExit();
}

CVideoRenderManager::~CVideoRenderManager()
{
    KES_LOGT("Enter fun CVideoRenderManager::~CVideoRenderManager\n");
    // Repeats what OnFrameExit does, for an object that is destroyed without a framework exit or
    // that gained renders after it.
    m_renders.DestroyAll();
    WBASELIB::WAutoLock guard(&m_streamLock);
    m_streams.clear();
}

void CVideoRenderManager::OnFrameExit()
{
    // Only the renders end here. The id map stays, so GetStreamID still answers for these ids
    // until RemoveRender or the destructor clears them.
    m_renders.DestroyAll();
}

HRESULT CVideoRenderManager::NonDelegatingQueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    // The cast matters: the class has several bases, and the pointer stored through a void** must
    // be that of the IVideoRenderManager part. Other interface ids are left to the base class.
    if (iid == IID_IVideoRenderManager)
        return GetInterface(static_cast<IVideoRenderManager*>(this), out);
    return CFrameUnknown::NonDelegatingQueryInterface(iid, out);
}

uint32_t CVideoRenderManager::GetStreamID(uint32_t renderId)
{
    WBASELIB::WAutoLock guard(&m_streamLock);
    auto it = m_streams.find(renderId);
    // An unknown render gives 0, the same as a render added while no device manager existed, so 0
    // can't be used to test whether a render exists.
    return it == m_streams.end() ? 0 : it->second;
}

HRESULT CVideoRenderManager::AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId)
{
    KES_LOGT("Call Interface CVideoRenderManager::AddRender hWnd[%p] pNotify[%p]\n", window,
             static_cast<const void*>(notify));
    if (!notify || !renderId)
        return E_FAIL;
    // Fetched before the render is created because AddDecoderRender needs it.
    const uint32_t streamId = m_streamIds ? m_streamIds() : 0;
    const uint32_t id = m_renders.AddDecoderRender(window, notify, streamId);
    if (m_streamIds)
    {
        // Locked only for the insertion, after the render exists. If render 3 gets stream 7, the
        // map holds 3 to 7, and GetStreamID(3) returns 7 until RemoveRender(3), then 0.
        WBASELIB::WAutoLock guard(&m_streamLock);
        m_streams.emplace(id, streamId);
    }
    *renderId = id;
    return S_OK;
}

HRESULT CVideoRenderManager::SetSyncTime(uint32_t renderId, IPlaySyncTime* clock)
{
    KES_LOGT("Call Interface CVideoRenderManager::SetSyncTime dwRenderID[%d]\n", renderId);
    return RenderFound(m_renders.SetSyncTime(renderId, clock));
}

HRESULT CVideoRenderManager::RemoveRender(uint32_t renderId)
{
    KES_LOGT("Call Interface CVideoRenderManager::RemoveRender dwRenderID[%d]\n", renderId);
    // The render goes first, outside the lock, and its map entry after it. Erasing an id that is
    // not in the map does nothing, so removing a render twice still gives S_OK.
    m_renders.DestroyRender(renderId);
    WBASELIB::WAutoLock guard(&m_streamLock);
    m_streams.erase(renderId);
    return S_OK;
}

HRESULT CVideoRenderManager::Write(uint32_t renderId, const void* data, uint32_t length)
{
    // The bytes are not looked at here; the cast only gives them the type that m_renders takes.
    return RenderFound(m_renders.Write(renderId, static_cast<const uint8_t*>(data), length));
}

HRESULT CVideoRenderManager::SetRenderPos(uint32_t, const WRect*)
{
    return S_OK;
}

HRESULT CVideoRenderManager::Show(uint32_t renderId, bool shown)
{
    KES_LOGT("Call Interface CVideoRenderManager::Show dwRenderID[%d] bShow[%d]\n", renderId, shown ? 1 : 0);
    return RenderFound(m_renders.Show(renderId, shown));
}

HRESULT CVideoRenderManager::ShowText(uint32_t renderId, const wchar_t* text)
{
    return RenderFound(m_renders.ShowText(renderId, text));
}

HRESULT CVideoRenderManager::OnDraw(uint32_t renderId)
{
    return RenderFound(m_renders.OnDraw(renderId));
}

HRESULT CVideoRenderManager::SavePicture(uint32_t renderId, const char* path)
{
    KES_LOGT("Call Interface CVideoRenderManager::SavePicture dwRenderID[%d]\n", renderId);
    bool saved = false;
    // The && binds before the ?:, so S_OK needs both a successful call and saved set to true;
    // otherwise the result is E_FAIL.
    return m_renders.SavePicture(renderId, path, &saved) && saved ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::GetState(uint32_t renderId, RenderState* state)
{
    if (!state)
        return E_POINTER;
    return RenderFound(m_renders.GetState(renderId, state));
}

HRESULT CVideoRenderManager::ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num,
                                       int32_t den, int32_t x, int32_t y)
{
    return RenderFound(m_renders.ShowText2(renderId, text, color, num, den, x, y));
}

HRESULT CVideoRenderManager::ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color,
                                       int32_t num, int32_t den, int32_t x, int32_t y)
{
    return RenderFound(m_renders.ShowText3(renderId, index, text, color, num, den, x, y));
}

HRESULT CVideoRenderManager::SetDisplayMode(uint32_t renderId, int32_t mode)
{
    KES_LOGT("Call Interface CVideoRenderManager::SetDisplayMode dwRenderID[%d] mode[%d]\n", renderId, mode);
    return RenderFound(m_renders.SetDisplayMode(renderId, mode));
}

HRESULT CVideoRenderManager::ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length)
{
    // Only length is checked here; buffer is passed on as it came, null included.
    if (!length)
        return E_POINTER;
    bool read = false;
    // read starts as false, so a call that succeeds without delivering a frame still ends in
    // E_FAIL.
    return m_renders.ReadLastFrame(renderId, buffer, length, &read) && read ? S_OK : E_FAIL;
}

HRESULT CVideoRenderManager::SetRawDataCallback(uint32_t renderId, uint64_t userValue,
                                                RenderRawDataCallback callback)
{
    KES_LOGT("Call Interface CVideoRenderManager::SetRawDataCallback dwRenderID[%d]\n", renderId);
    m_renders.SetRawDataCallback(renderId, userValue, callback);
    // Returned for unknown ids too; the same goes for SetRenderWnd.
    return S_OK;
}

HRESULT CVideoRenderManager::SetRenderWnd(uint32_t renderId, void* window)
{
    KES_LOGT("Call Interface CVideoRenderManager::SetRenderWnd dwRenderID[%d] hWnd[%p]\n", renderId, window);
    m_renders.SetRenderWnd(renderId, window);
    return S_OK;
}

HRESULT CVideoRenderManager::GetDrawRect(uint32_t renderId, WRect* rect)
{
    if (!rect)
        return E_POINTER;
    return RenderFound(m_renders.GetDrawRect(renderId, rect));
}

HRESULT CVideoRenderManager::GetWndRect(uint32_t renderId, WRect* rect)
{
    if (!rect)
        return E_POINTER;
    // Answered from the render itself, unlike in CVideoDevice, where the same call leaves the
    // rectangle untouched.
    return RenderFound(m_renders.GetWndRect(renderId, rect));
}

HRESULT CVideoRenderManager::SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height)
{
    KES_LOGT("Call Interface CVideoRenderManager::SetMaxPictureSize dwRenderID[%d] %ux%u\n", renderId, width, height);
    // Passed on to the decoder render, whose picture size comes from the stream; the local
    // previews ignore this call.
    return RenderFound(m_renders.SetMaxPictureSize(renderId, width, height));
}

HRESULT CVideoRenderManager::SetWndRect(uint32_t renderId, const WRect* rect)
{
    // Needed because the rectangle is dereferenced below and passed on as an object, not as a
    // pointer.
    if (!rect)
        return E_POINTER;
    return RenderFound(m_renders.SetWndRect(renderId, *rect));
}

} // namespace av_device
