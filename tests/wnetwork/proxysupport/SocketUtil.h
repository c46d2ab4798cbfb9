// Small socket helpers of the proxy tests (loopback only).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace proxytest {

// A listening TCP socket on 127.0.0.1 with an ephemeral port.
int ListenLoopback(uint16_t* port);
// A UDP socket bound to 127.0.0.1 with an ephemeral port.
int BindUdpLoopback(uint16_t* port);
// A port that was free a moment ago (bound to port 0, then released), for daemons that must be
// told their port.
uint16_t FreeTcpPort();
// True when something accepts TCP connections on 127.0.0.1:port.
bool IsListening(uint16_t port);
// A TCP connection to 127.0.0.1:port with TCP_NODELAY, as the session layer's; -1 on failure.
int ConnectLoopback(uint16_t port);

bool SendAll(int fd, const void* data, size_t length);
// Reads exactly length bytes within timeoutMs; false on close, error or time-out.
bool RecvExact(int fd, void* data, size_t length, int timeoutMs = 5000);
// Sends text through the tunnel and expects the same bytes back.
bool EchoRoundTrip(int fd, const std::string& text);

} // namespace proxytest
