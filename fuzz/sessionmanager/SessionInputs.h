// What the session fuzz targets and their seed generator agree on: the ids and addresses of
// the session under test, and the steps of an input.
#pragma once

#include <cstdint>

namespace sessionfuzz {

inline constexpr uint16_t kLocalID = 0x22;
inline constexpr uint16_t kPeerID = 0x11;
inline constexpr uint32_t kLocalIP = 0x0100007F;
inline constexpr uint16_t kLocalPort = 41000;
inline constexpr uint32_t kPeerIP = 0x0200000A; // 10.0.0.2 as the network reports it
inline constexpr uint16_t kPeerPort = 40000;
// The application's messages sent before the input's steps, by bits 6-7 of byte 0.
inline constexpr uint32_t kPreSent[] = {0, 3, 10, 40};
inline constexpr uint32_t kPreSentSize = 24;

// The first byte of a step of the receive target.
enum Step : uint8_t
{
    kFromPeer = 0,      // a read of the session's connection, or a datagram from the peer
    kFromElsewhere = 1, // a read of another connection, or a datagram from another address
    kAppSends = 2,      // the application sends the step's bytes
    kAppReads = 3,      // the application takes its queued events
};

// Byte 0 of the receive target.
inline constexpr uint8_t ReceiveSetUp(bool tcp, uint8_t sessionType, uint8_t securityType, bool connecting,
                                      uint8_t preSent)
{
    return static_cast<uint8_t>((tcp ? 1 : 0) | sessionType << 1 | securityType << 3 | (connecting ? 0x20 : 0) |
                                preSent << 6);
}

} // namespace sessionfuzz
