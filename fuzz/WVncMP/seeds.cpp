// Seeds of the remote-framebuffer targets, made by the library's own two ends: a server with a
// fake desktop and the tests' viewer talk through memory, and every byte each side sends is
// kept (the viewer's as seeds of the host side, the server's as seeds of the viewer); the
// server's encoders write rectangles of the tests' pictures for the decoders; and the stream
// primitives come from the library's writers.
#include "CodecLoop.h"
#include "EncodingImages.h"
#include "FuzzFrames.h"
#include "RfbPeers.h"
#include "SeedCorpus.h"
#include "fakes/NullSessionManager.h"

#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/server/VNCServerST.h"
#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "framework/MemoryAllocator.h"

#include <zlib.h>

#include <string>
#include <vector>

using fuzzseed::Bytes;
using fuzzseed::SeedCorpus;

namespace {

constexpr int kAllEncodings[] = {rfb::encodingTight, rfb::encodingZRLE, rfb::encodingHextile, rfb::encodingRRE,
                                 rfb::encodingRaw};

Bytes Prefixed(uint8_t first, const Bytes& rest)
{
    Bytes input = {first};
    input.insert(input.end(), rest.begin(), rest.end());
    return input;
}

// One session between a server and a viewer through memory; what each side sent, in order.
struct Conversation
{
    Bytes fromViewer;
    Bytes fromServer;
};

Conversation Converse(int encoding, const rfb::PixelFormat* viewerFormat)
{
    Conversation talk;
    FakeClock clock;
    FakeDesktop desktop(48, 40);
    MemSocket sock("127.0.0.1", 40000);
    TestViewer viewer;
    viewer.encodings = {encoding, rfb::encodingCopyRect, rfb::pseudoEncodingCursor, rfb::pseudoEncodingDesktopSize,
                        rfb::pseudoEncodingLastRect};
    if (viewerFormat)
        viewer.wantPF = std::make_unique<rfb::PixelFormat>(*viewerFormat);
    rfb::VNCServerST server("seeds", &desktop);
    server.setClock(&clock);
    viewer.initialiseProtocol();
    server.addSocket(&sock);
    // Moves bytes both ways until neither side has more to say, keeping them.
    const auto exchange = [&] {
        for (int round = 0; round < 50; ++round)
        {
            const Bytes toViewer = sock.out().take();
            if (!toViewer.empty())
            {
                talk.fromServer.insert(talk.fromServer.end(), toViewer.begin(), toViewer.end());
                viewer.in.feed(toViewer);
                viewer.pump();
            }
            const Bytes toServer = viewer.out.take();
            if (!toServer.empty())
            {
                talk.fromViewer.insert(talk.fromViewer.end(), toServer.begin(), toServer.end());
                sock.in().feed(toServer);
                server.processSocketEvent(&sock);
            }
            if (toViewer.empty() && toServer.empty())
                return;
        }
    };
    exchange();
    viewer.writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, 48, 40), false);
    exchange();
    // The viewer's input and the server's changes, bell, clipboard and cursor.
    ByteWriter input;
    input.u8(4).u8(1).pad(2).u32(0x61).u8(5).u8(1).u16(10).u16(20).u8(6).pad(3).u32(5).str("hello");
    talk.fromViewer.insert(talk.fromViewer.end(), input.b.begin(), input.b.end());
    sock.in().feed(input.b);
    server.processSocketEvent(&sock);
    desktop.paint();
    server.addChanged(rfb::Region(rfb::Rect(5, 5, 30, 20)));
    server.bell();
    server.serverCutText("clip", 4);
    const uint32_t cursor[4] = {0xFFFFFF, 0, 0, 0xFFFFFF};
    const uint8_t mask[2] = {0xC0, 0xC0};
    server.setCursor(2, 2, rfb::Point(0, 0), cursor, mask);
    viewer.writer()->writeFramebufferUpdateRequest(rfb::Rect(0, 0, 48, 40), true);
    exchange();
    server.removeSocket(&sock);
    return talk;
}

void AddConversations(SeedCorpus& corpus)
{
    rfb::Server::securityTypes.setParam("None");
    for (int encoding : kAllEncodings)
    {
        for (const rfb::PixelFormat* format : {static_cast<const rfb::PixelFormat*>(nullptr), &encimg::kFormats[5].pf,
                                               &encimg::kFormats[7].pf})
        {
            const Conversation talk = Converse(encoding, format);
            // Byte 0 of the host side: None offered, the viewer's bytes in pieces of 249.
            corpus.Add("fuzz_rfb_server", Prefixed(31 << 3, talk.fromViewer));
            corpus.Add("fuzz_rfb_viewer", Prefixed(0, talk.fromServer));
            // After the version (12 bytes) and the security type: ClientInit and messages.
            if (talk.fromViewer.size() > 13)
                corpus.Add("fuzz_rfb_server_messages", Bytes(talk.fromViewer.begin() + 13, talk.fromViewer.end()));
        }
    }
    // VNC authentication, and the 3.3 protocol, as a viewer answers them.
    ByteWriter vncAuth;
    vncAuth.str("RFB 003.008\n").u8(2).pad(16).u8(1);
    corpus.Add("fuzz_rfb_server", Prefixed(1 | 31 << 3, vncAuth.b));
    ByteWriter old;
    old.str("RFB 003.003\n").u8(1);
    corpus.Add("fuzz_rfb_server", Prefixed(4 | 31 << 3, old.b));
    // Servers that refuse: a 3.3 failure with its reason, a 3.8 empty type list.
    ByteWriter refusal;
    refusal.str("RFB 003.003\n").u32(0).u32(6).str("denied");
    corpus.Add("fuzz_rfb_viewer", Prefixed(1, refusal.b));
    ByteWriter none;
    none.str("RFB 003.008\n").u8(0).u32(4).str("busy");
    corpus.Add("fuzz_rfb_viewer", Prefixed(0, none.b));
}

void AddRectangles(SeedCorpus& corpus)
{
    const int kDecoded[] = {rfb::encodingRRE, rfb::encodingHextile, rfb::encodingZRLE, rfb::encodingTight};
    const encimg::Picture kPictures[] = {encimg::Picture::kText, encimg::Picture::kPhoto,
                                         encimg::Picture::kFewColours, encimg::Picture::kSolid};
    for (int e = 0; e < 4; ++e)
    {
        for (int f : {0, 5, 7})
        {
            const rfb::PixelFormat& pf = encimg::kFormats[f].pf;
            rfb::ManagedPixelBuffer source(pf, 96, 80);
            encimg::draw(source, kPictures[(e + f) % 4], 3);
            CodecLoop server(pf, 96, 80);
            const rfb::Rect r(4, 6, 4 + 40, 6 + 30);
            bool whole = false;
            const std::vector<uint8_t> update = server.encode(&source, r, kDecoded[e], &whole);
            if (!whole)
                continue;
            // Byte 0: the encoding and the format; then x, y, width - 1, height - 1.
            Bytes input = {static_cast<uint8_t>(e | f << 2), 4, 6, 39, 29};
            const std::vector<uint8_t> data = rectData(update);
            input.insert(input.end(), data.begin(), data.end());
            corpus.Add("fuzz_rect_decoders", input);
        }
    }
}

void AddStreams(SeedCorpus& corpus)
{
    // The stream primitives: op 0 a pixel format, 1 a string, 2 a u32, 3 a u16.
    rdr::MemOutStream out;
    for (const auto& format : encimg::kFormats)
    {
        out.writeU8(0);
        format.pf.write(out);
    }
    out.writeU8(1);
    const std::string name = "desktop name";
    out.writeU32(static_cast<uint32_t>(name.size()));
    out.writeBytes(name.data(), name.size());
    out.writeU8(2);
    out.writeU32(0xDEADBEEF);
    out.writeU8(3);
    out.writeU16(0x1234);
    corpus.Add("fuzz_rfb_stream_readers", Bytes(out.data(), out.data() + out.length()));
    // A compressed block: its length (two bytes) and zlib data.
    for (const std::string& text : {std::string(300, 'a'), std::string("short"), std::string(5000, '\x7f')})
    {
        uLongf length = compressBound(text.size());
        Bytes block(length);
        compress(block.data(), &length, reinterpret_cast<const Bytes::value_type*>(text.data()), text.size());
        block.resize(length);
        Bytes input = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
        input.insert(input.end(), block.begin(), block.end());
        corpus.Add("fuzz_rfb_zlib_stream", input);
    }
}

// Session messages as the desktop-share framing sends them.
class RecordingSession final : public NullSessionManager
{
public:
    HRESULT SendData(uint16_t, const uint8_t* data, int32_t length) override
    {
        sent.emplace_back(data, data + length);
        return S_OK;
    }
    std::vector<Bytes> sent;
};

class NoReader final : public vncmp::IVncMPMsgReader
{
};

// The share's two sides: the viewer's messages as blocks for the host's connection (byte 0: the
// H.264, rectangle and whole-screen share modes, input accepted), and the server's messages
// carried by the framing's session messages (a cut text long enough for several pieces) for
// the framing and the viewer's reader (byte 0: both capacities).
void AddShareBlocks(SeedCorpus& corpus)
{
    const Bytes pixelFormat565 = {0, 0, 0, 0, 16, 16, 0, 1, 0, 31, 0, 63, 0, 31, 11, 5, 0, 0, 0, 0};
    ByteWriter encodings;
    encodings.u8(2).pad(1).u16(6);
    for (int encoding : {rfb::encodingVideo, rfb::encodingTight, rfb::encodingZRLE, rfb::encodingHextile,
                         rfb::encodingRaw, rfb::pseudoEncodingDesktopSize})
        encodings.s32(encoding);
    ByteWriter update;
    update.u8(3).u8(0).u16(0).u16(0).u16(64).u16(48);
    ByteWriter input;
    input.u8(4).u8(1).pad(2).u32(0x61).u8(5).u8(1).u16(10).u16(20);
    ByteWriter cutText;
    cutText.u8(6).pad(3).u32(5).str("hello");
    ByteWriter incremental;
    incremental.u8(3).u8(1).u16(0).u16(0).u16(64).u16(48);
    for (uint8_t mode : {4, 5, 6})
    {
        Bytes blocks = {mode};
        for (const Bytes& block : {encodings.b, update.b, pixelFormat565, input.b, cutText.b, incremental.b})
            AppendFrame<2>(blocks, block);
        corpus.Add("fuzz_vnchost_connection", blocks);
    }

    CMemoryAllocator allocator(nullptr);
    allocator.Init(128, 1 << 20, 2);
    RecordingSession session;
    NoReader reader;
    vncmp::CVncMPMsgProcessor framing;
    framing.Init(&session, &allocator, &reader, 1, 2048);
    ByteWriter messages;
    messages.u8(2).u8(3).pad(3).u32(4).str("clip").u8(1).pad(1).u16(0).u16(1).u16(0xFFFF).u16(0).u16(0);
    ByteWriter longText;
    longText.u8(3).pad(3).u32(6000).str(std::string(6000, 'x'));
    framing.Write(messages.b.data(), static_cast<uint32_t>(messages.b.size()));
    framing.Write(longText.b.data(), static_cast<uint32_t>(longText.b.size()));
    framing.FlushQueue();
    for (uint8_t capacity : {0, 1})
    {
        Bytes input = {capacity};
        for (const Bytes& message : session.sent)
            AppendFrame<2>(input, message);
        corpus.Add("fuzz_vncmp_framing", input);
    }
}

} // namespace

int main(int argc, char** argv)
{
    rfb::LogWriter::setLogParams("*::0");
    SeedCorpus corpus(argc, argv);
    AddConversations(corpus);
    AddRectangles(corpus);
    AddShareBlocks(corpus);
    AddStreams(corpus);
    return corpus.Write();
}
