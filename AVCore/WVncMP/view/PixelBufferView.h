// The frame buffer of the on-screen viewer window; its log lines go to the channel
// "PixerBufferAndroid".
#pragma once

#include "WVncMP/view/ViewerPixelBuffer.h"

namespace vncview::view {

class PixelBufferView : public ViewerPixelBuffer
{
public:
    PixelBufferView();
};

} // namespace vncview::view
