// A render manager without windows: it keeps every frame written to each render and answers
// the window rectangle the test sets. With a call log attached it records its releases, so a
// test sees when its owner lets go of it.
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "CallLog.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fakes {

class FakeRenderManager : public IVideoRenderManager
{
public:
    virtual ~FakeRenderManager() = default;

    // Releases count against the owner (the video device that hands this one out), or, without
    // one, not at all; each is recorded under the name.
    void Attach(CallLog* log, std::string name, IUnknown* owner = nullptr)
    {
        m_calls = CallRecorder(log, std::move(name));
        m_pOwner = owner;
    }
    void SetRect(uint32_t renderId, const WRect& rect)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_rects[renderId] = rect;
    }
    void BindStream(uint32_t renderId, uint32_t streamId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_streams[renderId] = streamId;
    }
    std::vector<std::vector<uint8_t>> Written(uint32_t renderId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_written[renderId];
    }
    IPlaySyncTime* ClockOf(uint32_t renderId)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_clocks[renderId];
    }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (iid == IID_IVideoRenderManager || iid == IID_IUnknown)
        {
            *out = static_cast<IVideoRenderManager*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return m_pOwner ? m_pOwner->AddRef() : 2; }
    uint32_t Release() override
    {
        m_calls.Call("Release");
        return m_pOwner ? m_pOwner->Release() : 1;
    }

    uint32_t GetStreamID(uint32_t renderId) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        auto it = m_streams.find(renderId);
        return it == m_streams.end() ? 0 : it->second;
    }
    HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* clock) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_clocks[renderId] = clock;
        return S_OK;
    }
    HRESULT Write(uint32_t renderId, const void* data, uint32_t length) override
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_streams.count(renderId))
            return E_FAIL;
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_written[renderId].emplace_back(bytes, bytes + length);
        return S_OK;
    }
    HRESULT GetWndRect(uint32_t renderId, WRect* rect) override
    {
        if (!rect)
            return E_POINTER;
        std::lock_guard<std::mutex> guard(m_mutex);
        *rect = m_rects[renderId];
        return S_OK;
    }

    HRESULT AddRender(void*, const WBASE_NOTIFY*, uint32_t*) override { return E_NOTIMPL; }
    HRESULT RemoveRender(uint32_t) override { return E_NOTIMPL; }
    HRESULT SetRenderPos(uint32_t, const WRect*) override { return E_NOTIMPL; }
    HRESULT Show(uint32_t, bool) override { return E_NOTIMPL; }
    HRESULT ShowText(uint32_t, const wchar_t*) override { return E_NOTIMPL; }
    HRESULT OnDraw(uint32_t) override { return E_NOTIMPL; }
    HRESULT SavePicture(uint32_t, const char*) override { return E_NOTIMPL; }
    HRESULT GetState(uint32_t, RenderState*) override { return E_NOTIMPL; }
    HRESULT ShowText2(uint32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT ShowText3(uint32_t, int32_t, const wchar_t*, uint32_t, int32_t, int32_t, int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT SetDisplayMode(uint32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT ReadLastFrame(uint32_t, uint8_t*, uint64_t*) override { return E_NOTIMPL; }
    HRESULT SetRawDataCallback(uint32_t, uint64_t, RenderRawDataCallback) override { return E_NOTIMPL; }
    HRESULT SetRenderWnd(uint32_t, void*) override { return E_NOTIMPL; }
    HRESULT GetDrawRect(uint32_t, WRect*) override { return E_NOTIMPL; }
    HRESULT SetWndRect(uint32_t, const WRect*) override { return E_NOTIMPL; }

protected:
    CallRecorder& Calls() { return m_calls; }

private:
    CallRecorder m_calls{nullptr, "RenderManager"};
    IUnknown* m_pOwner = nullptr;
    std::mutex m_mutex;
    std::map<uint32_t, WRect> m_rects;
    std::map<uint32_t, uint32_t> m_streams;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_written;
    std::map<uint32_t, IPlaySyncTime*> m_clocks;
};

} // namespace fakes
