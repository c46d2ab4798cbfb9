// A render manager without decoding: it keeps every frame written to each render and answers
// the window rectangle the test sets. With a call log attached it records its releases, so a
// test sees when its owner lets go of it, and the render operations the windows drive (renders
// added and removed, positions, texts, state). It raises a render's notifications from a thread
// of its own, as a render thread does, and on request paints a fixed test pattern into the
// render's window through the render target interface the real renders use (the window handle
// must then point to a wvideo::IRenderTarget).
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "WVideo/render/IRenderTarget.h"
#include "CallLog.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fakes {

class FakeRenderManager : public IVideoRenderManager
{
public:
    virtual ~FakeRenderManager() { WaitRaised(); }

    // What GetState answers for every render.
    void SetState(const RenderState& state)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_state = state;
    }
    // Calls the render's notification once, on the calling thread, as the render does when the
    // format of its pictures is known: (the record's message id, value as P1, the render id as
    // P2, reserved, the record's user pointer). False when the render has none.
    bool Raise(uint32_t renderId, uint32_t value, uint32_t reserved = 0)
    {
        WBASE_NOTIFY notify{};
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            auto it = m_notifies.find(renderId);
            if (it == m_notifies.end())
                return false;
            notify = it->second;
        }
        if (notify.nNotifyMode != WBASE_NOTIFYMODE_CALLBACK || !notify.pfnNotify)
            return false;
        notify.pfnNotify(notify.nMsgID, reinterpret_cast<void*>(static_cast<uintptr_t>(value)), renderId, reserved,
                         notify.pUserData);
        return true;
    }
    // Starts a thread that raises the render's notification `count` times, with the values
    // first, first + 1, ... in order; with paint, the test pattern is presented before each.
    void StartRaising(uint32_t renderId, uint32_t first, uint32_t count, bool paint = false)
    {
        WaitRaised();
        m_raiser = std::thread([this, renderId, first, count, paint] {
            for (uint32_t i = 0; i < count; ++i)
            {
                if (paint)
                    PaintPattern(renderId);
                Raise(renderId, first + i);
            }
        });
    }

    // The picture PaintPattern presents: kPatternWidth x kPatternHeight BGRA, eight vertical
    // bars of full colours, rows top first.
    static constexpr int32_t kPatternWidth = 160;
    static constexpr int32_t kPatternHeight = 120;
    static std::vector<uint8_t> Pattern()
    {
        // B, G, R of white, yellow, cyan, green, magenta, red, blue, black.
        static constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
        std::vector<uint8_t> picture(static_cast<size_t>(kPatternWidth) * kPatternHeight * 4);
        for (int32_t y = 0; y < kPatternHeight; ++y)
            for (int32_t x = 0; x < kPatternWidth; ++x)
            {
                const uint8_t* bar = kBars[x * 8 / kPatternWidth];
                uint8_t* pixel = &picture[(static_cast<size_t>(y) * kPatternWidth + x) * 4];
                pixel[0] = bar[0];
                pixel[1] = bar[1];
                pixel[2] = bar[2];
                pixel[3] = 255;
            }
        return picture;
    }
    // Presents the pattern in the render's window, attaching to it first when the window is new
    // to the render, on the calling thread. False when the render or its window does not exist.
    bool PaintPattern(uint32_t renderId)
    {
        std::lock_guard<std::mutex> guard(m_paintMutex);
        wvideo::IRenderTarget* target = nullptr;
        bool attach = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_windows.find(renderId);
            if (it == m_windows.end() || !it->second.window)
                return false;
            target = static_cast<wvideo::IRenderTarget*>(it->second.window);
            attach = !std::exchange(it->second.attached, true);
        }
        if (attach)
            target->Attach();
        static const std::vector<uint8_t> pattern = Pattern();
        target->Present(pattern.data(), static_cast<uint32_t>(pattern.size()), kPatternWidth, kPatternHeight);
        return true;
    }
    void WaitRaised()
    {
        if (m_raiser.joinable())
            m_raiser.join();
    }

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

    // Renders are numbered from 1; the notification record is copied.
    HRESULT AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId) override
    {
        uint32_t id = 0;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            id = ++m_nLastRender;
            if (notify)
                m_notifies[id] = *notify;
            m_windows[id] = Window{window, false};
        }
        if (renderId)
            *renderId = id;
        return m_calls.Call("AddRender", window, notify ? notify->nNotifyMode : 0u, notify ? notify->nMsgID : 0u, id);
    }
    HRESULT RemoveRender(uint32_t renderId) override
    {
        // As a real render, no picture reaches the window once the render is removed.
        std::lock_guard<std::mutex> painting(m_paintMutex);
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_notifies.erase(renderId);
            m_windows.erase(renderId);
        }
        return m_calls.Call("RemoveRender", renderId);
    }
    HRESULT SetRenderPos(uint32_t renderId, const WRect* rect) override
    {
        if (!rect)
            return E_POINTER;
        return m_calls.Call("SetRenderPos", renderId, rect->left, rect->top, rect->right, rect->bottom);
    }
    HRESULT Show(uint32_t renderId, bool shown) override { return m_calls.Call("Show", renderId, shown); }
    HRESULT ShowText(uint32_t renderId, const wchar_t* text) override { return m_calls.Call("ShowText", renderId, text); }
    HRESULT OnDraw(uint32_t renderId) override { return m_calls.Call("OnDraw", renderId); }
    HRESULT SavePicture(uint32_t renderId, const char* path) override
    {
        return m_calls.Call("SavePicture", renderId, path);
    }
    HRESULT GetState(uint32_t renderId, RenderState* state) override
    {
        if (!state)
            return E_POINTER;
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            *state = m_state;
        }
        return m_calls.Call("GetState", renderId);
    }
    HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                      int32_t y) override
    {
        return m_calls.Call("ShowText2", renderId, text, color, num, den, x, y);
    }
    HRESULT ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num, int32_t den,
                      int32_t x, int32_t y) override
    {
        return m_calls.Call("ShowText3", renderId, index, text, color, num, den, x, y);
    }
    HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) override
    {
        return m_calls.Call("SetDisplayMode", renderId, mode);
    }
    HRESULT ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length) override
    {
        return m_calls.Call("ReadLastFrame", renderId, buffer, length ? *length : 0u);
    }
    HRESULT SetRawDataCallback(uint32_t, uint64_t, RenderRawDataCallback) override { return E_NOTIMPL; }
    HRESULT SetRenderWnd(uint32_t renderId, void* window) override
    {
        {
            std::lock_guard<std::mutex> painting(m_paintMutex);
            std::lock_guard<std::mutex> guard(m_mutex);
            auto it = m_windows.find(renderId);
            if (it != m_windows.end())
                it->second = Window{window, false};
        }
        return m_calls.Call("SetRenderWnd", renderId, window);
    }
    HRESULT GetDrawRect(uint32_t, WRect*) override { return E_NOTIMPL; }
    HRESULT SetWndRect(uint32_t, const WRect*) override { return E_NOTIMPL; }
    HRESULT SetMaxPictureSize(uint32_t, uint32_t, uint32_t) override { return E_NOTIMPL; }

protected:
    CallRecorder& Calls() { return m_calls; }

private:
    struct Window
    {
        void* window = nullptr;
        bool attached = false;
    };

    CallRecorder m_calls{nullptr, "RenderManager"};
    // Held across a present, so that removing a render waits for a picture on its way.
    std::mutex m_paintMutex;
    std::map<uint32_t, Window> m_windows;
    IUnknown* m_pOwner = nullptr;
    std::mutex m_mutex;
    std::map<uint32_t, WRect> m_rects;
    std::map<uint32_t, uint32_t> m_streams;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_written;
    std::map<uint32_t, IPlaySyncTime*> m_clocks;
    std::map<uint32_t, WBASE_NOTIFY> m_notifies;
    uint32_t m_nLastRender = 0;
    RenderState m_state{};
    std::thread m_raiser;
};

} // namespace fakes
