// The server's message writer: server-to-client messages and framebuffer updates, with one
// encoder per encoding (created on first use, owned) and per-encoding statistics that are
// logged when the writer goes away. Every message ends with a flush, so each message or
// update leaves as one block.
#pragma once

#include "WVncMP/rfb/pixels/ColourMapWriter.h"
#include "WVncMP/rfb/messages/ConnParams.h"
#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/Rect.h"
#include "WVncMP/rfb/pixels/ScratchBuffer.h"

#include <cstdint>
#include <memory>

namespace rdr {
class OutStream;
}

namespace rfb {

class ImageGetter;
class Region;
struct UpdateInfo;

// Writes the cursor shape when the next update starts.
class WriteSetCursorCallback
{
public:
    virtual ~WriteSetCursorCallback() = default;
    virtual void writeSetCursorCallback() = 0;
};

class SMsgWriter : public ColourMapWriter
{
public:
    ~SMsgWriter() override;

    // Width, height, pixel format and desktop name of the connection parameters.
    virtual void writeServerInit() = 0;
    virtual void writeBell() = 0;
    virtual void writeServerCutText(const char* text, int len) = 0;
    // Marks a desktop-size pseudo-rectangle as pending; false when the viewer cannot resize.
    virtual bool writeSetDesktopSize() = 0;
    // The callback writes the cursor shape when the next update starts.
    virtual void cursorChange(WriteSetCursorCallback* cb) = 0;
    // Writes the cursor pseudo-rectangle (hotspot, size, pixels in the viewer's format, mask)
    // into the update in progress.
    virtual void writeSetCursor(int width, int height, const Point& hotspot, const void* data,
                                const void* mask) = 0;
    // True while a cursor or desktop size waits for the next update.
    virtual bool needFakeUpdate() { return false; }

    // A whole update: start with the count of copied plus changed rectangles, the rectangles,
    // end.
    virtual void writeFramebufferUpdate(const UpdateInfo& ui, ImageGetter* ig, Region* updated);
    // The copied rectangles as CopyRect (ordered so that no copy overwrites the source of a
    // later one), then the changed ones through the current encoder. *updated receives what
    // was really sent.
    virtual void writeRects(const UpdateInfo& ui, ImageGetter* ig, Region* updated);
    // A count of 0xFFFF announces an unknown count ended by a last-rectangle marker.
    virtual void writeFramebufferUpdateStart(int nRects) = 0;
    // Stages the update and counts its rectangles; the header goes out at the end.
    virtual void writeFramebufferUpdateStart() = 0;
    virtual void writeFramebufferUpdateEnd() = 0;

    // With the current encoding of the connection.
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual);
    // With the given encoding; an encoding without an encoder goes out as Raw. On false the
    // encoder sent only *actual.
    virtual bool writeRect(const Rect& r, int encoding, ImageGetter* ig, Rect* actual);
    virtual void writeCopyRect(const Rect& r, int srcX, int srcY);

    // Rectangle header (x, y, width, height, encoding) and statistics.
    virtual void startRect(const Rect& r, int encoding);
    virtual void endRect();

    ConnParams* getConnParams() { return cp; }
    // Where rectangle data goes: the staging stream while an update is staged.
    rdr::OutStream* getOutStream() { return os; }

    // Scratch pixels for encoders: at least required pixels, up to requested when the
    // preferred size allows; *nPixels receives the capacity.
    uint8_t* getImageBuf(int required, int requested = 0, int* nPixels = nullptr);
    // Bits per pixel of the viewer's pixel format.
    int bpp();

protected:
    SMsgWriter(ConnParams* cp, rdr::OutStream* os);

    virtual void startMsg(int type) = 0;
    virtual void endMsg() = 0;

    ConnParams* cp;
    rdr::OutStream* os;

    std::unique_ptr<Encoder> encoders[256];
    int updatesSent = 0;
    int bytesSent[256] = {};
    int rectsSent[256] = {};
    long long rawBytesEquivalent = 0;

private:
    int m_nCurrentEncoding = 0;
    size_t m_nLenBeforeRect = 0;
    // Bytes the scratch buffer may grow to for a requested size beyond the required one.
    size_t imageBufIdealSize = 0;
    ScratchBuffer m_imageBuf;
};

} // namespace rfb
