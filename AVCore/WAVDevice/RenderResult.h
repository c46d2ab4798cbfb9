// A render call's result from the render proxies' answer, which is whether the render id names
// one of theirs (the video device's preview and the render manager forward to them alike).
#pragma once

#include "wbase/WTypes.h"

namespace av_device {

inline HRESULT RenderFound(bool found)
{
    return found ? S_OK : E_FAIL;
}

} // namespace av_device
