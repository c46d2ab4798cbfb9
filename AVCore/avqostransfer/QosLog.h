// The QoS transport's own logger pair ("AVQuality"). The QoS manager attaches it at start-up;
// until then, and after it detaches, nothing is written. Every QoS text goes out at level 2 and
// carries its severity as a prefix ("INF:", "WAR:", "ERR:").
#pragma once

#include "log/Log.h"

#include <cstdint>

namespace avqos_transfer {

inline constexpr const char* kQosLoggerName = "AVQuality";

void SetQosLogger(Kestrune::ILogMgr* manager, int64_t logger);
Kestrune::ILogMgr* GetQosLogMgr();
int64_t GetQosLogger();

} // namespace avqos_transfer

#define AVQOS_LOG(...)                                                                             \
    KES_LOG_TO(::avqos_transfer::GetQosLogMgr(), ::avqos_transfer::GetQosLogger(),                 \
               ::Kestrune::LOGLEVEL_TRACE, __VA_ARGS__)
