// The RFB library's socket over a desktop share's session: its input stream reads received
// blocks in place, its output stream sends each flush as one block through the share's
// framing, and its addresses are those the session layer reports for the share's session.
// The session itself belongs to the share's owner, so shutting the socket down does nothing.
#pragma once

#include "WVncMP/rfb/Socket.h"
#include "WVncMP/vncmp/VNCHostInStream.h"
#include "WVncMP/vncmp/VNCHostOutStream.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vnchost {

// One end of a session as the session layer reports it: IPv4 in network byte order, ports in
// host byte order.
struct SessionEndpoints
{
    uint32_t localIp = 0;
    uint16_t localPort = 0;
    uint32_t peerIp = 0;
    uint16_t peerPort = 0;
};

// Dotted text of an address in network byte order; empty when getaddrinfo does not take it.
std::string AddressText(uint32_t ip);

class CVNCHostSocket : public network::Socket
{
public:
    // The processor is not owned and must outlive the socket.
    CVNCHostSocket(vncmp::CVncMPMsgProcessor* processor, size_t outBufferSize, const SessionEndpoints& endpoints);

    CVNCHostInStream& HostInStream() { return static_cast<CVNCHostInStream&>(inStream()); }
    CVNCHostOutStream& HostOutStream() { return static_cast<CVNCHostOutStream&>(outStream()); }

    std::string getPeerAddress() override { return AddressText(m_endpoints.peerIp); }
    int getPeerPort() override { return m_endpoints.peerPort; }
    std::string getLocalAddress() const { return AddressText(m_endpoints.localIp); }
    int getLocalPort() const { return m_endpoints.localPort; }
    // "<address>::<port>".
    std::string getLocalEndpoint() const { return getLocalAddress() + "::" + std::to_string(getLocalPort()); }
    bool sameMachine() const { return m_endpoints.localIp == m_endpoints.peerIp; }

private:
    SessionEndpoints m_endpoints;
};

} // namespace vnchost
