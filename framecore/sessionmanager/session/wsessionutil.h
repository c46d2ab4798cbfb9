// Small helpers shared by the session object's source files.
#pragma once

#include <arpa/inet.h>

#include <cstdint>

namespace sessionlayer {

// An IPv4 address held in network byte order as dotted text.
struct DottedIP
{
    explicit DottedIP(uint32_t dwIP)
    {
        in_addr a{};
        a.s_addr = dwIP;
        if (!inet_ntop(AF_INET, &a, text, sizeof(text)))
            text[0] = '\0';
    }
    char text[INET_ADDRSTRLEN];
};

// Whether x lies in the circular range [a, b) of 16-bit numbers; empty when a == b.
inline bool InCircularRange(uint16_t x, uint16_t a, uint16_t b)
{
    if (a <= b)
        return a <= x && x < b;
    return x >= a || x < b;
}

} // namespace sessionlayer
