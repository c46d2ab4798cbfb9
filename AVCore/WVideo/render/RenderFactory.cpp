/*
 * Maps a renderer type number to a new renderer object, which the caller owns; an unknown number
 * gets the one that draws nothing.
 */
#include "WVideo/render/DecoderBuiltInRender.h"
#include "WVideo/render/NullRender.h"
#include "WVideo/render/RenderBase.h"
#include "WVideo/render/VideoRenderView.h"

#include <new>

namespace wvideo {

RenderBase* CreateRender(int type)
{
    switch (type)
    {
    case kRenderDecoderBuiltIn:
        return new (std::nothrow) CDecoderBuiltInRender;
    case kRenderView:
        return new (std::nothrow) CVideoRenderView;
    default:
        return new (std::nothrow) CNullRender;
    }
}

} // namespace wvideo
