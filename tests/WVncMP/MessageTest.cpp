// Message readers and writers on both sides, the encoding registries and the Raw encoding,
// checked byte for byte against RFC 6143 layouts and with hostile input.
#include "LogCapture.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/pixels/ColourMap.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/messages/CMsgWriterV3.h"
#include "WVncMP/rfb/encodings/Decoder.h"
#include "WVncMP/rfb/encodings/Encoder.h"
#include "WVncMP/rfb/messages/SMsgHandler.h"
#include "WVncMP/rfb/messages/SMsgReaderV3.h"
#include "WVncMP/rfb/messages/SMsgWriterV3.h"
#include "WVncMP/rfb/server/ServerCore.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <gtest/gtest.h>

using namespace rfb;

namespace {

// Serialises a pixel format through its own write(), so expected messages need no hand-written
// copy of the layout. Callers take 16 bytes from the temporary's data(); that works because the
// temporary lives until the end of the full expression in which bytes() copies them.
Bytes pfBytes(const PixelFormat& pf)
{
    rdr::MemOutStream os;
    pf.write(os);
    return Bytes(os.data(), os.data() + os.length());
}

// Stands in for the server's connection object and keeps what SMsgReaderV3 hands over. Keys, cut
// texts and requests accumulate in order, while pointer, mask and flags hold just the last value,
// so a test that sends two pointer events sees the second.
class RecordingSHandler : public SMsgHandler
{
public:
    void keyEvent(uint32_t key, bool down) override { keys.push_back({key, down}); }
    void pointerEvent(const Point& p, int mask) override
    {
        pointer = p;
        pointerMask = mask;
    }
    // The text is built from pointer and length, so the check does not depend on a terminating
    // zero and would show extra bytes.
    void clientCutText(const char* text, int len) override { cut.emplace_back(text, len); }
    void clientInit(bool s) override { shared = s; }
    void framebufferUpdateRequest(const Rect& r, bool inc) override
    {
        requests.push_back(r);
        incremental = inc;
    }
    void localCursorSupported() override { cursorChecks++; }

    std::vector<KeyCall> keys;
    Point pointer;
    // A value that no button mask byte can have, so an event that never arrived differs from one
    // with no button pressed.
    int pointerMask = -1;
    std::vector<std::string> cut;
    bool shared = false;
    std::vector<Rect> requests;
    bool incremental = false;
    int cursorChecks = 0;
};

// Feeds a block of client bytes to an SMsgReaderV3. The member order matters: the stream points
// into bytes and the reader points at the handler and the stream, so each must be constructed
// before the member that uses it.
struct ServerReading
{
    explicit ServerReading(const Bytes& data) : bytes(data), in(bytes.data(), bytes.size()) {}
    // Reads whole messages until the block is used up. A message cut short makes readMsg() throw
    // from inside the loop, which the truncation tests rely on; an empty block reads nothing and
    // does not throw.
    void readAll()
    {
        while (in.avail() > 0)
            reader.readMsg();
    }
    Bytes bytes;
    rdr::MemInStream in;
    RecordingSHandler handler;
    SMsgReaderV3 reader{&handler, &in};
};

} // namespace

// Sends one message of each client type back to back, so a reader that consumes a byte too many or
// too few in one of them also spoils those that follow.
TEST(ServerReader, ReadsEveryClientMessage)
{
    ByteWriter w;
    w.u8(0).pad(3).bytes(pfBytes(rgb888()).data(), 16);
    w.u8(2).pad(1).u16(2).s32(0).s32(-239);
    w.u8(3).u8(1).u16(5).u16(6).u16(7).u16(8);
    w.u8(4).u8(1).pad(2).u32(0xFF0D);
    w.u8(5).u8(3).u16(640).u16(480);
    w.u8(6).pad(3).u32(5).str("hello");
    ServerReading r(w.b);
    r.readAll();

    EXPECT_TRUE(r.handler.cp.pf().equal(rgb888()));
    EXPECT_EQ(r.handler.cp.nEncodings(), 2);
    EXPECT_TRUE(r.handler.cp.supportsLocalCursor);
    // The list holds -239, the cursor pseudo-encoding, and the handler must be told of it once per
    // SetEncodings message, not once per entry.
    EXPECT_EQ(r.handler.cursorChecks, 1);
    ASSERT_EQ(r.handler.requests.size(), 1u);
    // The wire carries position and size while Rect holds two corners: x 5 + width 7 = 12 and y 6
    // + height 8 = 14.
    EXPECT_EQ(r.handler.requests[0], Rect(5, 6, 12, 14));
    EXPECT_TRUE(r.handler.incremental);
    EXPECT_EQ(r.handler.keys, (std::vector<KeyCall>{{0xFF0D, true}}));
    EXPECT_EQ(r.handler.pointer, Point(640, 480));
    EXPECT_EQ(r.handler.pointerMask, 3);
    EXPECT_EQ(r.handler.cut, std::vector<std::string>{"hello"});
}

TEST(ServerReader, ClientInitSharedFlag)
{
    // ClientInit has no type byte, so it is read with readClientInit() and not readMsg(). The
    // value 7 shows that any non-zero byte means shared, not just 1.
    ServerReading r(ByteWriter().u8(7).b);
    r.reader.readClientInit();
    EXPECT_TRUE(r.handler.shared);
}

TEST(ServerReader, UnknownTypeThrows)
{
    ServerReading r(ByteWriter().u8(9).b);
    // try with FAIL() is used where the text matters: EXPECT_THROW checks the type alone. If
    // nothing is thrown, FAIL() records the failure and leaves the test.
    try {
        r.reader.readMsg();
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "unknown message type");
    }
}

TEST(ServerReader, CutTextLimitIsMaxCutText)
{
    // The limit is inclusive: with 16 set, the text of 16 bytes is delivered and the one of 17 is
    // dropped without an exception.
    ParamGuard limit(Server::maxCutText, "16");
    ByteWriter w;
    w.u8(6).pad(3).u32(16).str(std::string(16, 'a'));
    w.u8(6).pad(3).u32(17).str(std::string(17, 'b'));
    // The stream stays in step after a skipped text.
    w.u8(4).u8(0).pad(2).u32(0x61);
    ServerReading r(w.b);
    r.readAll();
    EXPECT_EQ(r.handler.cut, std::vector<std::string>{std::string(16, 'a')});
    // The key event can be recognised only if all 17 bytes of the refused text were consumed;
    // otherwise the reader would take a 'b' for a message type.
    EXPECT_EQ(r.handler.keys.size(), 1u);
}

TEST(ServerReader, CutTextWithTopBitSetIsSkippedNotAllocated)
{
    // Read as a signed 32-bit number this length is negative and would slip under a plain upper
    // limit. It has to count as too long: the reader tries to skip it, runs out after the five
    // bytes present, and no text reaches the handler.
    ServerReading r(ByteWriter().u8(6).pad(3).u32(0x80000010).str("short").b);
    EXPECT_THROW(r.readAll(), rdr::EndOfStream);
    EXPECT_TRUE(r.handler.cut.empty());
}

TEST(ServerReader, TruncatedMessagesEndTheStream)
{
    // The full message is 16 bytes: type, padding, a two-byte count and three encodings of four
    // bytes. Every proper prefix is tried. The loop starts at 1 because readAll() on an empty
    // block would not throw.
    const Bytes whole = ByteWriter().u8(2).pad(1).u16(3).s32(0).s32(1).s32(-239).b;
    for (size_t len = 1; len < whole.size(); len++) {
        ServerReading r(Bytes(whole.begin(), whole.begin() + len));
        EXPECT_THROW(r.readAll(), rdr::EndOfStream) << len;
        // The encodings take effect only once the whole list has been read. Even the prefix of 15
        // bytes, which holds two complete entries, must leave the connection's list empty.
        EXPECT_EQ(r.handler.cp.nEncodings(), 0);
    }
}

// The list is in order of preference. 3 comes first but has no encoder, so the choice falls on 0,
// the next entry; the negative numbers and 1 switch features on and are not candidates.
TEST(ConnParams, EncodingListSetsFlagsAndEarliestEncoder)
{
    ConnParams cp;
    // Desktop resizing is assumed until the viewer sends its first list, and from then on the list
    // alone decides: the empty one below turns it off.
    EXPECT_TRUE(cp.supportsDesktopResize);
    const int32_t list[] = {3, 0, -223, 1, -239, -224, 9};
    cp.setEncodings(7, list);
    EXPECT_EQ(cp.currentEncoding(), 0);
    EXPECT_TRUE(cp.useCopyRect);
    EXPECT_TRUE(cp.supportsLocalCursor);
    EXPECT_TRUE(cp.supportsDesktopResize);
    EXPECT_TRUE(cp.supportsLastRect);

    // Each call replaces the earlier state entirely and does not add to it. With nothing listed
    // the encoding falls back to 0, raw, and all the flags are cleared.
    cp.setEncodings(0, nullptr);
    EXPECT_EQ(cp.currentEncoding(), 0);
    EXPECT_FALSE(cp.useCopyRect);
    EXPECT_FALSE(cp.supportsLocalCursor);
    EXPECT_FALSE(cp.supportsDesktopResize);
    EXPECT_FALSE(cp.supportsLastRect);
    EXPECT_EQ(cp.nEncodings(), 0);
}

TEST(ConnParams, PixelFormatsOtherThan8_16_32AreRefused)
{
    ConnParams cp;
    PixelFormat pf = rgb888();
    pf.bpp = 24;
    try {
        cp.setPF(pf);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "setPF: not 8, 16 or 32 bpp?");
    }
}

namespace {

// The viewer's counterpart to RecordingSHandler. The constructor gives it a framebuffer of 128 x
// 64 at 32 bits per pixel, because the reader checks rectangles against cp and takes the size of a
// pixel from its format.
class RecordingCHandler : public CMsgHandler
{
public:
    RecordingCHandler()
    {
        cp.width = 128;
        cp.height = 64;
        cp.setPF(rgb888());
    }
    void framebufferUpdateStart() override { starts++; }
    void framebufferUpdateEnd() override { ends++; }
    void setCursor(int w, int h, const Point& hs, const void*, const void* mask) override
    {
        // Packs hotspot and size into one Rect so that a single comparison covers both: hotspot
        // (2,1) with size 7 x 3 becomes (2,1)-(9,4).
        cursor = Rect(hs.x, hs.y, hs.x + w, hs.y + h);
        cursorMaskFirst = *static_cast<const uint8_t*>(mask);
    }
    void setColourMapEntries(int first, int count, const uint16_t* rgbs) override
    {
        mapFirst = first;
        mapCount = count;
        // There are three values per entry, so this is the blue of the last one. With two entries
        // it is index 5, which shows that the whole array arrived.
        mapLast = rgbs[count * 3 - 1];
    }
    void serverCutText(const char* text, int len) override { cut.emplace_back(text, len); }
    void bell() override { bells++; }
    void beginRect(const Rect& r, int) override { began.push_back(r); }
    void imageRect(const Rect& r, const void* pixels) override
    {
        images.push_back(r);
        const auto* p = static_cast<const uint8_t*>(pixels);
        // Four bytes per pixel, matching the format set in the constructor; a test that changes
        // the format would have to change this too. Bytes are appended in order of arrival, so
        // successive bands join into one image.
        imageBytes.insert(imageBytes.end(), p, p + r.area() * 4);
    }

    int starts = 0, ends = 0, bells = 0;
    Rect cursor;
    int cursorMaskFirst = -1;
    int mapFirst = -1, mapCount = -1, mapLast = -1;
    std::vector<std::string> cut;
    std::vector<Rect> began;
    std::vector<Rect> images;
    Bytes imageBytes;
};

// Built like ServerReading, with the same dependence on member order, but without readAll(): the
// viewer's readMsg() handles an update in steps, the header in one call and then one rectangle per
// call, and the tests check the state between them.
struct ViewerReading
{
    explicit ViewerReading(const Bytes& data) : bytes(data), in(bytes.data(), bytes.size()) {}
    Bytes bytes;
    rdr::MemInStream in;
    RecordingCHandler handler;
    CMsgReaderV3 reader{&handler, &in};
};

// Appends the 12-byte rectangle header: position, size and signed encoding number. Returns the
// writer so that the rectangle's data can be chained on.
ByteWriter& rectHeader(ByteWriter& w, int x, int y, int wd, int ht, int enc)
{
    return w.u16(x).u16(y).u16(wd).u16(ht).s32(enc);
}

} // namespace

TEST(ViewerReader, LastRectEndsTheUpdateEarly)
{
    ByteWriter w;
    // Two rectangles are announced but only the marker follows. The second readMsg() must
    // therefore end the update although one rectangle is still owed.
    w.u8(0).pad(1).u16(2);
    rectHeader(w, 0, 0, 0, 0, -224);
    ViewerReading r(w.b);
    r.reader.readMsg();
    r.reader.readMsg();
    EXPECT_EQ(r.handler.starts, 1);
    EXPECT_EQ(r.handler.ends, 1);
}

TEST(ViewerReader, EmptyUpdateEndsAtOnce)
{
    ByteWriter w;
    w.u8(0).pad(1).u16(0);
    w.u8(2);
    ViewerReading r(w.b);
    r.reader.readMsg();
    EXPECT_EQ(r.handler.starts, 1);
    EXPECT_EQ(r.handler.ends, 1);
    // The next message is read as a message, not as a rectangle.
    r.reader.readMsg();
    EXPECT_EQ(r.handler.bells, 1);
}

TEST(ViewerReader, CursorReadsPixelsThenMask)
{
    ByteWriter w;
    w.u8(0).pad(1).u16(1);
    // The pixels take 7 x 3 x 4 = 84 bytes. A mask row of 7 bits fills one byte, so three rows are
    // 0xFE, 0 and 0. The final 2 belongs to the next message and must be the one byte left in the
    // stream.
    rectHeader(w, 2, 1, 7, 3, -239).pad(84).u8(0xFE).u8(0).u8(0).u8(2);
    ViewerReading r(w.b);
    r.reader.readMsg();
    r.reader.readMsg();
    EXPECT_EQ(r.handler.cursor, Rect(2, 1, 9, 4));
    EXPECT_EQ(r.handler.cursorMaskFirst, 0xFE);
    EXPECT_EQ(r.in.avail(), 1u);
    EXPECT_EQ(r.handler.ends, 1);
}

TEST(ViewerReader, OversizedCursorIsBadDataBeforeAnyAllocation)
{
    ByteWriter w;
    w.u8(0).pad(1).u16(1);
    // No pixel data follows. Getting BadDataException and not EndOfStream shows that the size
    // itself is refused before the reader tries to fetch the pixels.
    rectHeader(w, 0, 0, 65535, 65535, -239);
    ViewerReading r(w.b);
    r.reader.readMsg();
    EXPECT_THROW(r.reader.readMsg(), rdr::BadDataException);
}

TEST(ViewerReader, RectMustLieInsideTheFramebuffer)
{
    // The framebuffer is 128 wide and the rectangle starts at 100. Width 28 ends exactly on the
    // edge and is accepted; 29 ends at 129 and is refused. The pixel data is complete in both
    // cases, so the position alone makes the difference.
    for (int width : {28, 29}) {
        ByteWriter w;
        w.u8(0).pad(1).u16(1);
        rectHeader(w, 100, 0, width, 1, 0).pad(width * 4);
        ViewerReading r(w.b);
        r.reader.readMsg();
        if (width == 28) {
            r.reader.readMsg();
            EXPECT_EQ(r.handler.images.size(), 1u);
        } else {
            try {
                r.reader.readMsg();
                FAIL();
            } catch (rdr::BadDataException& e) {
                EXPECT_STREQ(e.str(), "Rect too big");
            }
        }
    }
}

TEST(ViewerReader, EncodingWithoutDecoderIsBadData)
{
    // 3 and 4 lie within the registry's range but have no decoder; 300 and -5 lie outside it and
    // must be refused in the same way, without being used as an index.
    for (int enc : {3, 4, 300, -5}) {
        ByteWriter w;
        w.u8(0).pad(1).u16(1);
        rectHeader(w, 0, 0, 1, 1, enc).pad(4);
        ViewerReading r(w.b);
        r.reader.readMsg();
        try {
            r.reader.readMsg();
            FAIL() << enc;
        } catch (rdr::BadDataException& e) {
            EXPECT_STREQ(e.str(), "Unknown rect encoding") << enc;
        }
    }
}

TEST(ViewerReader, UnknownMessageTypeIsReportedAndThrown)
{
    ViewerReading r(ByteWriter().u8(7).b);
    // The type number appears only in the line on stderr, so the output is captured to check it as
    // well as the exception.
    testing::internal::CaptureStderr();
    EXPECT_THROW(r.reader.readMsg(), rdr::Exception);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "unknown message type 7\n");
}

TEST(ViewerReader, ColourMapRangeIsChecked)
{
    {
        ByteWriter w;
        // First entry 10, count 2, then the two colours as red, green and blue: 1 2 3 and 4 5 6.
        w.u8(1).pad(1).u16(10).u16(2).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6);
        ViewerReading r(w.b);
        r.reader.readMsg();
        EXPECT_EQ(r.handler.mapFirst, 10);
        EXPECT_EQ(r.handler.mapCount, 2);
        EXPECT_EQ(r.handler.mapLast, 6);
    }
    {
        // 65000 + 1000 = 66000 runs past the 65536 entries that 16-bit indices can address. No
        // colours follow, and mapCount staying at -1 shows that the handler was not called.
        ViewerReading r(ByteWriter().u8(1).pad(1).u16(65000).u16(1000).b);
        EXPECT_THROW(r.reader.readMsg(), rdr::BadDataException);
        EXPECT_EQ(r.handler.mapCount, -1);
    }
}

TEST(ViewerReader, DefaultHandlersRefuseColourMapsAndServerInit)
{
    CMsgHandler plain;
    try {
        plain.setColourMapEntries(0, 1, nullptr);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "CMsgHandler::setColourMapEntries called");
    }
    try {
        plain.serverInit();
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "CMsgHandler::serverInit called");
    }
}

TEST(ViewerReader, LongServerCutTextIsSkipped)
{
    // One byte over the limit, with the whole text supplied. The reader has to consume all of it,
    // or the short text after it would not be found at its start.
    const uint32_t tooLong = CMsgReader::kMaxCutText + 1;
    ByteWriter w;
    w.u8(3).pad(3).u32(tooLong).pad(tooLong);
    w.u8(3).pad(3).u32(2).str("ok");
    ViewerReading r(w.b);
    testing::internal::CaptureStderr();
    r.reader.readMsg();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cut text too long (262145 bytes) - ignoring\n");
    r.reader.readMsg();
    EXPECT_EQ(r.handler.cut, std::vector<std::string>{"ok"});
}

TEST(ViewerReader, RawRectangleArrivesRowByRow)
{
    ByteWriter w;
    w.u8(0).pad(1).u16(1);
    rectHeader(w, 4, 5, 3, 2, 0);
    Bytes pixels;
    for (int i = 0; i < 24; i++)
        pixels.push_back(static_cast<uint8_t>(i));
    w.bytes(pixels.data(), pixels.size());
    ViewerReading r(w.b);
    r.reader.readMsg();
    r.reader.readMsg();
    // One imageRect() call per row, each with a rectangle one pixel high, in order from the top.
    // The 3 x 2 pixels are 24 bytes, and the two calls together must return exactly those.
    EXPECT_EQ(r.handler.images, (std::vector<Rect>{Rect(4, 5, 7, 6), Rect(4, 6, 7, 7)}));
    EXPECT_EQ(r.handler.imageBytes, pixels);
    EXPECT_EQ(r.handler.ends, 1);
}

TEST(ViewerReader, ServerInitHandsOverSizeFormatAndName)
{
    ByteWriter w;
    w.u16(1024).u16(768).bytes(pfBytes(rgb888()).data(), 16).u32(4).str("desk");
    ViewerReading r(w.b);
    // Counts serverInit() calls, which the base handler refuses with an exception. The reader
    // inside ViewerReading is tied to its own handler, so a second reader is set up here on the
    // same stream.
    struct InitHandler : RecordingCHandler
    {
        void serverInit() override { inits++; }
        int inits = 0;
    } handler;
    CMsgReaderV3 reader(&handler, &r.in);
    reader.readServerInit();
    EXPECT_EQ(handler.inits, 1);
    EXPECT_EQ(handler.cp.width, 1024);
    EXPECT_EQ(handler.cp.height, 768);
    EXPECT_STREQ(handler.cp.name(), "desk");
}

// --- Server-side writer ---

namespace {

// An image source that needs no framebuffer: byte i of the buffer is i modulo 256, at four bytes
// per pixel, and the stride is ignored. The pattern repeats every 64 pixels, so it compresses
// well. The recorded rectangles show how an encoder divides its work.
class CountingGetter : public ImageGetter
{
public:
    void getImage(void* buf, const Rect& r, int) override
    {
        calls.push_back(r);
        auto* p = static_cast<uint8_t*>(buf);
        for (long long i = 0; i < r.area() * 4; i++)
            p[i] = static_cast<uint8_t>(i);
    }
    std::vector<Rect> calls;
};

// The writer asks for the cursor while it is writing an update, and this answers by calling back
// into the same writer. The cursor is 2 x 1 pixels: 8 bytes of colour and one mask byte, so the
// second mask byte must not be sent.
class CursorWriter : public WriteSetCursorCallback
{
public:
    explicit CursorWriter(SMsgWriter* w) : writer(w) {}
    void writeSetCursorCallback() override
    {
        calls++;
        const uint8_t data[8] = {};
        const uint8_t mask[2] = {0x80, 0x40};
        writer->writeSetCursor(2, 1, Point(1, 0), data, mask);
    }
    SMsgWriter* writer;
    int calls = 0;
};

// Holds everything a server-side writer needs. cp and out are declared before the writer that
// points at them, so they also outlive it. The writer is created before the constructor body runs,
// so it has to read size and format through cp when it needs them.
struct WriterFixture
{
    WriterFixture()
    {
        cp.width = 128;
        cp.height = 64;
        cp.setPF(rgb888());
        cp.setName("n");
    }
    ConnParams cp;
    CaptureOutStream out;
    std::unique_ptr<SMsgWriterV3> writer = std::make_unique<SMsgWriterV3>(&cp, &out);
    CountingGetter ig;
};

} // namespace

TEST(ServerWriter, StagedUpdateCarriesTheExactCount)
{
    WriterFixture f;
    // Called without a count, the update is staged: the rectangles are held back until the end,
    // when the real number can go into the header.
    f.writer->writeFramebufferUpdateStart();
    Rect actual;
    EXPECT_TRUE(f.writer->writeRect(Rect(0, 0, 2, 2), &f.ig, &actual));
    EXPECT_TRUE(f.writer->writeRect(Rect(10, 10, 11, 11), &f.ig, &actual));
    // Nothing leaves before the count is known.
    EXPECT_TRUE(f.out.take().empty());
    EXPECT_EQ(f.out.pending(), 0u);
    f.writer->writeFramebufferUpdateEnd();

    const Bytes b = f.out.take();
    ByteReader r(b);
    EXPECT_EQ(r.u8(), 0u);
    r.skip(1);
    EXPECT_EQ(r.u16(), 2u);
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.u16(), 2u);
    EXPECT_EQ(r.u16(), 2u);
    EXPECT_EQ(r.s32(), 0);
    r.skip(16);
    EXPECT_EQ(r.u16(), 10u);
    // The rest of the second rectangle: y, width and height (6 bytes), the encoding (4) and its
    // single pixel (4).
    r.skip(6 + 4 + 4);
    EXPECT_EQ(r.left(), 0u);
}

namespace {

// A socket stream whose window holds a whole update: bytes pass on only when flushed.
class WideWindowStream : public rdr::OutStream
{
public:
    // The window of 1,048,576 bytes is far larger than any update written here, so bytes are
    // passed on only when the writer itself calls flush().
    WideWindowStream() : m_window(1 << 20)
    {
        m_pPtr = m_window.data();
        m_pEnd = m_window.data() + m_window.size();
    }
    // Bytes already passed on plus those still in the window. The total does not change on a
    // flush, and passed == length() means that nothing is waiting.
    size_t length() const override { return passed + static_cast<size_t>(m_pPtr - m_window.data()); }
    void flush() override
    {
        passed += static_cast<size_t>(m_pPtr - m_window.data());
        m_pPtr = m_window.data();
    }
    size_t passed = 0;

protected:
    // Throws instead of flushing, since a silent flush here would look like one made by the
    // writer.
    size_t overrun(size_t, size_t) override { throw rdr::Exception("window exceeded"); }

private:
    std::vector<uint8_t> m_window;
};

} // namespace

TEST(ServerWriter, StreamedUpdatesLeaveInPortionsAsRectanglesFinish)
{
    // Raw rectangles of 100 x 50 pixels are 20,000 bytes, more than a portion; 4 x 4 ones
    // are 64 bytes. The getter's repeating bytes make a Tight rectangle of 256 x 128 pixels a
    // few hundred bytes, but its area ends a portion; one of 64 x 64 does neither.
    struct Case
    {
        bool staged;
        int encoding;
        Rect rect;
        // Whether finishing the first rectangle must already have sent bytes on, which is what
        // separates the six cases.
        bool passedAfterFirst;
    };
    const Case cases[] = {
        {false, encodingRaw, Rect(0, 0, 100, 50), true},
        {false, encodingRaw, Rect(0, 0, 4, 4), false},
        {true, encodingRaw, Rect(0, 0, 100, 50), false},
        {false, encodingTight, Rect(0, 0, 256, 128), true},
        {false, encodingTight, Rect(0, 0, 64, 64), false},
        {true, encodingTight, Rect(0, 0, 256, 128), false},
    };
    for (const Case& c : cases) {
        ConnParams cp;
        cp.width = 256;
        cp.height = 128;
        cp.setPF(rgb888());
        WideWindowStream out;
        SMsgWriterV3 writer(&cp, &out);
        CountingGetter ig;
        // The count given to a streamed update goes out at once in the header, so it must match
        // the three writeRect() calls below.
        if (c.staged)
            writer.writeFramebufferUpdateStart();
        else
            writer.writeFramebufferUpdateStart(3);
        Rect actual;
        writer.writeRect(c.rect, c.encoding, &ig, &actual);
        const auto what = [&] {
            return std::string(encodingName(c.encoding)) + (c.staged ? " staged " : " ") +
                   std::to_string(c.rect.width());
        };
        EXPECT_EQ(out.passed > 0, c.passedAfterFirst) << what();
        if (c.passedAfterFirst) {
            // Everything the finished rectangle wrote has left.
            EXPECT_EQ(out.passed, out.length()) << what();
        } else if (!c.staged) {
            // A streamed update may hold back data only while it is below one portion.
            EXPECT_LT(out.length(), SMsgWriterV3::kStreamPortion) << what();
        }
        writer.writeRect(c.rect, c.encoding, &ig, &actual);
        writer.writeRect(c.rect, c.encoding, &ig, &actual);
        writer.writeFramebufferUpdateEnd();
        EXPECT_EQ(out.passed, out.length()) << what();
        if (c.encoding == encodingRaw) {
            // A 4-byte message header, then three rectangles of 12 header bytes and four bytes per
            // pixel. For 100 x 50 that is 4 + 3 x 20,012 = 60,040, the same whether staged or
            // streamed.
            EXPECT_EQ(out.passed, 4u + 3u * (12u + static_cast<size_t>(c.rect.area()) * 4u));
        }
    }
}

TEST(ServerWriter, UnknownCountEndsWithLastRectMarker)
{
    WriterFixture f;
    // 0xFFFF stands for a count that is not known in advance. It goes out as it is, and the end of
    // the update is then marked by an empty rectangle with encoding -224.
    f.writer->writeFramebufferUpdateStart(0xFFFF);
    Rect actual;
    f.writer->writeRect(Rect(0, 0, 1, 1), &f.ig, &actual);
    f.writer->writeFramebufferUpdateEnd();
    const Bytes b = f.out.take();
    ByteReader r(b);
    EXPECT_EQ(r.u8(), 0u);
    r.skip(1);
    EXPECT_EQ(r.u16(), 0xFFFFu);
    r.skip(12 + 4);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.u32(), 0u);
    EXPECT_EQ(r.s32(), -224);
    EXPECT_EQ(r.left(), 0u);
}

TEST(ServerWriter, AnnouncedCountIsEnforced)
{
    {
        WriterFixture f;
        f.writer->writeFramebufferUpdateStart(1);
        Rect actual;
        f.writer->writeRect(Rect(0, 0, 1, 1), &f.ig, &actual);
        try {
            // One rectangle too many is refused as it starts; in the second block, one too few is
            // noticed only when the update ends. Either would leave the viewer reading the stream
            // out of step.
            f.writer->writeRect(Rect(0, 0, 1, 1), &f.ig, &actual);
            FAIL();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::startRect: nRects out of sync");
        }
    }
    {
        WriterFixture f;
        f.writer->writeFramebufferUpdateStart(2);
        Rect actual;
        f.writer->writeRect(Rect(0, 0, 1, 1), &f.ig, &actual);
        try {
            f.writer->writeFramebufferUpdateEnd();
            FAIL();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "SMsgWriterV3::writeFramebufferUpdateEnd: nRects out of sync");
        }
    }
}

TEST(ServerWriter, PendingCursorAndDesktopSizeAreCounted)
{
    WriterFixture f;
    CursorWriter cw(f.writer.get());
    f.writer->cursorChange(&cw);
    EXPECT_TRUE(f.writer->writeSetDesktopSize());
    EXPECT_TRUE(f.writer->needFakeUpdate());
    // The caller announces no rectangles of its own, yet the header must say 2: the writer adds
    // the pending cursor and desktop size, and sends them in that order.
    f.writer->writeFramebufferUpdateStart(0);
    f.writer->writeFramebufferUpdateEnd();
    EXPECT_EQ(cw.calls, 1);
    // Both were used up by this update, so they are not sent again.
    EXPECT_FALSE(f.writer->needFakeUpdate());

    const Bytes b = f.out.take();
    ByteReader r(b);
    r.skip(2);
    EXPECT_EQ(r.u16(), 2u);
    EXPECT_EQ(r.u16(), 1u);  // hotspot
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.u16(), 2u);
    EXPECT_EQ(r.u16(), 1u);
    EXPECT_EQ(r.s32(), -239);
    r.skip(8);
    EXPECT_EQ(r.u8(), 0x80u);
    r.skip(4);
    EXPECT_EQ(r.u16(), 128u);
    EXPECT_EQ(r.u16(), 64u);
    EXPECT_EQ(r.s32(), -223);
    EXPECT_EQ(r.left(), 0u);
}

TEST(ServerWriter, DesktopSizeNeedsTheViewersSupport)
{
    WriterFixture f;
    f.cp.supportsDesktopResize = false;
    // False tells the caller that the viewer cannot be informed this way, and nothing must stay
    // pending for a later update.
    EXPECT_FALSE(f.writer->writeSetDesktopSize());
    EXPECT_FALSE(f.writer->needFakeUpdate());
}

TEST(ServerWriter, NoOtherMessageWhileAnUpdateIsStaged)
{
    WriterFixture f;
    f.writer->writeFramebufferUpdateStart();
    try {
        f.writer->writeBell();
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "startMsg called while writing an update?");
    }
}

TEST(ServerWriter, SimpleMessageLayouts)
{
    WriterFixture f;
    f.writer->writeServerInit();
    EXPECT_EQ(f.out.take(), ByteWriter().u16(128).u16(64).bytes(pfBytes(rgb888()).data(), 16).u32(1).str("n").b);
    f.writer->writeBell();
    EXPECT_EQ(f.out.take(), ByteWriter().u8(2).b);
    f.writer->writeServerCutText("xyz", 3);
    EXPECT_EQ(f.out.take(), ByteWriter().u8(3).pad(3).u32(3).str("xyz").b);

    struct Grey : ColourMap
    {
        // Makes each colour depend on its index, so the expected bytes show that the lookup starts
        // at the first entry sent: 4 gives 1024 and 5 gives 1280.
        void lookup(int i, int* r, int* g, int* b) override { *r = *g = *b = i * 256; }
    } map;
    f.writer->writeSetColourMapEntries(4, 2, &map);
    EXPECT_EQ(f.out.take(),
              ByteWriter().u8(1).pad(1).u16(4).u16(2).u16(1024).u16(1024).u16(1024).u16(1280).u16(1280).u16(1280).b);
}

TEST(ServerWriter, CopiesGoFirstAndAgainstTheirDirection)
{
    WriterFixture f;
    UpdateInfo ui;
    // These are the destinations. The source of each is found by subtracting the delta: 30 - 5 =
    // 25 and 10 - 5 = 5, the source positions expected below.
    ui.copied = Region(Rect(10, 0, 20, 10)).unite(Region(Rect(30, 0, 40, 10)));
    ui.copy_delta = Point(5, 0);
    ui.changed = Region(Rect(0, 20, 4, 22));
    Region updated;
    f.writer->writeFramebufferUpdate(ui, &f.ig, &updated);
    EXPECT_EQ(updated, ui.copied.unite(ui.changed));

    const Bytes b = f.out.take();
    ByteReader r(b);
    r.skip(2);
    // The count covers both copies and the changed rectangle. With the picture moving right, a
    // left copy done first could overwrite pixels that a copy further right still has to read. The
    // changed area comes last because copies must read the viewer's old contents.
    EXPECT_EQ(r.u16(), 3u);
    // Moving right: the rightmost copy goes first.
    EXPECT_EQ(r.u16(), 30u);
    r.skip(6);
    EXPECT_EQ(r.s32(), 1);
    EXPECT_EQ(r.u16(), 25u);
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.u16(), 10u);
    r.skip(6);
    EXPECT_EQ(r.s32(), 1);
    EXPECT_EQ(r.u16(), 5u);
    r.skip(2);
    EXPECT_EQ(r.u16(), 0u);
    EXPECT_EQ(r.u16(), 20u);
    r.skip(4);
    EXPECT_EQ(r.s32(), 0);
}

TEST(ServerWriter, StatisticsAreLoggedOnDestruction)
{
    CaptureLogger log("stats");
    // The log has to be set up before the inner block, because the writer logs its totals when the
    // fixture is destroyed at the end of that block.
    LogWriter::setLogParams("SMsgWriter:stats:100");
    {
        WriterFixture f;
        f.writer->writeFramebufferUpdateStart();
        Rect actual;
        f.writer->writeRect(Rect(0, 0, 4, 1), &f.ig, &actual);
        f.writer->writeCopyRect(Rect(0, 1, 4, 2), 0, 0);
        f.writer->writeFramebufferUpdateEnd();
    }
    std::vector<std::string> texts;
    for (const LoggedLine& l : log.lines)
        texts.push_back(l.text);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "framebuffer updates 1");
    // The raw rectangle is a 12-byte header and 4 pixels of 4 bytes, 28 in all; the copy is a
    // header and a 4-byte source position, 16. The copy is left out of the ratio, which is
    // therefore 28 / 28.
    EXPECT_EQ(texts[1], "  raw rects 1, bytes 28");
    EXPECT_EQ(texts[2], "  copyRect rects 1, bytes 16");
    EXPECT_EQ(texts[3], "  raw bytes equivalent 28, compression ratio 1.000000");
}

TEST(RawEncoding, BandsFollowTheWritersBuffer)
{
    WriterFixture f;
    int nPixels = 0;
    // Fixes the writer's buffer at 150 pixels. A row of 100 fits once but not twice, so the
    // encoder must fetch the image in three bands of one row each.
    f.writer->getImageBuf(150, 0, &nPixels);
    EXPECT_EQ(nPixels, 150);
    f.writer->writeFramebufferUpdateStart();
    // A recognisable value set beforehand: the raw encoder returns true and leaves actual
    // untouched.
    Rect actual(1, 2, 3, 4);
    EXPECT_TRUE(f.writer->writeRect(Rect(0, 0, 100, 3), &f.ig, &actual));
    EXPECT_EQ(actual, Rect(1, 2, 3, 4));
    f.writer->writeFramebufferUpdateEnd();
    EXPECT_EQ(f.ig.calls, (std::vector<Rect>{Rect(0, 0, 100, 1), Rect(0, 1, 100, 2), Rect(0, 2, 100, 3)}));
    EXPECT_EQ(f.out.take().size(), 4u + 12u + 3u * 400u);
}

TEST(RawEncoding, ZeroHeightRectIsOnlyAHeader)
{
    WriterFixture f;
    f.writer->writeFramebufferUpdateStart();
    Rect actual;
    f.writer->writeRect(Rect(0, 0, 10, 0), &f.ig, &actual);
    f.writer->writeFramebufferUpdateEnd();
    EXPECT_EQ(f.out.take().size(), 4u + 12u);
    EXPECT_TRUE(f.ig.calls.empty());
}

TEST(RawEncoding, EncoderAndDecoderAgree)
{
    WriterFixture f;
    // The rectangle lies one pixel inside the 9 x 5 desktop on every side, so a mistake in the
    // stride or in the starting offset changes the pixels received.
    FakeDesktop desk(9, 5);
    f.writer->writeFramebufferUpdateStart();
    Rect actual;
    f.writer->writeRect(Rect(1, 1, 8, 4), &desk.fb, &actual);
    f.writer->writeFramebufferUpdateEnd();

    ViewerReading r(f.out.take());
    r.reader.readMsg();
    r.reader.readMsg();
    // An assertion that stops the test, because the loops below index into these bytes.
    ASSERT_EQ(r.handler.imageBytes.size(), 7u * 3u * 4u);
    for (int y = 1; y < 4; y++)
        for (int x = 1; x < 8; x++) {
            uint32_t v;
            // Received rows are 7 pixels wide and start at (1,1), so both coordinates are shifted
            // back by one. Copying the four bytes avoids reading a 32-bit value through a byte
            // pointer.
            std::memcpy(&v, &r.handler.imageBytes[((y - 1) * 7 + (x - 1)) * 4], 4);
            EXPECT_EQ(v, patternPixel(x, y)) << x << "," << y;
        }
}

// --- Viewer-side writer ---

TEST(ViewerWriter, AnnouncesPseudoEncodingsPreferredAndTheRest)
{
    ConnParams cp;
    cp.supportsLocalCursor = true;
    CaptureOutStream out;
    CMsgWriterV3 w(&cp, &out);
    // 3 has no decoder, so it is not announced as preferred.
    w.writeSetEncodings(3, true);
    const Bytes b = out.take();
    ByteReader r(b);
    EXPECT_EQ(r.u8(), 2u);
    r.skip(1);
    const unsigned n = r.u16();
    std::vector<int32_t> list;
    for (unsigned i = 0; i < n; i++)
        list.push_back(r.s32());
    // Guards the fixed positions below: cursor, desktop size and copyRect lead, and raw closes the
    // list. Everything from position 3 on must be an encoding the viewer can decode.
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0], -239);
    EXPECT_EQ(list[1], -223);
    EXPECT_EQ(list[2], 1);
    EXPECT_EQ(list.back(), 0);
    for (size_t i = 3; i < list.size(); i++)
        EXPECT_TRUE(Decoder::supported(list[i])) << list[i];
}

TEST(ViewerWriter, PointerIsClampedToTheFramebuffer)
{
    ConnParams cp;
    cp.width = 1280;
    cp.height = 720;
    CaptureOutStream out;
    CMsgWriterV3 w(&cp, &out);
    // Clamping must come before the coordinates are cut to 16 bits: 70000 would otherwise go out
    // as 4464. The largest valid y is 719, one less than the height.
    w.pointerEvent(Point(-5, 70000), 1);
    EXPECT_EQ(out.take(), ByteWriter().u8(5).u8(1).u16(0).u16(719).b);
}

TEST(ViewerWriter, MessageLayouts)
{
    ConnParams cp;
    CaptureOutStream out;
    CMsgWriterV3 w(&cp, &out);
    w.writeClientInit(true);
    EXPECT_EQ(out.take(), ByteWriter().u8(1).b);
    w.writeSetPixelFormat(rgb888());
    EXPECT_EQ(out.take(), ByteWriter().u8(0).pad(3).bytes(pfBytes(rgb888()).data(), 16).b);
    w.writeFramebufferUpdateRequest(Rect(1, 2, 11, 22), false);
    // The corners (1,2) and (11,22) are turned back into position and size, 10 x 20.
    EXPECT_EQ(out.take(), ByteWriter().u8(3).u8(0).u16(1).u16(2).u16(10).u16(20).b);
    w.keyEvent(0xFFE1, true);
    EXPECT_EQ(out.take(), ByteWriter().u8(4).u8(1).pad(2).u32(0xFFE1).b);
    w.clientCutText("ab", 2);
    EXPECT_EQ(out.take(), ByteWriter().u8(6).pad(3).u32(2).str("ab").b);
}

// --- Registries ---

TEST(EncodingNames, Table)
{
    EXPECT_STREQ(encodingName(0), "raw");
    EXPECT_STREQ(encodingName(1), "copyRect");
    EXPECT_STREQ(encodingName(2), "RRE");
    EXPECT_STREQ(encodingName(4), "CoRRE");
    EXPECT_STREQ(encodingName(5), "hextile");
    EXPECT_STREQ(encodingName(7), "Tight");
    EXPECT_STREQ(encodingName(8), "Video");
    EXPECT_STREQ(encodingName(16), "ZRLE");
    // Gaps in the table, the number just past its end and negative pseudo-encodings all get the
    // same placeholder text, never a null pointer.
    for (int n : {3, 6, 9, 10, 11, 12, 13, 14, 15, 17, -239, -224})
        EXPECT_STREQ(encodingName(n), "[unknown encoding]") << n;
}

namespace {
// Has the plain function form that the registry takes as a factory. createEncoder() returns an
// owning pointer, so release() passes ownership of the new encoder to the caller.
Encoder* makeRawEncoder(SMsgWriter* w)
{
    return Encoder::createEncoder(encodingRaw, w).release();
}
Decoder* makeRawDecoder(CMsgReader* r)
{
    return Decoder::createDecoder(encodingRaw, r).release();
}
} // namespace

TEST(Registries, SupportOnlyRegisteredNumbersInRange)
{
    EXPECT_TRUE(Encoder::supported(0));
    EXPECT_TRUE(Decoder::supported(0));
    // -1 and 256 lie just outside the valid range of 0 to 255. 1 and 4 are inside it and have
    // names, but nothing is registered for them; a null result, not an exception, tells the caller
    // so.
    for (int n : {-1, 1, 4, 256}) {
        EXPECT_FALSE(Encoder::supported(n)) << n;
        EXPECT_FALSE(Decoder::supported(n)) << n;
        EXPECT_EQ(Encoder::createEncoder(n, nullptr), nullptr);
        EXPECT_EQ(Decoder::createDecoder(n, nullptr), nullptr);
    }
}

TEST(Registries, OutOfRangeRegistrationThrows)
{
    for (int n : {-1, 256}) {
        try {
            Encoder::registerEncoder(n, makeRawEncoder);
            FAIL();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "Encoder::registerEncoder: encoding out of range");
        }
        try {
            Decoder::registerDecoder(n, makeRawDecoder);
            FAIL();
        } catch (rdr::Exception& e) {
            EXPECT_STREQ(e.str(), "Decoder::registerDecoder: encoding out of range");
        }
    }
}

TEST(Registries, ReplacingIsReportedAndTheNewFactoryWins)
{
    testing::internal::CaptureStderr();
    // The registry is shared by the whole test program and nothing here takes an entry out again,
    // so the number must be one that no other test expects to be free.
    Encoder::registerEncoder(200, makeRawEncoder);
    Decoder::registerDecoder(200, makeRawDecoder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    Encoder::registerEncoder(200, makeRawEncoder);
    Decoder::registerDecoder(200, makeRawDecoder);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Replacing existing encoder for encoding [unknown encoding] (200)\n"
              "Replacing existing decoder for encoding [unknown encoding] (200)\n");
    EXPECT_TRUE(Encoder::supported(200));
}

TEST(Registries, LaterRegistrarsOnlyCount)
{
    EXPECT_TRUE(Encoder::supported(0));  // the built-ins are in
    const int before = EncoderInit::count();
    testing::internal::CaptureStderr();
    // Constructing another registrar raises the count but must not register the built-ins a second
    // time; that would print the "Replacing existing" lines, so stderr has to stay empty.
    EncoderInit again;
    DecoderInit againToo;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(EncoderInit::count(), before + 1);
}
