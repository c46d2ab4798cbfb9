// The view renderer (type 0): converts pictures to 32-bit BGRA when they are not already and
// presents them on the window's render target (the window handle points to an IRenderTarget).
// A picture shows when it is presented; the target copies it, so the caller's buffer may
// change right after Draw.
#pragma once

#include "WVideo/image/TImage.h"
#include "WVideo/render/IRenderTarget.h"
#include "WVideo/render/RenderBase.h"

#include <cstdint>
#include <vector>

namespace wvideo {

class CVideoRenderView final : public RenderBase
{
public:
    CVideoRenderView();
    ~CVideoRenderView() override;

    // Resets the input format to I420 of the current size and attaches to the window.
    bool Create(void* window) override;
    // 0 when presented, -1 otherwise.
    int Draw(const uint8_t* picture) override;
    void Destroy() override;
    // False for a zero size or a layout the converter cannot take; the previous input format
    // stays.
    bool SetVideoFormat(const BitmapInfoHeader& format) override;
    void SetRenderWnd(void* window) override;
    void SetDisplayMode(int mode) override { m_nDisplayMode = mode; }
    void GetDrawRect(WRect* rect) override { GetWndRect(rect); }
    void GetWndRect(WRect* rect) override;
    void GetVideoOrg(VideoOrigin* origin) override;
    void GetVideoOrgEx(VideoOrigin* origin) override;

    int DisplayMode() const { return m_nDisplayMode; }
    const BitmapInfoHeader& OutputFormat() const { return m_outputFormat; }
    bool HasConverter() const { return m_pConverter != nullptr; }

private:
    void DestroyConverter();

    int m_nDisplayMode = 1;
    VideoOrigin m_origin[2];
    TImageConverter* m_pConverter = nullptr;
    std::vector<uint8_t> m_conversion;
    BitmapInfoHeader m_outputFormat{};
    IRenderTarget* m_pTarget = nullptr;
};

} // namespace wvideo
