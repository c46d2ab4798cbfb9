// The viewer's RFB connection on a bench: a test host that writes the blocks a desktop-share
// host writes (its handshake answers, ServerInit, updates through the host's writer and the
// real encoders, the pixel-format message), and the connection over a framing processor whose
// session keeps what the viewer sends, read back as the viewer's blocks. Time is the test's.
#pragma once

#include "RfbTestIo.h"
#include "VncMPDoubles.h"

#include "WVncMP/mem/IVncFrameSink.h"
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/VNCHostMsgWriter.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "WVncMP/vncview/CVNCViewConnection.h"
#include "WVncMP/vncview/FrameWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace viewrig {

inline rfb::PixelFormat Host32()
{
    return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}
inline rfb::PixelFormat Host565()
{
    return rfb::PixelFormat(16, 16, false, true, 31, 63, 31, 11, 5, 0);
}

// Keeps every frame the memory render hands over.
class RecordingFrameSink : public IVncFrameSink
{
public:
    struct Frame
    {
        uint32_t width, height;
        Bytes bytes;
    };
    intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length, const uint8_t* bytes) override
    {
        frames.push_back({width, height, Bytes(bytes, bytes + length)});
        return 7;
    }
    std::vector<Frame> frames;
};

// Blocks as the host's output stream hands them to the framing: one per flush.
class BlockStream : public rdr::MemOutStream
{
public:
    void flush() override
    {
        blocks.emplace_back(data(), data() + length());
        clear();
    }
    Bytes Take()
    {
        Bytes all;
        for (const Bytes& b : blocks)
            all.insert(all.end(), b.begin(), b.end());
        blocks.clear();
        return all;
    }
    std::vector<Bytes> blocks;
};

// The host's side: what it writes, block by block.
class TestHost
{
public:
    TestHost(const rfb::PixelFormat& pf, int width, int height, const char* name = "desk")
    {
        cp.setPF(pf);
        cp.width = width;
        cp.height = height;
        cp.setName(name);
        cp.supportsDesktopResize = true;
    }

    static Bytes Version() { return toBytes("RFB 003.008\n"); }
    static Bytes SecurityTypes(std::initializer_list<uint8_t> types)
    {
        ByteWriter w;
        w.u8(static_cast<unsigned>(types.size()));
        for (uint8_t t : types)
            w.u8(t);
        return w.b;
    }
    static Bytes SecurityOk() { return {0, 0, 0, 0}; }
    Bytes ServerInit()
    {
        writer.writeServerInit();
        return out.Take();
    }
    // One update of r of source (in the host's format) in encoding.
    Bytes Update(rfb::ImageGetter* source, const rfb::Rect& r, int encoding)
    {
        rfb::Rect sent;
        writer.writeFramebufferUpdateStart();
        writer.writeRect(r, encoding, source, &sent);
        writer.writeFramebufferUpdateEnd();
        return out.Take();
    }
    // An update that announces a new desktop size.
    Bytes DesktopSize(int width, int height)
    {
        cp.width = width;
        cp.height = height;
        writer.writeSetDesktopSize();
        writer.writeFramebufferUpdateStart();
        writer.writeFramebufferUpdateEnd();
        return out.Take();
    }
    Bytes PixelFormat(const rfb::PixelFormat& pf)
    {
        cp.setPF(pf);
        writer.writePixelFormat(pf);
        return out.Take();
    }

    rfb::ConnParams cp;
    BlockStream out;
    vnchost::CVNCHostMsgWriter writer{&cp, &out};
};

// A host picture of w x h in format pf with a pattern that exercises every channel bit.
inline std::unique_ptr<rfb::ManagedPixelBuffer> Pattern(const rfb::PixelFormat& pf, int w, int h, int seed = 0)
{
    auto pb = std::make_unique<rfb::ManagedPixelBuffer>(pf, w, h);
    const int bytes = pf.bpp / 8;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t r = static_cast<uint32_t>((x * 7 + seed) % (pf.redMax + 1));
            const uint32_t g = static_cast<uint32_t>((y * 5 + x + seed) % (pf.greenMax + 1));
            const uint32_t b = static_cast<uint32_t>((x * y + seed) % (pf.blueMax + 1));
            const uint32_t p = r << pf.redShift | g << pf.greenShift | b << pf.blueShift;
            std::memcpy(pb->data() + (static_cast<size_t>(y) * w + x) * bytes, &p, bytes);
        }
    return pb;
}

// The component formula of the translation: a channel value of in scaled to outMax.
inline uint32_t Scale(uint32_t v, uint32_t inMax, uint32_t outMax)
{
    return (inMax / 2 + v * outMax) / inMax;
}

// Host pixel p of format in as the memory window's 5-6-5 pixel.
inline uint16_t To565(uint32_t p, const rfb::PixelFormat& in)
{
    const uint32_t r = Scale((p >> in.redShift) & in.redMax, in.redMax, 31);
    const uint32_t g = Scale((p >> in.greenShift) & in.greenMax, in.greenMax, 63);
    const uint32_t b = Scale((p >> in.blueShift) & in.blueMax, in.blueMax, 31);
    return static_cast<uint16_t>(r << 11 | g << 5 | b);
}

// The viewer's connection with its framing, a frame sink and the test's clock.
class ViewerRig
{
public:
    explicit ViewerRig(bool memoryRender = true, VncViewConfig config = DefaultConfig())
        : connection([this] { return tick; })
    {
        processor.Init(&session, &allocator, &reader, kSession, 1u << 22);
        connection.setConfig(config, memoryRender, reinterpret_cast<uintptr_t>(static_cast<IVncFrameSink*>(&sink)));
        connection.init(&processor, &sendLock);
    }

    static VncViewConfig DefaultConfig()
    {
        VncViewConfig c;
        c.bSendKeyboardEvent = 1;
        c.bSendPointerEvent = 1;
        c.bSendClipboard = 1;
        return c;
    }

    void Feed(const Bytes& block) { connection.processData(block.data(), static_cast<uint32_t>(block.size())); }
    // A block that must go through: an RFB exception is the test's failure, with its text.
    void FeedOk(const Bytes& block)
    {
        try {
            Feed(block);
        } catch (const rdr::Exception& e) {
            ADD_FAILURE() << "RFB exception: " << e.str();
        }
    }

    // The handshake with host up to the first update request.
    void Handshake(TestHost& host)
    {
        FeedOk(TestHost::Version());
        FeedOk(TestHost::SecurityTypes({1}));
        FeedOk(TestHost::SecurityOk());
        FeedOk(host.ServerInit());
    }

    // What the viewer sent so far, as the blocks the framing carried, joined.
    Bytes Sent()
    {
        vncmp::CVncMPMsgProcessor back;
        vncmptest::RecordingShareReader blocks;
        vncmptest::ScriptedShareSession none;
        back.Init(&none, &allocator, &blocks, kSession, 1u << 22);
        for (const auto& m : session.sent)
            back.ParseMessage(m.data(), static_cast<uint32_t>(m.size()));
        Bytes all;
        for (const auto& b : blocks.blocks)
            all.insert(all.end(), b.begin(), b.end());
        return all;
    }

    // The memory window's frame buffer.
    const vncview::ViewerPixelBuffer& Frame()
    {
        return static_cast<vncview::FrameWindow*>(connection.window())->frame();
    }

    static constexpr uint16_t kSession = 7;
    uint32_t tick = 1000;
    vncmptest::ScriptedShareSession session;
    vncmptest::RefusingAllocator allocator;
    vncmptest::RecordingShareReader reader;
    vncmp::CVncMPMsgProcessor processor;
    std::recursive_mutex sendLock;
    RecordingFrameSink sink;
    vncview::CVNCViewConnection connection;
};

// An update request as the viewer writes it.
inline Bytes UpdateRequest(bool incremental, int width, int height)
{
    return ByteWriter().u8(3).u8(incremental ? 1 : 0).u16(0).u16(0).u16(width).u16(height).b;
}

} // namespace viewrig
