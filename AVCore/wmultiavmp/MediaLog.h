// The media sessions' logger pair ("TQAVNet"). The media processor attaches it at start-up;
// until then nothing is written. Every text goes out at level 2 and carries its severity as a
// prefix ("INF:", "WAR:", "ERR:").
#pragma once

#include "log/Log.h"

#include <cstdint>

namespace wmultiavmp {

inline constexpr const char* kMediaLoggerName = "TQAVNet";

void SetMediaLogger(Kestrune::ILogMgr* manager, int64_t logger);
Kestrune::ILogMgr* GetMediaLogMgr();
int64_t GetMediaLogger();

} // namespace wmultiavmp

#define AVMP_LOG(...)                                                                              \
    KES_LOG_TO(::wmultiavmp::GetMediaLogMgr(), ::wmultiavmp::GetMediaLogger(),                     \
               ::Kestrune::LOGLEVEL_TRACE, __VA_ARGS__)
