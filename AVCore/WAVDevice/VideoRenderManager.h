// The render manager component ("VideoRenderManager"): IVideoRenderManager over one set of
// coded-video renders, for the media receivers and the conference layer. Each render is bound
// to a stream id from the module's id sequence when one is given.
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "WVideo/render/RenderProxyManager.h"

#include "framework/FrameUnknown.h"
#include "wbase/WLock.h"

#include <cstdint>
#include <functional>
#include <map>

namespace av_device {

class CVideoRenderManager final : public IVideoRenderManager, public FRAMEWORKSDK::CFrameUnknown
{
public:
    // The module-wide id sequence of streams; absent, renders are bound to stream 0.
    using StreamIdSource = std::function<uint32_t()>;

    // The class table's create function: null without hr.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    CVideoRenderManager(IUnknown* outer, IUnknown* framework, StreamIdSource streamIds = {},
                        WVideo::TickSource tick = WVideo::kSystemTick);
    ~CVideoRenderManager() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    uint32_t GetStreamID(uint32_t renderId) override;
    HRESULT AddRender(void* window, const WBASE_NOTIFY* notify, uint32_t* renderId) override;
    HRESULT SetSyncTime(uint32_t renderId, IPlaySyncTime* clock) override;
    HRESULT RemoveRender(uint32_t renderId) override;
    HRESULT Write(uint32_t renderId, const void* data, uint32_t length) override;
    HRESULT SetRenderPos(uint32_t renderId, const WRect* rect) override;
    HRESULT Show(uint32_t renderId, bool shown) override;
    HRESULT ShowText(uint32_t renderId, const wchar_t* text) override;
    HRESULT OnDraw(uint32_t renderId) override;
    HRESULT SavePicture(uint32_t renderId, const char* path) override;
    HRESULT GetState(uint32_t renderId, RenderState* state) override;
    HRESULT ShowText2(uint32_t renderId, const wchar_t* text, uint32_t color, int32_t num, int32_t den, int32_t x,
                      int32_t y) override;
    HRESULT ShowText3(uint32_t renderId, int32_t index, const wchar_t* text, uint32_t color, int32_t num,
                      int32_t den, int32_t x, int32_t y) override;
    HRESULT SetDisplayMode(uint32_t renderId, int32_t mode) override;
    HRESULT ReadLastFrame(uint32_t renderId, uint8_t* buffer, uint64_t* length) override;
    HRESULT SetRawDataCallback(uint32_t renderId, uint64_t userValue, RenderRawDataCallback callback) override;
    HRESULT SetRenderWnd(uint32_t renderId, void* window) override;
    HRESULT GetDrawRect(uint32_t renderId, WRect* rect) override;
    HRESULT GetWndRect(uint32_t renderId, WRect* rect) override;
    HRESULT SetWndRect(uint32_t renderId, const WRect* rect) override;
    HRESULT SetMaxPictureSize(uint32_t renderId, uint32_t width, uint32_t height) override;

    // The framework ends first: the render threads stop while what they use still exists.
    void OnFrameExit() override;

private:
    const StreamIdSource m_streamIds;
    WBASELIB::WLock m_streamLock;
    std::map<uint32_t, uint32_t> m_streams; // under m_streamLock
    wvideo::RenderProxyManager m_renders;
};

} // namespace av_device
