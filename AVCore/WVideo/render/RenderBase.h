// What a render proxy draws through: one renderer per proxy, created by type, called only on
// the proxy's thread under the proxy's render lock.
#pragma once

#include "WVideo/IVideoRenderManager.h"
#include "WVideo/codec/VideoCodec.h"
#include "WVideo/image/BitmapInfoHeader.h"

#include <cstdint>

namespace wvideo {

struct VideoOrigin
{
    int32_t x = 0;
    int32_t y = 0;
};

// Renderer types of SetRender and the factory.
enum RenderType : int
{
    kRenderView = 0,
    kRenderDecoderBuiltIn = 1,
    kRenderNull = 3,
};

class RenderBase
{
public:
    RenderBase() = default;
    virtual ~RenderBase() = default;
    RenderBase(const RenderBase&) = delete;
    RenderBase& operator=(const RenderBase&) = delete;

    virtual bool Create(void* window) = 0;
    virtual int Draw(const uint8_t* picture) = 0;
    virtual void Destroy() = 0;
    virtual bool SetVideoFormat(const BitmapInfoHeader& format) = 0;
    virtual void SetRenderWnd(void* window) = 0;
    virtual void SetDisplayMode(int mode) = 0;
    // Both leave the rectangle untouched while there is nothing to measure.
    virtual void GetDrawRect(WRect* rect) = 0;
    virtual void GetWndRect(WRect* rect) = 0;
    virtual void GetVideoOrg(VideoOrigin* origin) = 0;
    virtual void GetVideoOrgEx(VideoOrigin* origin) = 0;

    const BitmapInfoHeader& InputFormat() const { return m_inputFormat; }
    // For a renderer that leaves drawing to the decoder: the proxy's handle, kept by pointer.
    void SetDecoderHandle(const VideoCodecHandle* handle) { m_pDecoder = handle; }

protected:
    BitmapInfoHeader m_inputFormat{};
    const VideoCodecHandle* m_pDecoder = nullptr;
};

// Type 1: the decoder renders by itself; type 0: the view renderer; anything else: the null
// renderer. Null only when memory runs out.
RenderBase* CreateRender(int type);

} // namespace wvideo
