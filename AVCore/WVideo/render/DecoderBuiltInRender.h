// The renderer of a decoder that draws by itself: display mode and rectangles go to the
// decoder's own entries (9 and 11 of its function table); pictures never pass here.
#pragma once

#include "WVideo/render/RenderBase.h"

namespace wvideo {

class CDecoderBuiltInRender final : public RenderBase
{
public:
    bool Create(void*) override { return true; }
    int Draw(const uint8_t*) override { return 0; }
    void Destroy() override {}
    bool SetVideoFormat(const BitmapInfoHeader& format) override;
    void SetRenderWnd(void*) override {}
    void SetDisplayMode(int mode) override;
    void GetDrawRect(WRect* rect) override { QueryRect(kDrawRect, rect); }
    void GetWndRect(WRect* rect) override { QueryRect(kWindowRect, rect); }
    void GetVideoOrg(VideoOrigin*) override {}
    void GetVideoOrgEx(VideoOrigin*) override {}

private:
    static constexpr int kWindowRect = 1;
    static constexpr int kDrawRect = 2;
    void QueryRect(int kind, WRect* rect);
};

} // namespace wvideo
