// The peers of an RFB session as tests and the fuzz targets drive it in memory: a fake
// desktop with a test pattern, a fixed clock and a viewer that keeps its own copy of the
// framebuffer.
#pragma once

#include "RfbTestIo.h"

#include "WVncMP/rfb/viewer/CConnection.h"
#include "WVncMP/rfb/security/CSecurity.h"
#include "WVncMP/rfb/Clock.h"
#include "WVncMP/rfb/pixels/PixelBuffer.h"
#include "WVncMP/rfb/server/SDesktop.h"
#include "WVncMP/rfb/server/VNCServer.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Provides both ends of an RFB session in memory and records what reaches them. FakeDesktop lends
// its framebuffer to the server on start and logs the input events passed to it. TestViewer parses
// arriving bytes in pump(); the CConnection callbacks then draw into fb and append to the public
// logs, while its own messages collect in the output stream. Since fb is only made in
// serverInit(), drawing and pixel() need the handshake to be finished first.
class FakeClock : public rfb::Clock
{
public:
    time_t now() const override { return t; }
    time_t t = 1700000000;
};

// 32 bpp little-endian rgb888 framebuffer.
inline rfb::PixelFormat rgb888()
{
    return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

// Pixel (x, y) of the test pattern: every pixel differs from its neighbours in every channel.
inline uint32_t patternPixel(int x, int y)
{
    // The x factors are odd, so a channel repeats only after 256 pixels along a row. Pixel (1, 0)
    // gives r 7, g 45, b 103, packed as 0x072D67.
    const uint32_t r = (x * 7 + y * 3) & 0xFF;
    const uint32_t g = (x * 5 + y * 11 + 40) & 0xFF;
    const uint32_t b = (x * 13 + y * 2 + 90) & 0xFF;
    return (r << 16) | (g << 8) | b;
}

struct KeyCall
{
    uint32_t key;
    bool down;
    friend bool operator==(const KeyCall&, const KeyCall&) = default;
};

class FakeDesktop : public rfb::SDesktop
{
public:
    FakeDesktop(int width = 64, int height = 48) : fb(rgb888(), width, height)
    {
        paint();
    }

    void paint()
    {
        int stride = 0;
        uint8_t* p = fb.getPixelsRW(fb.getRect(), &stride);
        for (int y = 0; y < fb.height(); y++)
            for (int x = 0; x < fb.width(); x++) {
                const uint32_t v = patternPixel(x, y);
                // The stride counts pixels, so the factor 4 turns the whole index into bytes: with
                // a stride of 64, pixel (1, 2) lands at byte 516. This holds for 32 bpp only.
                std::memcpy(p + (static_cast<size_t>(y) * stride + x) * 4, &v, 4);
            }
    }

    void start(rfb::VNCServer* server) override
    {
        starts++;
        // The server gets a pointer to this object's own buffer, so the desktop has to outlive it;
        // ServerFixture declares desktop before server, so the server is destroyed first.
        server->setPixelBuffer(&fb);
    }
    void stop() override { stops++; }
    void updateRequested() override { updateRequests++; }
    void keyEvent(uint32_t key, bool down) override { keys.push_back({key, down}); }
    void pointerEvent(const rfb::Point& pos, int mask) override
    {
        // Entry i of pointers and entry i of masks belong to the same event.
        pointers.push_back(pos);
        masks.push_back(mask);
    }
    void clientCutText(const char* text, int len) override { cutTexts.emplace_back(text, len); }

    rfb::ManagedPixelBuffer fb;
    int starts = 0;
    int stops = 0;
    int updateRequests = 0;
    std::vector<KeyCall> keys;
    std::vector<rfb::Point> pointers;
    std::vector<int> masks;
    std::vector<std::string> cutTexts;
};

// A viewer that keeps a copy of the framebuffer in its own pixel format.
class TestViewer : public rfb::CConnection
{
public:
    // Without streams of its own choosing the viewer talks through its memory pipes.
    explicit TestViewer(rdr::InStream* is = nullptr, rdr::OutStream* os = nullptr)
    {
        setStreams(is ? is : &in, os ? os : &out);
        addSecType(rfb::secTypeNone);
        setShared(true);
    }

    std::unique_ptr<rfb::CSecurity> createClientSecurity(int secType) override
    {
        if (secType == rfb::secTypeNone)
            return std::make_unique<rfb::CSecurityNone>();
        return nullptr;
    }
    void serverInit() override
    {
        rfb::CConnection::serverInit();
        fb = std::make_unique<rfb::ManagedPixelBuffer>(cp.pf(), cp.width, cp.height);
        if (wantPF) {
            // Connection state, local copy and server must agree on the format, or later pixels
            // would be misread.
            cp.setPF(*wantPF);
            fb->setPF(*wantPF);
            writer()->writeSetPixelFormat(*wantPF);
        }
        if (!encodings.empty())
            writer()->writeSetEncodings(static_cast<int>(encodings.size()), encodings.data());
    }
    void setDesktopSize(int w, int h) override
    {
        rfb::CConnection::setDesktopSize(w, h);
        desktopSizes++;
        // There is no copy to resize until serverInit() has made one; a size arriving earlier is
        // still counted.
        if (fb)
            fb->setSize(w, h);
    }
    void framebufferUpdateStart() override { updatesStarted++; }
    void framebufferUpdateEnd() override { updatesEnded++; }
    void beginRect(const rfb::Rect& r, int encoding) override
    {
        rects.push_back(r);
        rectEncodings.push_back(encoding);
    }
    void imageRect(const rfb::Rect& r, const void* pixels) override { fb->imageRect(r, pixels); }
    void fillRect(const rfb::Rect& r, uint32_t pixel) override { fb->fillRect(r, pixel); }
    void copyRect(const rfb::Rect& r, int sx, int sy) override
    {
        // The buffer takes the distance moved, not the source: a copy from (4, 5) to (10, 20)
        // passes (6, 15).
        fb->copyRect(r, rfb::Point(r.tl.x - sx, r.tl.y - sy));
    }
    void setCursor(int w, int h, const rfb::Point& hotspot, const void*, const void*) override
    {
        // Only the geometry is kept: a 16 x 16 cursor with hotspot (3, 4) is stored as (3, 4, 19,
        // 20).
        cursors.push_back(rfb::Rect(hotspot.x, hotspot.y, hotspot.x + w, hotspot.y + h));
    }
    void serverCutText(const char* text, int len) override { cutTexts.emplace_back(text, len); }
    void bell() override { bells++; }

    // Processes what has arrived.
    void pump()
    {
        rdr::InStream* is = getInStream();
        while (is->avail() > 0 && state() != RFBSTATE_INVALID) {
            const size_t before = is->avail();
            processMsg();
            // A step that consumed nothing is waiting for the rest of its message; without this
            // exit the loop would spin forever on the same bytes. The next pump() after more input
            // carries on.
            if (is->avail() == before)
                break;
        }
    }

    // The pixel at (x, y) as a 32-bit value (32 bpp formats only).
    uint32_t pixel(int x, int y)
    {
        int stride = 0;
        const uint8_t* p = fb->getPixelsR(rfb::Rect(x, y, x + 1, y + 1), &stride);
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }

    PipeInStream in;
    CaptureOutStream out;
    std::unique_ptr<rfb::ManagedPixelBuffer> fb;
    // Set this and encodings before the handshake, because serverInit() reads them once. Null
    // keeps the server's format.
    std::unique_ptr<rfb::PixelFormat> wantPF;
    std::vector<int32_t> encodings{rfb::encodingRaw};
    std::vector<rfb::Rect> rects;
    std::vector<int> rectEncodings;
    std::vector<rfb::Rect> cursors;
    std::vector<std::string> cutTexts;
    int updatesStarted = 0;
    int updatesEnded = 0;
    int desktopSizes = 0;
    int bells = 0;
};
