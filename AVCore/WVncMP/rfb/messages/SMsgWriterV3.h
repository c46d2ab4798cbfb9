// The server's writer for protocol 3.x. An update is either announced with its rectangle
// count (checked against what is written), with the unknown count 0xFFFF (closed by a
// last-rectangle marker), or staged in memory and sent with the count of what was written.
#pragma once

#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"

namespace rfb {

class SMsgWriterV3 : public SMsgWriter
{
public:
    SMsgWriterV3(ConnParams* cp, rdr::OutStream* os);
    ~SMsgWriterV3() override;

    void writeServerInit() override;
    void writeSetColourMapEntries(int firstColour, int nColours, ColourMap* cm) override;
    void writeBell() override;
    void writeServerCutText(const char* text, int len) override;
    bool writeSetDesktopSize() override;
    void cursorChange(WriteSetCursorCallback* cb) override;
    void writeSetCursor(int width, int height, const Point& hotspot, const void* data,
                        const void* mask) override;
    bool needFakeUpdate() override;

    // Adds one to a known count for each pending pseudo-rectangle; writes a pending cursor.
    void writeFramebufferUpdateStart(int nRects) override;
    void writeFramebufferUpdateStart() override;
    // Writes a pending desktop size, closes an unknown count with the last-rectangle marker,
    // checks a known count ("SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync"),
    // sends a staged update behind its header, and flushes.
    void writeFramebufferUpdateEnd() override;

    // Throws "SMsgWriterV3::startRect: nRects out of sync" past a known count.
    void startRect(const Rect& r, int encoding) override;
    // In an update that is not staged, passes what the finished rectangles left pending on
    // once it reaches kStreamPortion bytes or covers kStreamArea pixels.
    void endRect() override;

    // Portion in which a streamed update leaves while it is encoded: the viewer decodes the
    // first rectangles while the server still encodes the last, whatever the size of the
    // socket's window. The viewer's work follows the area as much as the bytes (a JPEG
    // rectangle of 65,536 pixels may take 2 KB), so a portion also ends at kStreamArea pixels:
    // what the viewer still has to decode once the last rectangle leaves stays small.
    static constexpr size_t kStreamPortion = 16384;
    static constexpr size_t kStreamArea = 32768;

protected:
    // Throws "startMsg called while writing an update?" while an update is staged.
    void startMsg(int type) override;
    void endMsg() override;

    bool staging() const { return os != realOS; }
    void writePendingCursor();
    void writeDesktopSizeRect(const char* unsupportedText, const char* outOfSyncText);
    // Counts one more rectangle of the update against the announced count.
    void countRect(const char* outOfSyncText);

    std::unique_ptr<rdr::MemOutStream> updateOS;
    rdr::OutStream* realOS;
    int nRectsInUpdate = 0;
    // The count announced in the header: 0 when staged (counted at the end), 0xFFFF unknown.
    int nRectsInHeader = 0;
    WriteSetCursorCallback* wsccb = nullptr;
    bool needSetDesktopSize = false;
    // The real stream's length at its last flush.
    size_t flushedAt = 0;
    // Pixels of the rectangles written since then.
    size_t areaSinceFlush = 0;
};

} // namespace rfb
