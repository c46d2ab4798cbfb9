/*
 * Builds the RFB socket from an in-memory input stream and an output stream bound to the
 * processor, and turns IPv4 addresses into dotted text.
 */
#include "WVncMP/vncmp/VNCHostSocket.h"

#include <arpa/inet.h>
#include <memory>
#include <netdb.h>

namespace vnchost {

std::string AddressText(uint32_t ip)
{
    in_addr addr{};
    addr.s_addr = ip;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof(text)))
        return {};
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    // AI_NUMERICHOST keeps this from any name lookup; only success counts, and the list it returns
    // is freed unread.
    if (getaddrinfo(text, nullptr, &hints, &found) != 0)
        return {};
    freeaddrinfo(found);
    return text;
}

CVNCHostSocket::CVNCHostSocket(vncmp::CVncMPMsgProcessor* processor, size_t outBufferSize,
                               const SessionEndpoints& endpoints)
    : network::Socket(std::make_unique<CVNCHostInStream>(),
                      std::make_unique<CVNCHostOutStream>(processor, outBufferSize)),
      m_endpoints(endpoints)
{
}

} // namespace vnchost
