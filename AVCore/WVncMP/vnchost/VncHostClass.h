// The create function of the host component's class row ("VncHostMP"), for the module list.
#pragma once

#include "framework/FrameUnknown.h"

namespace vnchost {

// The host on the X11 desktop: its non-delegating unknown, or nothing with *hr failed.
FRAMEWORKSDK::INonDelegatingUnknown* CreateVncHostMP(IUnknown* outer, IUnknown* framework, HRESULT* hr);

} // namespace vnchost
