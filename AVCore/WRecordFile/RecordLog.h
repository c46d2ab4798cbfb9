// The record module's own logger pair ("TQRecord"). The module entry registers it when it first
// creates a component and drops it when the module may unload; until then, and after, the
// recorder writes nothing. Its own pair, not the program-wide one: the program-wide pair is
// the one other modules' lines (the video statistics among them) go through, and a recording
// must not pull those into the recorder's file, during or after it.
#pragma once

#include "framework/IUnknown.h"
#include "log/Log.h"

#include <cstdint>

namespace wrecordfile {

// Registers "TQRecord" with the framework's log centre unless it is registered already.
// Answers whether the pair is set.
bool AttachRecordLogger(IUnknown* framework);
// Unregisters it and clears the pair; nothing when none is registered.
void DetachRecordLogger();

Kestrune::ILogMgr* GetRecordLogMgr();
int64_t GetRecordLogger();

} // namespace wrecordfile

#define RECORD_LOG(...)                                                                            \
    KES_LOG_TO(::wrecordfile::GetRecordLogMgr(), ::wrecordfile::GetRecordLogger(),                 \
               ::Kestrune::LOGLEVEL_TRACE, __VA_ARGS__)
