// The one place through which the proxy handshakes and the NTLM builders log: error lines of the
// network library's own logger pair. Lines never carry a password or anything derived from it.
#pragma once

#include "wnetwork/globalconfig.h"
#include "log/Log.h"

#define WNET_PROXY_LOGE(...)                                                                       \
    KES_LOG_TO(::WNET_NETWORK::CGlobalConfig::GetLogMgr(),                                         \
               ::WNET_NETWORK::CGlobalConfig::GetLogger(), ::Kestrune::LOGLEVEL_ERROR, __VA_ARGS__)

#define WNET_PROXY_LOGW(...)                                                                       \
    KES_LOG_TO(::WNET_NETWORK::CGlobalConfig::GetLogMgr(),                                         \
               ::WNET_NETWORK::CGlobalConfig::GetLogger(), ::Kestrune::LOGLEVEL_WARNING, __VA_ARGS__)
