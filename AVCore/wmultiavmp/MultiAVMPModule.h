// The media module's entry: the table through which the component framework finds the module
// and its one component class, "MultiAVMP". The component itself is not part of this build yet;
// creating it fails with E_NOTIMPL.
#pragma once

#include "wmultiavmp/IMultiAVMP.h"

#include "framework/FrameModule.h"

namespace wmultiavmp {

inline constexpr const char* kModuleLoggerName = "TQAVNet";

// True while the module's logger is attached (after the first CreateComponent, until
// CanUnloadNow finds no object alive).
bool IsModuleLoggerAttached();

} // namespace wmultiavmp

// E_POINTER for a null table, E_FAIL unless its cbSize is 40; else fills GetVersion,
// GetClassTable, CanUnloadNow and CreateComponent, in this order, and answers S_OK.
HRESULT MultiAVMP_GetFuncTable(FrameModuleFuncTable* table);
// 0x01000001 and 1 where the pointers are given; the third value is set to 0 where given.
HRESULT MultiAVMP_GetVersion(uint32_t* version, uint32_t* count, uint32_t* reserved);
// The one-row class table and its row count, each where a pointer is given.
HRESULT MultiAVMP_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
// S_OK when no component object is alive (the module logger is then detached), else S_FALSE.
HRESULT MultiAVMP_CanUnloadNow();
// The first call attaches the module logger and sets up the adaptation thresholds (defaults,
// then "qos.data"); every call then creates from the class table.
HRESULT MultiAVMP_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework,
                                  void** out);
