// The transports and framings a media test runs over the test media server, as gtest
// parameters: the session type to ask for and the server's link to dial for each.
#pragma once

#include "testbed/media/MediaTestServer.h"
#include "wmultiavmp/session/BaseSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace avmptest {

enum class Transport
{
    Tcp,
    Udp,
    Kcp
};

struct Mode
{
    Transport transport;
    bool tlv;
};

inline std::string Name(const ::testing::TestParamInfo<Mode>& info)
{
    const char* transport[] = {"Tcp", "Udp", "Kcp"};
    return std::string(transport[static_cast<int>(info.param.transport)]) + (info.param.tlv ? "Tlv" : "Classic");
}

inline uint32_t SessionTypeOf(Transport transport)
{
    switch (transport)
    {
    case Transport::Tcp:
        return wmultiavmp::MEDIA_SESSION_TYPE_TCP;
    case Transport::Udp:
        return wmultiavmp::MEDIA_SESSION_TYPE_UDP;
    default:
        return wmultiavmp::MEDIA_SESSION_TYPE_KCP;
    }
}

inline std::string LinkOf(const testbed::media::MediaTestServer& server, Transport transport)
{
    switch (transport)
    {
    case Transport::Tcp:
        return server.TcpLink();
    case Transport::Udp:
        return server.UdpLink();
    default:
        return server.KcpLink();
    }
}

} // namespace avmptest
