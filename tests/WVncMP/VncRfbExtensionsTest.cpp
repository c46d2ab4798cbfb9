// The desktop-share extensions of RFB: the host's length-prefixed rectangles and patched update
// header, its pixel-format message, the viewer's reading of them, and the clamped pointer.
#include "LogCapture.h"
#include "RfbTestIo.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/VNCClientMsgReader.h"
#include "WVncMP/vncmp/VNCClientMsgWriter.h"
#include "WVncMP/vncmp/VNCHostMsgWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Host and viewer fixtures both start from this format. It takes 4 bytes a pixel, so raw data can
// be sized by hand: a 25 x 1 rectangle is 100 bytes.
rfb::PixelFormat ShareTestFormat()
{
    return rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0);
}

// Keeps where each flush happened: an update must leave in one.
class FlushRecordingStream : public rdr::MemOutStream
{
public:
    // Records the total length written so far, not the size of the piece. A single entry equal to
    // the final length therefore means nothing left early.
    void flush() override { flushes.push_back(length()); }
    Bytes bytes() const { return Bytes(data(), data() + length()); }
    std::vector<size_t> flushes;
};

// A host writer over a memory stream. The writer gets pointers to cp and out, so both are declared
// before it, and a test may change cp between calls to alter what the writer sees.
struct HostSide
{
    HostSide()
    {
        cp.width = 1280;
        cp.height = 720;
        cp.setPF(ShareTestFormat());
        // Cases that send a desktop size turn this on before they call writeSetDesktopSize.
        cp.supportsDesktopResize = false;
    }
    // A rectangle as an encoder writes it: header and length through the writer, then data.
    void Rect(int x, int y, int w, int h, const Bytes& data, int encoding = rfb::encodingRaw)
    {
        // The data size is not passed here, so the writer can fill in the length only once endRect
        // is reached.
        writer.startRect(rfb::Rect(x, y, x + w, y + h), encoding);
        writer.getOutStream()->writeBytes(data.data(), data.size());
        writer.endRect();
    }
    rfb::ConnParams cp;
    FlushRecordingStream out;
    vnchost::CVNCHostMsgWriter writer{&cp, &out};
};

// Records what the reader reports. It serves as both of the reader's handlers, and its cp supplies
// the frame buffer size and pixel format for decoding.
class ShareViewHandler : public rfb::CMsgHandler, public vncview::CMsgHandlerEx
{
public:
    ShareViewHandler()
    {
        cp.width = 1280;
        cp.height = 720;
        cp.setPF(ShareTestFormat());
    }
    void serverPixelFormatChanged(const rfb::PixelFormat& pf) override { formats.push_back(pf); }
    // Only recorded: this override leaves cp as the constructor set it.
    void setDesktopSize(int w, int h) override { sizes.emplace_back(w, h); }
    void setCursor(int w, int h, const rfb::Point&, const void*, const void*) override { cursors.emplace_back(w, h); }
    // Decoders may hand a rectangle over in bands: the pixels are kept joined.
    void imageRect(const rfb::Rect& r, const void* pixels) override
    {
        const auto* p = static_cast<const uint8_t*>(pixels);
        // The factor 4 is the pixel size of ShareTestFormat. Data of successive rectangles is also
        // joined, in order of arrival.
        images.insert(images.end(), p, p + r.area() * 4);
    }
    void bell() override { bells++; }
    void framebufferUpdateEnd() override { updates++; }

    std::vector<rfb::PixelFormat> formats;
    std::vector<std::pair<int, int>> sizes, cursors;
    Bytes images;
    int bells = 0;
    int updates = 0;
};

// Reads messages until the bytes are used up; the text of the first failure, or "".
struct ShareViewReading
{
    // The data is copied first and the stream reads the copy, so a temporary may be passed in.
    explicit ShareViewReading(const Bytes& data, vncview::CVNCClientMsgReader::TickSource ticks = {})
        : bytes(data), in(bytes.data(), bytes.size()), reader(&handler, &handler, &in, std::move(ticks))
    {
    }
    std::string ReadAll()
    {
        // The first failure ends the loop and leaves later messages unread. Exceptions of other
        // types pass through and fail the test.
        try {
            while (in.avail() > 0)
                reader.readMsg();
        } catch (rdr::Exception& e) {
            return e.str();
        }
        return "";
    }
    // The order of these members matters: the stream points into bytes, and the reader is built
    // from the stream and the handler.
    Bytes bytes;
    rdr::MemInStream in;
    ShareViewHandler handler;
    vncview::CVNCClientMsgReader reader;
};

// Writes the 12 bytes common to all rectangles. The encoding is signed because pseudo-encodings
// are negative. The length is left to the caller, as the desktop-size and last-rectangle entries
// have none.
ByteWriter& ShareRectHeader(ByteWriter& w, int x, int y, int wd, int ht, int enc)
{
    return w.u16(x).u16(y).u16(wd).u16(ht).s32(enc);
}

// Builds the host's message of type 10 with a chosen blue maximum; the other fields stay those of
// ShareTestFormat, so two messages differ in that one value.
Bytes PixelFormatMessage(int blueMax)
{
    ByteWriter w;
    w.u8(10).pad(3);
    rfb::PixelFormat pf = ShareTestFormat();
    pf.blueMax = blueMax;
    rdr::MemOutStream os;
    pf.write(os);
    w.bytes(os.data(), os.length());
    return w.b;
}

// The edge cases of the host's and viewer's messages, one row each.
struct ExtensionCase
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void()> check;
};

const ExtensionCase kExtensionCases[] = {
    {"HostLengthsAndPatchedCount",
     [] {
         HostSide host;
         host.writer.writeFramebufferUpdateStart();
         host.Rect(0, 0, 25, 1, Bytes(100, 0xAA));
         host.Rect(0, 1, 500, 1, Bytes(2000, 0xBB));
         host.writer.writeFramebufferUpdateEnd();
         ByteWriter w;
         // The start call was given no count, so the 2 can only have been put in after the
         // rectangles were written.
         w.u8(0).u8(0).u16(2);
         ShareRectHeader(w, 0, 0, 25, 1, rfb::encodingRaw).u32(100).bytes(Bytes(100, 0xAA).data(), 100);
         ShareRectHeader(w, 0, 1, 500, 1, rfb::encodingRaw).u32(2000).bytes(Bytes(2000, 0xBB).data(), 2000);
         EXPECT_EQ(host.out.bytes(), w.b);
         // One flush, at 4 + (12 + 4 + 100) + (12 + 4 + 2000) = 2136 bytes.
         EXPECT_EQ(host.out.flushes, std::vector<size_t>{w.b.size()});
     }},
    {"HostPendingDesktopSizeComesFirstAndCounts",
     [] {
         HostSide host;
         host.cp.supportsDesktopResize = true;
         ASSERT_TRUE(host.writer.writeSetDesktopSize());
         // Changed after the request was queued: the update must carry the size cp has when it is
         // written, not the one at the time of the call.
         host.cp.width = 800;
         host.cp.height = 600;
         host.writer.writeFramebufferUpdateStart();
         host.Rect(0, 0, 1, 1, Bytes(4, 1));
         host.writer.writeFramebufferUpdateEnd();
         ByteWriter w;
         w.u8(0).u8(0).u16(2);
         // Counted as one of the 2 rectangles, but with no length after its header.
         ShareRectHeader(w, 0, 0, 800, 600, rfb::pseudoEncodingDesktopSize);
         ShareRectHeader(w, 0, 0, 1, 1, rfb::encodingRaw).u32(4).bytes(Bytes(4, 1).data(), 4);
         EXPECT_EQ(host.out.bytes(), w.b);
         EXPECT_FALSE(host.writer.needFakeUpdate());
     }},
    {"HostDesktopSizeWithoutClientSupportFails",
     [] {
         HostSide host;
         host.cp.supportsDesktopResize = true;
         ASSERT_TRUE(host.writer.writeSetDesktopSize());
         // Support has to be present for queueing and gone by the start of the update to reach
         // this failure.
         host.cp.supportsDesktopResize = false;
         try {
             host.writer.writeFramebufferUpdateStart();
             ADD_FAILURE() << "no failure";
         } catch (rdr::Exception& e) {
             EXPECT_STREQ(e.str(), "CVNCHostMsgWriter::writeFramebufferUpdateEnd Client does not support desktop "
                                   "resize");
         }
     }},
    {"ViewerSkipsTrailingBytesOfARectangle",
     [] {
         // A Raw 2x1 rectangle needs 8 bytes; 4 more are declared, then a Bell follows.
         ByteWriter w;
         w.u8(0).u8(0).u16(1);
         ShareRectHeader(w, 0, 0, 2, 1, rfb::encodingRaw).u32(12).pad(8).u32(0xDEADBEEF);
         w.u8(2);
         ShareViewReading view(w.b);
         EXPECT_EQ(view.ReadAll(), "");
         EXPECT_EQ(view.handler.images, Bytes(8, 0));
         EXPECT_EQ(view.handler.updates, 1);
         // The bell is understood only if the reader stopped exactly at the end of the declared
         // data.
         EXPECT_EQ(view.handler.bells, 1);
         // Counts the declared 12 bytes, not the 8 decoded, and leaves out the header and the
         // length field.
         EXPECT_EQ(view.reader.GetDataBytes(), 12u);
     }},
    {"ViewerIgnoresAPixelFormatWithBlueMaximumZero",
     [] {
         Bytes data = PixelFormatMessage(0);
         // A bell after the ignored message shows that its bytes were still consumed.
         data.push_back(2);
         ShareViewReading view(data);
         EXPECT_EQ(view.ReadAll(), "");
         EXPECT_TRUE(view.handler.formats.empty());
         EXPECT_EQ(view.handler.bells, 1);
     }},
    {"ViewerPointerIsClampedToTheFrameBuffer",
     [] {
         rfb::ConnParams cp;
         cp.width = 1280;
         cp.height = 720;
         rdr::MemOutStream out;
         vncview::CVNCClientMsgWriter writer(&cp, &out);
         writer.pointerEvent(rfb::Point(-5, 70000), 1);
         // x = -5 becomes 0 and y = 70000 becomes 719, which is 0x02CF. Unclamped, 70000 would not
         // fit the 16-bit field.
         EXPECT_EQ(Bytes(out.data(), out.data() + out.length()), (Bytes{5, 1, 0, 0, 0x02, 0xCF}));
     }},
};

class ShareExtensionTable : public ::testing::TestWithParam<ExtensionCase>
{
};

} // namespace

TEST_P(ShareExtensionTable, Holds)
{
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(VncRfbExtensions, ShareExtensionTable, ::testing::ValuesIn(kExtensionCases),
                         [](const ::testing::TestParamInfo<ExtensionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VncHostWriter, WhatTheHostWritesTheViewerReads)
{
    HostSide host;
    host.cp.supportsDesktopResize = true;
    host.writer.writePixelFormat(ShareTestFormat());
    // Only queued here; the size leaves with the update started next.
    ASSERT_TRUE(host.writer.writeSetDesktopSize());
    host.writer.writeFramebufferUpdateStart();
    Bytes pixels(2 * 2 * 4);
    // Each byte differs, so swapped or shifted pixels would show.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(i);
    host.Rect(10, 20, 2, 2, pixels);
    // The cursor goes through startRect like any rectangle, so it carries a length too.
    const Bytes cursorPixels(3 * 2 * 4, 7), cursorMask(2, 0xFF);
    host.writer.writeSetCursor(3, 2, rfb::Point(1, 1), cursorPixels.data(), cursorMask.data());
    host.writer.writeFramebufferUpdateEnd();
    host.writer.writeBell();

    ShareViewReading view(host.out.bytes());
    EXPECT_EQ(view.ReadAll(), "");
    ASSERT_EQ(view.handler.formats.size(), 1u);
    EXPECT_TRUE(view.handler.formats[0].equal(ShareTestFormat()));
    EXPECT_EQ(view.handler.sizes, (std::vector<std::pair<int, int>>{{1280, 720}}));
    // Equality also shows that the cursor's pixels did not arrive as an image.
    EXPECT_EQ(view.handler.images, pixels);
    EXPECT_EQ(view.handler.cursors, (std::vector<std::pair<int, int>>{{3, 2}}));
    EXPECT_EQ(view.handler.updates, 1);
    EXPECT_EQ(view.handler.bells, 1);
    // Messages outside updates go out one flush each: the pixel format, the update, the bell.
    EXPECT_EQ(host.out.flushes.size(), 3u);
}

TEST(VncHostWriter, AKnownCountIsCheckedAndTheUnknownCountEndsWithTheMarker)
{
    HostSide known;
    // Two rectangles are announced and one is written, so the end call must throw.
    known.writer.writeFramebufferUpdateStart(2);
    known.Rect(0, 0, 1, 1, Bytes(4, 0));
    EXPECT_THROW(known.writer.writeFramebufferUpdateEnd(), rdr::Exception);

    HostSide unknown;
    // 0xFFFF stands for a count not known in advance; it stays in the header and a last-rectangle
    // entry closes the update.
    unknown.writer.writeFramebufferUpdateStart(0xFFFF);
    unknown.Rect(0, 0, 1, 1, Bytes(4, 0));
    unknown.writer.writeFramebufferUpdateEnd();
    ByteWriter w;
    w.u8(0).u8(0).u16(0xFFFF);
    ShareRectHeader(w, 0, 0, 1, 1, rfb::encodingRaw).u32(4).pad(4);
    ShareRectHeader(w, 0, 0, 0, 0, rfb::pseudoEncodingLastRect);
    EXPECT_EQ(unknown.out.bytes(), w.b);

    ShareViewReading view(w.b);
    EXPECT_EQ(view.ReadAll(), "");
    // The update ended at the marker, without waiting for 65535 rectangles.
    EXPECT_EQ(view.handler.updates, 1);
}

TEST(VncViewerReader, BadRectanglesEndTheReadingWithTheirText)
{
    struct Case
    {
        const char* name;
        Bytes message;
        const char* failure;
        // Null where the case does not check the log.
        const char* logged;
    };
    // The declared length and the number of data bytes present are separate arguments, so a case
    // can make them disagree.
    auto update = [](int x, int y, int w, int h, int enc, uint32_t length, size_t data) {
        ByteWriter b;
        b.u8(0).u8(0).u16(1);
        ShareRectHeader(b, x, y, w, h, enc).u32(length).pad(data);
        return b.b;
    };
    // Each row isolates one cause. At 1200,700 a 100 x 100 rectangle reaches 1300 x 800, yet its
    // 40000 bytes are right for its size. The 2 x 1 rectangle needs 8 bytes and has them, but
    // declares 4, so the stream's end is not what stops it.
    const Case cases[] = {
        {"negative encoding", update(0, 0, 2, 2, -5, 0, 0), "Invalid encoding",
         "readRect,invalid encoding,x = 0,y = 0,width = 2,height = 2,enc = -5."},
        {"past the frame buffer", update(1200, 700, 100, 100, rfb::encodingRaw, 40000, 40000), "Rect too big",
         "Rect too big: 100x100 at 1200,700 exceeds 1280x720"},
        {"declared data past the end", update(0, 0, 1, 1, rfb::encodingRaw, 1000, 4), "End of stream", nullptr},
        {"decoder reads past the declared length", update(0, 0, 2, 1, rfb::encodingRaw, 4, 8),
         "Rect data past its length", nullptr},
        {"unknown message type", Bytes{99}, "unknown message type", nullptr},
    };
    CaptureLogger logger("vncmp-capture");
    // The middle part must match the name given to the logger above.
    rfb::LogWriter::setLogParams("CVNCClientMsgReader:vncmp-capture:100");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise a line logged by an earlier case could satisfy this one.
        logger.lines.clear();
        ShareViewReading view(c.message);
        EXPECT_EQ(view.ReadAll(), c.failure);
        if (c.logged) {
            bool found = false;
            for (const auto& line : logger.lines)
                found = found || line.text == c.logged;
            EXPECT_TRUE(found);
        }
    }
}

TEST(VncViewerReader, AnEmptyRectangleHasItsDataSkipped)
{
    ByteWriter w;
    w.u8(0).u8(0).u16(2);
    // Zero width leaves nothing to decode, yet 3 bytes are declared. They must be skipped for the
    // next header to be read in the right place, and the rectangle still counts as one of the 2.
    ShareRectHeader(w, 5, 5, 0, 3, rfb::encodingRaw).u32(3).pad(3);
    ShareRectHeader(w, 0, 0, 1, 1, rfb::encodingRaw).u32(4).pad(4);
    ShareViewReading view(w.b);
    EXPECT_EQ(view.ReadAll(), "");
    EXPECT_EQ(view.handler.images.size(), 4u);
    EXPECT_EQ(view.handler.updates, 1);
}

TEST(VncViewerReader, BitRateCountsRectangleDataOverTheClock)
{
    uint32_t now = 1000;
    ByteWriter w;
    w.u8(0).u8(0).u16(1);
    ShareRectHeader(w, 0, 0, 10, 25, rfb::encodingRaw).u32(1000).pad(1000);
    // The clock is captured by reference, so adding to now moves the reader's time.
    ShareViewReading view(w.b, [&now] { return now; });
    EXPECT_EQ(view.ReadAll(), "");
    EXPECT_EQ(view.reader.GetBitRate(), 0u); // no time has passed
    now += 500;
    // 1000 bytes are 8000 bits, over 500 ms that is 16000 a second. The earlier call at zero
    // elapsed time must not have dropped the count.
    EXPECT_EQ(view.reader.GetBitRate(), 16000u);
    // A measured interval starts the count afresh, so the next reading is 0.
    EXPECT_EQ(view.reader.GetDataBytes(), 0u);
    now += 250;
    EXPECT_EQ(view.reader.GetBitRate(), 0u);
}

TEST(VncViewerReader, ANewPixelFormatReachesTheOwner)
{
    // Same message as the ignored one, except for a blue maximum of 255 instead of 0.
    ShareViewReading view(PixelFormatMessage(255));
    EXPECT_EQ(view.ReadAll(), "");
    ASSERT_EQ(view.handler.formats.size(), 1u);
    EXPECT_TRUE(view.handler.formats[0].equal(ShareTestFormat()));
}
