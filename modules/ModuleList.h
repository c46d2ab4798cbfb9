// The component modules linked into this program, in the framework's load order. The
// application and the tests hand this list to the framework before starting it.
#pragma once

#include "frameclient/FrameWorkObject.h"

#include <vector>

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList();

// Module table getters, each defined by the library of its components (the desktop-share
// module's, WVncMP_GetFuncTable, is declared in "vncmodule/WVncMPModule.h").
HRESULT SessionManager_GetFuncTable(FrameModuleFuncTable* table);
HRESULT WAVDevice_GetFuncTable(FrameModuleFuncTable* table);
HRESULT ScreenRecorder_GetFuncTable(FrameModuleFuncTable* table);
HRESULT MultiAVMP_GetFuncTable(FrameModuleFuncTable* table);
HRESULT FileMP_GetFuncTable(FrameModuleFuncTable* table);
HRESULT FileManager_GetFuncTable(FrameModuleFuncTable* table);
HRESULT MultiWhiteBoard_GetFuncTable(FrameModuleFuncTable* table);
