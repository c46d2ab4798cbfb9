// Breaks one loopback TCP connection of this process the way a failing network path does,
// without the owner of the socket knowing beforehand: the socket is shut down in both
// directions and stays open for its owner to notice and close.
#pragma once

#include <cstdint>

namespace testbed::common {

// The connection whose local end is `localPort` on 127.0.0.1 and whose peer is `peerPort`;
// false when this process holds no such socket.
bool CutLoopbackConnection(uint16_t localPort, uint16_t peerPort);

} // namespace testbed::common
