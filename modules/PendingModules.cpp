// Class tables of the component modules that are not part of this build yet. Each moves to its
// own library, with its real create functions, when the component is built.
#include "modules/ModuleList.h"
#include "modules/PendingModule.h"

#include "framework/FrameLog.h"
#include "vncmodule/WVncMPModule.h"

namespace modules {

FRAMEWORKSDK::INonDelegatingUnknown* CreateUnavailable(IUnknown*, IUnknown*, HRESULT* hr)
{
    FRAME_LOGT("CreateComponent: the component is not available in this build.\n");
    if (hr)
        *hr = E_NOTIMPL;
    return nullptr;
}

} // namespace modules

using namespace modules;

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList()
{
    return {&SessionManager_GetFuncTable, &WAVDevice_GetFuncTable,  &ScreenRecorder_GetFuncTable,
            &MultiAVMP_GetFuncTable,      &WVncMP_GetFuncTable,     &FileMP_GetFuncTable,
            &FileManager_GetFuncTable,    &MultiWhiteBoard_GetFuncTable};
}
