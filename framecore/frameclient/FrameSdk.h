// What component modules call to attach to the framework's logging.
#pragma once

#include "framework/IUnknown.h"
#include "framework/IWLog.h"

// Registers the module's leveled logger with the framework's log centre and makes it the
// program-wide pair (g_pLogMgr, g_hLogger); the last attach wins. E_FAIL for null arguments,
// E_INVALIDARG when no logger could be registered.
HRESULT FrameAttachLogger(IUnknown* framework, const char* moduleName, int writerTypes);
// Unregisters the logger and clears the program-wide pair. S_OK.
HRESULT FrameDetachLogger();
// A per-module file log from the framework's log allocator.
HRESULT FrameCreateWLog(IUnknown* framework, const wchar_t* name, int level, int mask, IWLog** out);
// FrameCreateWLog into the process-wide module log, once.
HRESULT FrameCreateModuleWLog(IUnknown* framework, const wchar_t* name, int level, int mask);
// The process-wide module log, or null.
IWLog* FrameGetModuleWLog();
HRESULT FrameReleaseModuleWLog();
