/*
 * Keeps the render proxies in a map under numeric ids and forwards calls to them by id. The
 * manager lock guards the map, and forwarded calls run after it is released, on a shared pointer
 * that keeps the proxy alive, so a proxy busy with one call does not block access to the others.
 * Decoder proxies draw their frames from one allocator owned here, which is why all of them are
 * destroyed before it.
 */
#include "WVideo/render/RenderProxyManager.h"

#include "WVideo/WVideoLog.h"
#include "WVideo/render/RenderProxyCodecVideo.h"
#include "WVideo/render/RenderProxyRawVideo.h"

namespace wvideo {

RenderProxyManager::RenderProxyManager(WVideo::TickSource tick)
    : m_tick(tick ? tick : WVideo::kSystemTick), m_pAllocator(std::make_unique<FrameAllocator>(kAllocatorGrowth))
{
}

RenderProxyManager::~RenderProxyManager()
{
    DestroyAll();
    // The proxies gave their frames back; the allocator goes last.
    m_pAllocator.reset();
}

// The result says only whether the id was found; what the proxy itself answers has to leave
// through a variable captured by fn.
template <typename Fn>
bool RenderProxyManager::WithProxy(uint32_t renderId, Fn&& fn)
{
    std::shared_ptr<RenderProxyBase> proxy;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_proxies.find(renderId);
        if (it == m_proxies.end())
            return false;
        // The copied pointer keeps the proxy alive if DestroyRender takes it out of the map while
        // fn is still running.
        proxy = it->second;
    }
    fn(*proxy);
    return true;
}

uint32_t RenderProxyManager::AddRawDataRender(void* window, const WBASE_NOTIFY* notify)
{
    WBASELIB::WAutoLock guard(&m_lock);
    // Ids count upwards and are not given out again after a destroy, so a late call with an old id
    // finds nothing instead of reaching a newer render.
    const uint32_t id = m_nNextId++;
    WVIDEO_LOG("AddRawDataRender enter hwnd:%d, renderid:%d \n", static_cast<int>(reinterpret_cast<intptr_t>(window)),
               id);
    auto proxy = std::make_shared<RenderProxyRawVideo>(id, window, notify, m_tick);
    // Taken before the shared pointer is moved into the map. It stays valid for Open because the
    // lock is still held and the entry cannot be erased meanwhile.
    RenderProxyBase* raw = proxy.get();
    m_proxies.emplace(id, std::move(proxy));
    raw->Open();
    return id;
}

uint32_t RenderProxyManager::AddDecoderRender(void* window, const WBASE_NOTIFY* notify, uint32_t streamId)
{
    WBASELIB::WAutoLock guard(&m_lock);
    const uint32_t id = m_nNextId++;
    WVIDEO_LOG("AddDecoderRender enter hwnd:%d, stdmid:%d, renderid:%d \n",
               static_cast<int>(reinterpret_cast<intptr_t>(window)), streamId, id);
    // The proxy gets a plain pointer to the shared allocator and returns its frames through it
    // until its own destructor has run.
    auto proxy = std::make_shared<RenderProxyCodecVideo>(id, window, notify, m_pAllocator.get(), streamId, m_tick);
    RenderProxyBase* raw = proxy.get();
    m_proxies.emplace(id, std::move(proxy));
    raw->Open();
    return id;
}

void RenderProxyManager::DestroyRender(uint32_t renderId)
{
    WVIDEO_LOG("DestroyRender renderid:%d \n", renderId);
    std::shared_ptr<RenderProxyBase> proxy;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        auto it = m_proxies.find(renderId);
        // An unknown id is ignored. Of two threads destroying the same render, the second ends
        // here, so only one of them closes it.
        if (it == m_proxies.end())
            return;
        proxy = std::move(it->second);
        m_proxies.erase(it);
    }
    // No new call reaches the proxy; its thread is joined without the manager lock, since a
    // notification handler on that thread may be calling into the manager. A call already in
    // it finishes on the closed proxy, which it keeps until then.
    proxy->Close();
}

void RenderProxyManager::DestroyAll()
{
    // The ids are copied first because DestroyRender takes the lock itself and erases from the
    // map, which would upset a loop running over it. A render added after the copy is not
    // destroyed by this call.
    std::vector<uint32_t> ids;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (const auto& entry : m_proxies)
            ids.push_back(entry.first);
    }
    for (uint32_t id : ids)
        DestroyRender(id);
}

bool RenderProxyManager::WriteAll(const uint8_t* data, uint32_t size, const BitmapInfoHeader* format)
{
    // Writing goes over a copy of the pointers, so the lock is not held while the proxies take the
    // frame. A render destroyed in between may still get this one write, on a closed but living
    // proxy.
    std::vector<std::shared_ptr<RenderProxyBase>> proxies;
    {
        WBASELIB::WAutoLock guard(&m_lock);
        for (const auto& entry : m_proxies)
            proxies.push_back(entry.second);
    }
    for (const auto& proxy : proxies)
        proxy->Write(data, size, format);
    return true;
}

uint32_t RenderProxyManager::GetRenderCount()
{
    WBASELIB::WAutoLock guard(&m_lock);
    return static_cast<uint32_t>(m_proxies.size());
}

bool RenderProxyManager::SetSyncTime(uint32_t renderId, IPlaySyncTime* clock)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetSyncTime(clock); });
}

bool RenderProxyManager::Write(uint32_t renderId, const uint8_t* data, uint32_t length)
{
    // No format is passed along: the decoder proxy ignores that argument and reads codec and size
    // from the frame's own header.
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.Write(data, length, nullptr); });
}

bool RenderProxyManager::SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetMaxPictureSize(width, height); });
}

bool RenderProxyManager::Show(uint32_t renderId, bool shown)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.Show(shown); });
}

bool RenderProxyManager::ShowText(uint32_t renderId, const wchar_t* text)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.TextWriter().SetText(text); });
}

namespace {
float Ratio(int32_t num, int32_t den)
{
    // Both sides are converted before dividing, so 3 over 4 gives 0.75 and not an integer 0. A
    // zero denominator yields 0 instead of a division by zero.
    return den == 0 ? 0.0f : static_cast<float>(num) / static_cast<float>(den);
}
} // namespace

bool RenderProxyManager::ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                                   int32_t x, int32_t y)
{
    return WithProxy(renderId,
                     [&](RenderProxyBase& p) { p.TextWriter().SetText2(text, color, x, y, Ratio(num, den)); });
}

bool RenderProxyManager::ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color,
                                   int32_t num, int32_t den, int32_t x, int32_t y)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) {
        p.TextWriter().SetText3(index, text, color, x, y, Ratio(num, den));
    });
}

bool RenderProxyManager::OnDraw(uint32_t renderId)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.RequestRedraw(); });
}

bool RenderProxyManager::SavePicture(uint32_t renderId, const char* path, bool* result)
{
    // *result is written only when the render exists, so the returned value has to be looked at
    // first.
    return WithProxy(renderId, [&](RenderProxyBase& p) { *result = p.SavePicture(path); });
}

bool RenderProxyManager::GetState(uint32_t renderId, RenderState* state)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.GetState(state); });
}

bool RenderProxyManager::SetDisplayMode(uint32_t renderId, int32_t mode)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetDisplayMode(mode); });
}

bool RenderProxyManager::ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length, bool* result)
{
    // Two answers come back: the return value for the id and *result for the copy. A false *result
    // with a non-zero *length tells the size needed by a decoder render, while an unknown id
    // leaves both untouched.
    return WithProxy(renderId, [&](RenderProxyBase& p) { *result = p.ReadLastFrame(buffer, length); });
}

bool RenderProxyManager::SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetRawDataCallback(userValue, callback); });
}

bool RenderProxyManager::SetRenderWnd(uint32_t renderId, void* window)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetRenderWnd(window); });
}

bool RenderProxyManager::GetDrawRect(uint32_t renderId, WRect* rect)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.GetDrawRect(rect); });
}

bool RenderProxyManager::GetWndRect(uint32_t renderId, WRect* rect)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.GetWndRect(rect); });
}

bool RenderProxyManager::SetWndRect(uint32_t renderId, const WRect& rect)
{
    return WithProxy(renderId, [&](RenderProxyBase& p) { p.SetWndRect(rect); });
}

} // namespace wvideo
