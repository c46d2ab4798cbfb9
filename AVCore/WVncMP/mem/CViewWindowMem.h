// The memory viewer window: keeps the desktop in a 16-bit 5-6-5 frame buffer and, at each
// update end, hands the frame to the caller's frame sink as an I420 picture through its render.
// It takes no input, so it never calls its Callback.
#pragma once

#include "WVncMP/mem/CVncVideoRenderMem.h"
#include "WVncMP/vncview/FrameWindow.h"

class IVncFrameSink;

namespace vncview::mem {

class CViewWindowMem : public FrameWindow
{
public:
    // sink is not owned; null delivers nothing.
    CViewWindowMem(Callback* callback, void* parent, IVncFrameSink* sink);
    ~CViewWindowMem() override;

    void setParent(void* parent) override;
    void getImageSize(int* width, int* height) override;

protected:
    void ViewFormat(int* bitCount, uint32_t* compression) override;
    void CreateView(int width, int height, const tagRECT& rect) override;
    void ResizeView(int width, int height) override;
    void SetViewRect(const tagRECT& rect) override;
    tagRECT ViewRect() override;
    bool ViewSizes(const tagRECT& rect, uint32_t* drawing, uint32_t* desktop) override;
    void PresentFrame() override;

private:
    CVncVideoRenderMem m_render;
    IVncFrameSink* m_pSink;
};

} // namespace vncview::mem
