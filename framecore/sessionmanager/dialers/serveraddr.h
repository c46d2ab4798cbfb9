// Server addresses of an address-link text: "TYPE:HOST:PORT" items separated by ";", such as
// "UDP:192.0.2.7:443;TCP:192.0.2.7:443;". TYPE is TCP, UDP, HTTP or KCP (any letter case), HOST a
// dotted IPv4 address or a host name, PORT a decimal number taken modulo 65536.
#pragma once

#include "sessionmanager/isessionmanager.h"

#include <cstdint>
#include <functional>
#include <vector>

// The working form of one address. The first three fields are those of ServerAddrItem, in the
// same order, so a ServerAddrItem is copied from the head field by field.
struct ServerAddrInner
{
    uint32_t dwIP; // network byte order
    uint16_t wPort;
    uint16_t wAddrType;
    uint32_t dwPingValue;    // ms; kNoPingValue until the server selector has one
    uint8_t bAbleConnected;  // cleared after a failed connection attempt
    uint8_t bPreferAddr;     // the IP is the selector's preferred one
    uint8_t bFromDomain;     // the address came from a host name
    uint32_t dwLastPingTime; // tick of the result behind dwPingValue

    static constexpr uint32_t kNoPingValue = 60000;

    bool SameAddr(const ServerAddrInner& other) const
    {
        return dwIP == other.dwIP && wPort == other.wPort && wAddrType == other.wAddrType;
    }
    bool SameAddr(const ServerAddrItem& other) const
    {
        return dwIP == other.dwIP && wPort == other.wPort && wAddrType == other.wAddrType;
    }
    ServerAddrItem ToItem() const { return ServerAddrItem{dwIP, wPort, wAddrType}; }
};

using ServerAddrList = std::vector<ServerAddrInner>;

// Resolves a host name to an IPv4 address in network byte order; INADDR_NONE when it cannot.
using HostResolver = std::function<uint32_t(const char* host)>;

// The word of an address type in a text: "TCP", "UDP", "HTTP", anything else "KCP".
const char* AddrTypeWord(uint16_t wAddrType);

// Parses the text into list (cleared first) keeping only the types in dwMask. Items without a
// known type, host or non-zero port are skipped, and so are host names that do not resolve.
// With a proxy configured only the first accepted item may be a host name: later names are
// skipped unresolved. A null text leaves the list as it was. True when the list is non-empty.
bool ParseAddrLinkText(const char* szAddrLink, ServerAddrList& list, uint32_t dwMask, bool bProxyConfigured,
                       const HostResolver& resolve);

// True when the link names at least one address the session layer would dial, and every such
// address has the host and port of an address of szAllowed. For links a peer chose, which may
// only lead to servers the client was given itself. Hosts are compared as text without regard
// to case and never looked up (a lookup alone would tell the peer's name server that we were
// asked); the type word is not compared, since a server takes every transport on its port.
bool AddrLinkWithin(const char* szLink, const char* szAllowed);
