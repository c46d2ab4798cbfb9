// Where a view renderer puts its pictures: the window of a video item. The window handle given
// to a render points to one of these, which outlives the render (or is replaced through the
// render's SetRenderWnd first). The renderer calls it from its render thread; an
// implementation that draws on the main thread copies the picture in Present and returns.
#pragma once

#include <cstdint>

namespace wvideo {

class IRenderTarget
{
public:
    // The renderer's view is created in this window (called again after a window change).
    virtual void Attach() = 0;
    // The renderer lets go of the window; no Present follows until the next Attach.
    virtual void Detach() = 0;
    // One picture of width x height in 32-bit BGRA (bytes B, G, R, A of each pixel, as a
    // little-endian ARGB word), rows top first, 4 x width bytes each. The
    // target copies what it keeps: the bytes are the renderer's and change after the call.
    virtual void Present(const uint8_t* bgra, uint32_t size, int32_t width, int32_t height) = 0;
    // The view's size in pixels; false while the window has none.
    virtual bool GetSize(int32_t* width, int32_t* height) = 0;

protected:
    ~IRenderTarget() = default;
};

} // namespace wvideo
