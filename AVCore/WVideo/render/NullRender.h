// Accepts everything and shows nothing: a render whose renderer could not be made keeps working.
#pragma once

#include "WVideo/render/RenderBase.h"

namespace wvideo {

class CNullRender final : public RenderBase
{
public:
    bool Create(void*) override { return true; }
    int Draw(const uint8_t*) override { return 0; }
    void Destroy() override {}
    bool SetVideoFormat(const BitmapInfoHeader&) override { return true; }
    void SetRenderWnd(void*) override {}
    void SetDisplayMode(int) override {}
    void GetDrawRect(WRect*) override {}
    void GetWndRect(WRect*) override {}
    void GetVideoOrg(VideoOrigin*) override {}
    void GetVideoOrgEx(VideoOrigin*) override {}
};

} // namespace wvideo
