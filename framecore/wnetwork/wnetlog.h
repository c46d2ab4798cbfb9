// The one call site through which the transport writes its log lines. Every line is a TRACE
// line of the library's own manager/logger pair (WNET_SetLogMgr); until that pair is set,
// nothing is written and the arguments are not even formatted.
#pragma once

#include "log/ILogMgr.h"

#include <cstdint>

namespace WNET_NETWORK {

bool NetLogEnabled();
void NetLogWrite(const char* sourceFile, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

} // namespace WNET_NETWORK

#define WNET_LOG(...)                                                                             \
    do                                                                                            \
    {                                                                                             \
        if (::WNET_NETWORK::NetLogEnabled())                                                      \
            ::WNET_NETWORK::NetLogWrite(__FILE__, __LINE__, __VA_ARGS__);                         \
    } while (0)
