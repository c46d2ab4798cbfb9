// The component modules linked into this program, in the framework's load order. The
// application and the tests hand this list to the framework before starting it.
#pragma once

#include "frameclient/FrameWorkObject.h"

#include <vector>

std::vector<FRAMEWORKSDK::FrameModuleGetter> ComponentModuleList();

// Module table getters (the desktop-share module's, WVncMP_GetFuncTable, is in
// "vncmodule/WVncMPModule.h"). A module whose components are not part of this build answers its
// class table, so the classes are known and listed, but creating one fails with E_NOTIMPL.
HRESULT SessionManager_GetFuncTable(FrameModuleFuncTable* table);
HRESULT WAVDevice_GetFuncTable(FrameModuleFuncTable* table);
HRESULT ScreenRecorder_GetFuncTable(FrameModuleFuncTable* table);
HRESULT MultiAVMP_GetFuncTable(FrameModuleFuncTable* table);
HRESULT FileMP_GetFuncTable(FrameModuleFuncTable* table);
HRESULT FileManager_GetFuncTable(FrameModuleFuncTable* table);
HRESULT MultiWhiteBoard_GetFuncTable(FrameModuleFuncTable* table);
