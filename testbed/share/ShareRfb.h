// The little of RFB the relay speaks itself, written apart from the client's RFB library: the
// client side of the handshake toward the host (3.8, security None, a shared ClientInit), the
// server side toward each viewer from what the host said, and a look into the host's blocks
// for what a late viewer needs (the desktop size, the last pixel format). Host rectangles carry
// their length, so a block is walked without decoding a pixel. All integers big-endian.
#pragma once

#include "testbed/share/ShareWire.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace testbed::share {

enum class HandshakeStep
{
    Waiting, // more bytes are needed
    Done,
    Failed,
};

inline constexpr char kRfbVersion[] = "RFB 003.008\n";
inline constexpr size_t kRfbVersionSize = 12;

// The relay as the host's viewer.
class HostHandshake
{
public:
    // Takes the host's next bytes; appends what must go back to the host to `reply`.
    HandshakeStep Feed(const uint8_t* data, size_t length, Bytes& reply);
    // The host's ServerInit (width, height, pixel format, name), once Done.
    const Bytes& ServerInit() const { return m_serverInit; }
    // Bytes of the host that came after its ServerInit.
    Bytes TakeLeftover();
    const std::string& Failure() const { return m_failure; }

private:
    enum class Phase
    {
        Version,
        SecurityTypes,
        SecurityResult,
        ServerInit,
        Done,
        Failed,
    };
    HandshakeStep Fail(const std::string& why);

    Phase m_phase = Phase::Version;
    Bytes m_in;
    Bytes m_serverInit;
    std::string m_failure;
};

// The relay as a viewer's server; the ServerInit comes from the host.
class ViewerHandshake
{
public:
    // What opens the handshake.
    static Bytes Greeting();
    // Takes the viewer's next bytes; appends the relay's answers (the last is the ServerInit)
    // to `reply`.
    HandshakeStep Feed(const uint8_t* data, size_t length, const Bytes& serverInit, Bytes& reply);
    Bytes TakeLeftover();

private:
    enum class Phase
    {
        Version,
        SecurityChoice,
        ClientInit,
        Done,
        Failed,
    };
    Phase m_phase = Phase::Version;
    Bytes m_in;
};

struct HostBlockFacts
{
    std::optional<std::pair<uint16_t, uint16_t>> desktopSize;
    std::optional<Bytes> pixelFormat; // the whole 20-byte message
    // The payloads of its Video rectangles (encoding 8): the header byte, then the frame.
    std::vector<Bytes> videoPayloads;
    bool malformed = false;
};

// What a block of the host announces; a block that does not hold whole messages is malformed.
HostBlockFacts ScanHostBlock(const uint8_t* data, size_t length);
// The ServerInit with another desktop size.
Bytes WithDesktopSize(Bytes serverInit, uint16_t width, uint16_t height);

} // namespace testbed::share
