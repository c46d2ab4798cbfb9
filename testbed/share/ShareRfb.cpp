/*
 * Speaks both ends of the RFB handshake and picks facts out of the host's messages. Each handshake
 * is a state machine fed with bytes as they arrive: it gathers them in m_in, consumes a phase's
 * bytes once they are complete, and appends its answers to the caller's reply. The ServerInit
 * taken from the host is what the viewer side later sends, if need be with a newer desktop size
 * patched in. The block scan keeps no state between calls, so a message cut across two blocks is
 * not joined.
 */
#include "testbed/share/ShareRfb.h"

#include <cstring>

namespace testbed::share {

namespace {

uint16_t Be16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t Be32(const uint8_t* p)
{
    return (static_cast<uint32_t>(Be16(p)) << 16) | Be16(p + 2);
}

// Compared with the encoding field read as signed: the bytes FF FF FF 21 give -223.
constexpr int32_t kDesktopSize = -223;
constexpr int32_t kLastRect = -224;
constexpr int32_t kVideo = 8;
constexpr uint8_t kSecurityNone = 1;
// ServerInit: u16 width, u16 height, 16-byte pixel format, u32 name length, name.
constexpr size_t kServerInitFixed = 24;
// Bounds what a host can make the handshake gather for its ServerInit: at most 24 + 4096 bytes are
// waited for.
constexpr uint32_t kMaxName = 4096;

// Copies out what follows the first `from` bytes and empties `in`; callers assign the result back
// to the same buffer. `from` must not exceed the size, which each caller checks first.
Bytes Rest(Bytes& in, size_t from)
{
    Bytes rest(in.begin() + static_cast<std::ptrdiff_t>(from), in.end());
    in.clear();
    return rest;
}

} // namespace

// Failure is final: from here on Feed returns Failed at once and takes no more bytes, so the first
// reason stands.
HandshakeStep HostHandshake::Fail(const std::string& why)
{
    m_phase = Phase::Failed;
    m_failure = why;
    return HandshakeStep::Failed;
}

// One call may pass through several phases when their bytes arrive together, and a phase that
// lacks bytes leaves them in m_in for the next call. `reply` can hold earlier answers even when
// the result is Failed.
HandshakeStep HostHandshake::Feed(const uint8_t* data, size_t length, Bytes& reply)
{
    if (m_phase == Phase::Failed)
        return HandshakeStep::Failed;
    if (m_phase == Phase::Done)
        return HandshakeStep::Done;
    m_in.insert(m_in.end(), data, data + length);
    for (;;) {
        switch (m_phase) {
        case Phase::Version:
            if (m_in.size() < kRfbVersionSize)
                return HandshakeStep::Waiting;
            // Only the first eight bytes count, so a host announcing 003.007 passes as well; the
            // answer is 003.008 regardless.
            if (std::memcmp(m_in.data(), "RFB 003.", 8) != 0)
                return Fail("not an RFB version");
            reply.insert(reply.end(), kRfbVersion, kRfbVersion + kRfbVersionSize);
            m_in = Rest(m_in, kRfbVersionSize);
            m_phase = Phase::SecurityTypes;
            break;
        case Phase::SecurityTypes: {
            // A count byte, then that many types: 02 01 10 needs three bytes. A count of zero is
            // complete with its one byte and is refused below.
            if (m_in.empty() || m_in.size() < size_t{1} + m_in[0])
                return HandshakeStep::Waiting;
            const size_t count = m_in[0];
            if (count == 0)
                return Fail("host refused the connection");
            bool none = false;
            for (size_t i = 0; i < count; ++i)
                none = none || m_in[1 + i] == kSecurityNone;
            if (!none)
                return Fail("host offers no security None");
            reply.push_back(kSecurityNone);
            m_in = Rest(m_in, 1 + count);
            m_phase = Phase::SecurityResult;
            break;
        }
        case Phase::SecurityResult:
            if (m_in.size() < 4)
                return HandshakeStep::Waiting;
            if (Be32(m_in.data()) != 0)
                return Fail("host's security result is a failure");
            reply.push_back(1); // ClientInit: shared
            m_in = Rest(m_in, 4);
            m_phase = Phase::ServerInit;
            break;
        case Phase::ServerInit: {
            if (m_in.size() < kServerInitFixed)
                return HandshakeStep::Waiting;
            // The length follows width, height and pixel format: 2 + 2 + 16 = 20. It is checked
            // before waiting for the name, so an overlong one fails at once instead of being
            // gathered.
            const uint32_t nameLength = Be32(m_in.data() + 20);
            if (nameLength > kMaxName)
                return Fail("host's desktop name is too long");
            if (m_in.size() < kServerInitFixed + nameLength)
                return HandshakeStep::Waiting;
            // Kept byte for byte so that it can be sent on to viewers as it stands; a five-byte
            // name makes 29 bytes.
            m_serverInit.assign(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(kServerInitFixed + nameLength));
            m_in = Rest(m_in, kServerInitFixed + nameLength);
            m_phase = Phase::Done;
            return HandshakeStep::Done;
        }
        case Phase::Done: return HandshakeStep::Done;
        case Phase::Failed: return HandshakeStep::Failed;
        }
    }
}

// Meant for after Done, when m_in holds only what followed the handshake; earlier it would remove
// bytes the current phase still waits for. Feed stores nothing once Done, so later bytes must go
// elsewhere.
Bytes HostHandshake::TakeLeftover()
{
    Bytes out;
    out.swap(m_in);
    return out;
}

Bytes ViewerHandshake::Greeting()
{
    return Bytes(kRfbVersion, kRfbVersion + kRfbVersionSize);
}

// `serverInit` is read only in the call that completes the handshake, so it must be whole by the
// time the viewer's ClientInit can arrive.
HandshakeStep ViewerHandshake::Feed(const uint8_t* data, size_t length, const Bytes& serverInit, Bytes& reply)
{
    if (m_phase == Phase::Failed)
        return HandshakeStep::Failed;
    if (m_phase == Phase::Done)
        return HandshakeStep::Done;
    m_in.insert(m_in.end(), data, data + length);
    for (;;) {
        switch (m_phase) {
        case Phase::Version:
            if (m_in.size() < kRfbVersionSize)
                return HandshakeStep::Waiting;
            if (std::memcmp(m_in.data(), "RFB 003.008\n", kRfbVersionSize) != 0) {
                m_phase = Phase::Failed;
                return HandshakeStep::Failed;
            }
            // One security type: None.
            reply.push_back(1);
            reply.push_back(kSecurityNone);
            m_in = Rest(m_in, kRfbVersionSize);
            m_phase = Phase::SecurityChoice;
            break;
        case Phase::SecurityChoice:
            if (m_in.empty())
                return HandshakeStep::Waiting;
            if (m_in[0] != kSecurityNone) {
                m_phase = Phase::Failed;
                return HandshakeStep::Failed;
            }
            reply.insert(reply.end(), {0, 0, 0, 0}); // security result: OK
            m_in = Rest(m_in, 1);
            m_phase = Phase::ClientInit;
            break;
        case Phase::ClientInit:
            if (m_in.empty())
                return HandshakeStep::Waiting;
            // The ClientInit byte is dropped unread, so the viewer's wish for a shared or
            // exclusive session changes nothing.
            reply.insert(reply.end(), serverInit.begin(), serverInit.end());
            m_in = Rest(m_in, 1);
            m_phase = Phase::Done;
            return HandshakeStep::Done;
        case Phase::Done: return HandshakeStep::Done;
        case Phase::Failed: return HandshakeStep::Failed;
        }
    }
}

Bytes ViewerHandshake::TakeLeftover()
{
    Bytes out;
    out.swap(m_in);
    return out;
}

// `at` never passes `length`, since each step is checked by `need` first; that keeps the unsigned
// subtraction there from wrapping. Facts found before a malformed spot are still returned, and a
// later size or pixel format replaces an earlier one.
HostBlockFacts ScanHostBlock(const uint8_t* data, size_t length)
{
    HostBlockFacts facts;
    size_t at = 0;
    auto need = [&](size_t n) { return length - at >= n; };
    while (at < length) {
        const uint8_t type = data[at];
        if (type == 0) {
            if (!need(4))
                break;
            const uint16_t count = Be16(data + at + 2);
            at += 4;
            // A count of 0xFFFF leaves the number open: the rectangles then run until a LastRect,
            // and a block that ends without one is malformed.
            for (uint32_t i = 0; count == 0xFFFF || i < count; ++i) {
                if (!need(12)) {
                    facts.malformed = true;
                    return facts;
                }
                const int32_t encoding = static_cast<int32_t>(Be32(data + at + 8));
                const uint16_t width = Be16(data + at + 4);
                const uint16_t height = Be16(data + at + 6);
                at += 12;
                if (encoding == kLastRect)
                    break;
                if (encoding == kDesktopSize) {
                    facts.desktopSize = std::make_pair(width, height);
                    continue;
                }
                if (!need(4)) {
                    facts.malformed = true;
                    return facts;
                }
                const uint32_t dataLength = Be32(data + at);
                at += 4;
                if (!need(dataLength)) {
                    facts.malformed = true;
                    return facts;
                }
                // A Video rectangle's data: the encoding's own u32 length, the header byte and
                // the frame.
                if (encoding == kVideo && dataLength >= 5 && Be32(data + at) == dataLength - 4)
                    facts.videoPayloads.emplace_back(data + at + 4, data + at + dataLength);
                // The outer length moves the walk on whatever the Video check found, so a
                // rectangle whose inner length disagrees is passed over, not malformed. With a
                // 10-byte frame the outer length is 15, the inner 11, and 11 bytes are kept.
                at += dataLength;
            }
        } else if (type == 1) {
            if (!need(6))
                break;
            const size_t colours = Be16(data + at + 4);
            if (!need(6 + colours * 6))
                break;
            // Six bytes a colour after a six-byte head: 256 colours take 1542 bytes.
            at += 6 + colours * 6;
        } else if (type == 2) {
            at += 1;
        } else if (type == 3) {
            // The first test must come first, as the second reads the length from those eight
            // bytes.
            if (!need(8) || !need(8 + size_t{Be32(data + at + 4)}))
                break;
            at += 8 + Be32(data + at + 4);
        } else if (type == 10) {
            if (!need(20))
                break;
            facts.pixelFormat = Bytes(data + at, data + at + 20);
            at += 20;
        } else {
            break;
        }
    }
    // Catches the breaks above, for a message cut short or of unknown type, since they leave `at`
    // before the end. An empty block is not malformed.
    facts.malformed = facts.malformed || at != length;
    return facts;
}

// Overwrites the first four bytes, high byte first: a width of 1920 becomes 07 80. Anything
// shorter than four bytes comes back unchanged.
Bytes WithDesktopSize(Bytes serverInit, uint16_t width, uint16_t height)
{
    if (serverInit.size() >= 4) {
        serverInit[0] = static_cast<uint8_t>(width >> 8);
        serverInit[1] = static_cast<uint8_t>(width);
        serverInit[2] = static_cast<uint8_t>(height >> 8);
        serverInit[3] = static_cast<uint8_t>(height);
    }
    return serverInit;
}

} // namespace testbed::share
