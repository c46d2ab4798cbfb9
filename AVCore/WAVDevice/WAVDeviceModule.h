// The device module's entry: the table through which the component framework finds the module
// and its six classes. The module sets itself up on the first creation request (its logger,
// the video and audio libraries, the global device manager) and keeps a reference to the device
// manager until it is asked to unload.
#pragma once

#include "framework/FrameModule.h"

namespace av_device {

inline constexpr const char* kModuleLoggerName = "TQAVDev";
inline constexpr const char* kModuleVersionText = "3.14.3.1sp01";

} // namespace av_device

// E_POINTER for a null table, E_FAIL unless its cbSize is 40; else fills GetVersion,
// GetClassTable, CanUnloadNow and CreateComponent and answers S_OK.
HRESULT WAVDevice_GetFuncTable(FrameModuleFuncTable* table);
// 0x01000001, 1 and 0, each where a pointer is given.
HRESULT WAVDevice_GetVersion(uint32_t* version, uint32_t* second, uint32_t* third);
// The six-row class table and its row count, each where a pointer is given.
HRESULT WAVDevice_GetClassTable(const ComponentClassEntry** table, uint32_t* count, uint32_t reserved);
// S_OK when no component object is alive any more (the video library is then released and the
// logger detached), else S_FALSE, the module keeping its reference to the device manager.
HRESULT WAVDevice_CanUnloadNow();
// Sets the module up on the first successful call, then creates from the class table.
HRESULT WDllCreateComponent(REFCLSID clsid, REFIID iid, IUnknown* outer, IUnknown* framework, void** out);
// The log function of the audio and video libraries: level 2 through the module's logger,
// at most 1023 characters.
void WAVDevice_LogPrint(const char* file, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
