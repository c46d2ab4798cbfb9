// The record module's entry: the table through which the component framework finds the module
// and its one component class, "ScreenRecorder".
#pragma once

#include "framework/FrameModule.h"

namespace wrecordfile {
inline constexpr const char* kModuleLoggerName = "TQRecord";
} // namespace wrecordfile

// E_POINTER for a null table, E_FAIL unless its cbSize is 40; else fills GetVersion,
// GetClassTable, CanUnloadNow and CreateComponent and answers S_OK.
HRESULT ScreenRecorder_GetFuncTable(FrameModuleFuncTable* table);
// The one-row class table and its row count, each where a pointer is given.
HRESULT ScreenRecorder_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
// S_OK when no component object is alive (the module's own logger is then dropped), else S_FALSE.
HRESULT ScreenRecorder_CanUnloadNow();
// Registers the module's own logger "TQRecord" unless it is registered (the program-wide
// logger pair stays as it is), then creates from the class table.
HRESULT ScreenRecorder_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out);
