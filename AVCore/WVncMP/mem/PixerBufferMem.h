// The frame buffer of the memory viewer window. Besides the host's pixel format it takes
// rectangles of I420 pictures from the video decoder: pixels that begin with the marker "I420"
// and hold a whole planar 4:2:0 picture of the rectangle's size after it are converted into the
// buffer's format with the video pipeline's image converter. Its log lines go to the channel
// "PixerBufferMem".
#pragma once

#include "WVncMP/view/ViewerPixelBuffer.h"
#include "WVideo/image/TImage.h"

namespace vncview::mem {

class PixerBufferMem : public ViewerPixelBuffer
{
public:
    PixerBufferMem();
    ~PixerBufferMem() override;

    void imageRect(const rfb::Rect& r, const void* pixels, int srcStride = 0) override;

private:
    // Converts the I420 picture after the marker into r, or drops r with a log line.
    void drawI420(const rfb::Rect& r, const uint8_t* picture, size_t length, int srcStride);

    TImageConverter* m_pConverter = nullptr;
    rfb::Rect m_lastI420Rect;
};

} // namespace vncview::mem
