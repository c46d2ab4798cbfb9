// The desktop-share module's entry: the table through which the component framework finds the
// host ("VncHostMP") and the viewer ("VncViewMP"). The first creation request sets the module
// up once: its logger "vncmp", the video library that the RFB "Video" rectangles use, the
// encoding-8 coders, and the RFB library's log lines routed into the framework log.
#pragma once

#include "framework/FrameModule.h"

#include <cstdarg>

namespace vncmodule {

inline constexpr const char* kModuleLoggerName = "vncmp";
inline constexpr const char* kModuleVersionText = "03.09.15.01";
inline constexpr const char* kRfbLogParams = "*:WVNCLOG:100";

// Whether the first-use set-up ran (and the framework it ran for has not ended).
bool SetupDone();
// Undoes the set-up: the video library lets go of the framework. Runs at the framework's end.
void TearDown();

} // namespace vncmodule

// E_POINTER for a null table, E_FAIL unless its cbSize is 40; else fills GetVersion,
// GetClassTable, CanUnloadNow and CreateComponent and answers S_OK.
HRESULT WVncMP_GetFuncTable(FrameModuleFuncTable* table);
// 0x01000001 and 1; a non-zero third value is set to 0.
HRESULT WVncMP_GetVersion(uint32_t* version, uint32_t* second, uint32_t* third);
// The two-row class table and its count.
HRESULT WVncMP_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
// The framework's can-unload test; when it allows unloading, the module's logger is detached.
HRESULT WVncMP_CanUnloadNow();
// Runs the first-use set-up once, then creates from the class table.
HRESULT WVncMP_CreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out);
// The video library's log function: level 2 through the module's logger, at most 1,023
// characters.
void WVncMP_LogPrintf(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
