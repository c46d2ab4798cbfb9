// The memory viewer's render: converts each presented frame of the frame buffer (16-bit RGB)
// into I420 with the video pipeline's image converter and hands it to the frame sink.
#pragma once

#include "WVideo/image/TImage.h"
#include "WVncMP/rfb/Rect.h"

#include <cstdint>

class IVncFrameSink;

namespace vncview::mem {

class CVncVideoRenderMem
{
public:
    CVncVideoRenderMem();
    ~CVncVideoRenderMem();
    CVncVideoRenderMem(const CVncVideoRenderMem&) = delete;
    CVncVideoRenderMem& operator=(const CVncVideoRenderMem&) = delete;

    // Forgets the input format and sets the output to an empty I420 picture.
    bool Init(void* parent);
    // Takes the format of the frames to come; false (the previous format kept) for an empty
    // size or when the converter or the output buffer cannot be made, in which case frames are
    // not delivered until a later call succeeds.
    bool SetVideoFormat(const BitmapInfoHeader& input);
    // Delivers one frame of the input format to sink: the sink's result, or pixels when there
    // is no sink or nothing to convert with.
    intptr_t Render(const uint8_t* pixels, IVncFrameSink* sink);
    // Makes the converter and the output buffer again for the same input; a null parent is
    // ignored.
    void SetParent(void* parent);
    bool GetSize(int* width, int* height) const;
    rfb::Rect GetRect() const { return m_rect; }

    // The format the render takes frames in for a window: plain 16-bit RGB of that size.
    static BitmapInfoHeader WindowFormat(int width, int height);

private:
    void ResetOutput();
    bool EnsureOutputBuffer(uint32_t bytes);

    rfb::Rect m_rect;
    void* m_pParent = nullptr;
    TImageConverter* m_pConverter = nullptr;
    uint8_t* m_pOutput = nullptr;
    uint32_t m_nOutputCapacity = 0;
    BitmapInfoHeader m_in{};
    BitmapInfoHeader m_out{};
};

} // namespace vncview::mem
