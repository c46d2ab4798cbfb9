// The component modules of this program, in the framework's load order.
#include "modules/ModuleList.h"

#include "vncmodule/WVncMPModule.h"

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList()
{
    return {&SessionManager_GetFuncTable, &WAVDevice_GetFuncTable,  &ScreenRecorder_GetFuncTable,
            &MultiAVMP_GetFuncTable,      &WVncMP_GetFuncTable,     &FileMP_GetFuncTable,
            &FileManager_GetFuncTable,    &MultiWhiteBoard_GetFuncTable};
}
