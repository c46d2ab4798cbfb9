// An IPv4 address (network byte order) as dotted text on the stack, for the transport's log
// lines.
#pragma once

#include "wbase/WSysUtil.h"

#include <cstdint>

namespace WNET_NETWORK {

struct IPText
{
    explicit IPText(uint32_t ip) { WBASELIB::IPToString(ip, text); }
    char text[16] = {};
};

} // namespace WNET_NETWORK
