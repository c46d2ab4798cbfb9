// The host's RFB connection over the share's framing, all in memory and on the test's thread:
// a scripted session takes what the framing sends, a row-coloured screen of any size stands in
// for the display, and the test plays the desktop-share server: it hands the connection whole
// blocks and reads back the blocks the host sent.
#pragma once

#include "RecordingInjector.h"
#include "RowScreen.h"
#include "WVncMP/VncMPDoubles.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/vncmp/VNCHostSocket.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "vnchost/CVNCHostConnection.h"
#include "vnchost/HostH264FrameQueue.h"
#include "vnchost/HostSecurityFactory.h"
#include "vnchost/SCustomDesktop.h"
#include "vnchost/ShareGeometry.h"

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace vnchost
{

using Bytes = std::vector<uint8_t>;

inline void PutBe16(Bytes& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void PutBe32(Bytes& out, uint32_t v)
{
    PutBe16(out, static_cast<uint16_t>(v >> 16));
    PutBe16(out, static_cast<uint16_t>(v));
}

inline uint16_t Be16At(const Bytes& b, size_t at)
{
    return static_cast<uint16_t>((b.at(at) << 8) | b.at(at + 1));
}

inline uint32_t Be32At(const Bytes& b, size_t at)
{
    return (static_cast<uint32_t>(Be16At(b, at)) << 16) | Be16At(b, at + 2);
}

// Viewer messages of RFB.
inline Bytes SetEncodingsMsg(std::initializer_list<int32_t> encodings)
{
    Bytes out = {2, 0};
    PutBe16(out, static_cast<uint16_t>(encodings.size()));
    for (int32_t e : encodings)
        PutBe32(out, static_cast<uint32_t>(e));
    return out;
}

inline Bytes UpdateRequestMsg(bool incremental, uint16_t x, uint16_t y, uint16_t w, uint16_t h)
{
    Bytes out = {3, static_cast<uint8_t>(incremental ? 1 : 0)};
    for (uint16_t v : {x, y, w, h})
        PutBe16(out, v);
    return out;
}

inline Bytes KeyMsg(uint32_t key, bool down)
{
    Bytes out = {4, static_cast<uint8_t>(down ? 1 : 0), 0, 0};
    PutBe32(out, key);
    return out;
}

inline Bytes PointerMsg(uint8_t mask, uint16_t x, uint16_t y)
{
    Bytes out = {5, mask};
    PutBe16(out, x);
    PutBe16(out, y);
    return out;
}

// 16 bits per pixel, depth 16, little-endian, true colour 5-6-5.
inline Bytes SetPixelFormat565Msg()
{
    return {0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
}

// One rectangle of a host update: its header, and the data its length field covers.
struct HostRect
{
    int x, y, w, h;
    int32_t encoding;
    Bytes data;
};

// A host framebuffer update (type 0, count, rectangles each with a u32 data length but a new
// desktop size); false when the block is not one.
inline bool ParseHostUpdate(const Bytes& block, std::vector<HostRect>& rects)
{
    if (block.size() < 4 || block[0] != 0)
        return false;
    const uint16_t count = Be16At(block, 2);
    size_t at = 4;
    rects.clear();
    for (uint16_t i = 0; i < count; ++i) {
        if (at + 16 > block.size())
            return false;
        HostRect r{Be16At(block, at), Be16At(block, at + 2), Be16At(block, at + 4), Be16At(block, at + 6),
                   static_cast<int32_t>(Be32At(block, at + 8)), {}};
        // A new desktop size is the bare 12-byte header: it has no data to step over.
        if (r.encoding == rfb::pseudoEncodingDesktopSize) {
            at += 12;
            rects.push_back(std::move(r));
            continue;
        }
        const uint32_t length = Be32At(block, at + 12);
        at += 16;
        if (at + length > block.size())
            return false;
        r.data.assign(block.begin() + static_cast<ptrdiff_t>(at), block.begin() + static_cast<ptrdiff_t>(at + length));
        at += length;
        rects.push_back(std::move(r));
    }
    return at == block.size();
}

// The blocks in the framing's data pieces sent from `from` on (other messages are skipped).
inline std::vector<Bytes> BlocksOf(const std::vector<vncmptest::Message>& sent, size_t from = 0)
{
    std::vector<Bytes> blocks;
    Bytes current;
    for (size_t i = from; i < sent.size(); ++i) {
        const auto& m = sent[i];
        if (m.size() < vncmp::kDataHeadLength || vncmp::GetU16(m.data()) != vncmp::VNCMP_MSG_DATA)
            continue;
        current.insert(current.end(), m.begin() + vncmp::kDataHeadLength, m.end());
        if (m[5] + 1 == m[4]) {
            blocks.push_back(std::move(current));
            current.clear();
        }
    }
    return blocks;
}

class HostRfbLink
{
public:
    // The host's output buffer as the share makes it; it grows to whatever one update needs.
    static constexpr size_t kShareOutBuffer = 0x400000;

    // `pool`, when given, serves the framing's buffers in place of the link's own allocator: a
    // caller that makes many links keeps one pool, whose first blocks are a megabyte each. A
    // caller that makes many links of a small screen starts the output buffer smaller
    // (`outBuffer`), which saves clearing megabytes it never fills.
    HostRfbLink(int32_t screenWidth, int32_t screenHeight, const VncHostConfig& config = {},
                IMemoryAllocator* pool = nullptr, size_t outBuffer = kShareOutBuffer)
        : screen(RowScreen(screenWidth, screenHeight, &grabs)), desktop(screen, injector),
          server("Mac Server", &desktop, &security), socket(&processor, outBuffer, {})
    {
        processor.Init(&session, pool ? pool : &allocator, &reader, 1, 2048);
        const ShareRect rect = config.nShareMode == 3 || config.nShareMode == 4
                                   ? RoundShareRect({config.rcShare[0], config.rcShare[1], config.rcShare[2],
                                                     config.rcShare[3]})
                                   : ShareRectOfDisplay(screenWidth, screenHeight);
        desktop.SetShareRect(rect);
        connection = new CVNCHostConnection(&server, &socket, desktop, frames);
        connection->init();
        connection->ApplyConfig(config);
    }
    ~HostRfbLink()
    {
        if (connection)
            server.removeSocket(&socket);
    }
    HostRfbLink(const HostRfbLink&) = delete;
    HostRfbLink& operator=(const HostRfbLink&) = delete;

    // One block from the server side, held in its own allocation of exactly its size.
    void Send(const Bytes& block)
    {
        // A new allocation each time: a copy into the old one could leave spare capacity behind
        // the block, where a read past it would go unseen.
        m_inFlight = Bytes(block.begin(), block.end());
        socket.HostInStream().SetData(m_inFlight.data(), m_inFlight.size());
        server.processSocketEvent(&socket);
    }
    // The blocks the host sent since the last call.
    std::vector<Bytes> Take()
    {
        auto blocks = BlocksOf(session.sent, m_taken);
        m_taken = session.sent.size();
        return blocks;
    }
    // The server side of the handshake (3.8, None, shared); the ServerInit block.
    Bytes Handshake()
    {
        Take();
        Send({'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '0', '8', '\n'});
        Send({1});
        Send({1});
        auto blocks = Take();
        return blocks.empty() ? Bytes{} : blocks.back();
    }
    bool Closing() const { return connection->state() == rfb::SConnection::RFBSTATE_CLOSING; }

    vncmptest::ScriptedShareSession session;
    vncmptest::RefusingAllocator allocator;
    vncmptest::RecordingShareReader reader;
    vncmp::CVncMPMsgProcessor processor;
    std::atomic<int> grabs{0};
    HostScreenSource screen;
    RecordingInjector injector;
    SCustomDesktop desktop;
    HostSecurityFactory security;
    rfb::VNCServerST server;
    HostH264FrameQueue frames;
    CVNCHostSocket socket;
    CVNCHostConnection* connection = nullptr;

private:
    Bytes m_inFlight;
    size_t m_taken = 0;
};

} // namespace vnchost
