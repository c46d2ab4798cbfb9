// What the relay benchmark's processes agree on: the share, its code and users, the sink's
// application, the sessions' types, and the handshakes a host and a viewer make with the relay.
#pragma once

#include "ShareEnd.h"

#include <cstdint>

namespace sharebench {

constexpr GUID kShare = {0xBE7C0001, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
constexpr uint32_t kCode = 77;
constexpr uint32_t kHost = 1;
constexpr uint16_t kSinkApp = 40;
constexpr uint32_t kHostCapacity = 2048;
constexpr uint32_t kViewerCapacity = 4194304;

// Session type 0 over TCP; over reliable UDP type 2, as the share's ends use it.
inline int32_t SessionType(bool kcp)
{
    return kcp ? 2 : 0;
}

// The host's login and its side of the RFB handshake (version 3.8, no security, a 32 x 24
// desktop); the relay answers nothing more once it has the ServerInit.
inline bool HostHandshake(sharetest::ShareEnd& host)
{
    using sharetest::Bytes;
    host.processor.SendHostLogin(kShare, kHost, kCode);
    if (!host.Pump([&] { return !host.hostLogins.empty(); }))
        return false;
    for (const Bytes& step : {Bytes{'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}, Bytes{1, 1},
                              Bytes{0, 0, 0, 0},
                              Bytes{5, 0, 3, 0, 32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0, 0, 0, 0, 0}})
        if (!host.WriteAll(step))
            return false;
    return true;
}

// A viewer's login and its side of the handshake, served by the relay from the host's.
inline bool ViewerHandshake(sharetest::ShareEnd& viewer, uint32_t user)
{
    using sharetest::Bytes;
    viewer.processor.SendViewLogin(kShare, user, kHost, kCode);
    return viewer.Pump([&] { return viewer.blocks.size() == 1; }) &&
           viewer.WriteAll({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'}) &&
           viewer.Pump([&] { return viewer.blocks.size() == 2; }) && viewer.WriteAll({1}) &&
           viewer.Pump([&] { return viewer.blocks.size() == 3; }) && viewer.WriteAll({1}) &&
           viewer.Pump([&] { return viewer.blocks.size() == 4; });
}

} // namespace sharebench
