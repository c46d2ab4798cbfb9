// The session-manager module's entry: its function table and the class table with the one
// class "SessionManager2". The program hands SessionManager_GetFuncTable to the framework
// (FrameSetComponentModules) to make the class creatable.
#pragma once

#include "framework/FrameModule.h"

// E_POINTER for null; E_FAIL unless cbSize is 40; else fills the four entries.
HRESULT SessionManager_GetFuncTable(FrameModuleFuncTable* table);
HRESULT SessionManager_GetVersion(uint32_t* version, uint32_t* second, uint32_t* reserved);
HRESULT SessionManager_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
// S_OK when no component object is alive (and then the module's logger is detached).
HRESULT SessionManager_CanUnloadNow();
// Attaches the module's logger "TQNet" and creates the component.
HRESULT SessionManager_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out);
