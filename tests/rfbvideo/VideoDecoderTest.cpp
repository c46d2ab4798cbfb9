// The Video decoder against what a hostile or broken server may send: empty payloads,
// codecs without a decoder, frames that do not decode, lengths beyond any encoder's, blocks
// cut short, and frames that arrive in pieces.
#include "VideoTestSupport.h"

#include "CodecLoop.h"
#include "EncodingImages.h"
#include "LogCapture.h"
#include "RfbTestIo.h"
#include "TrickleInStream.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/encodings.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using rfbvideo_test::VideoRectsOf;

// The process's resident memory in bytes.
size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0;
    size_t resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

// A viewer reading from any stream into a framebuffer.
struct StreamViewer
{
    StreamViewer(rdr::InStream* is, const rfb::PixelFormat& pf, int w, int h)
        : handler(pf, w, h), reader(&handler, is)
    {
    }
    void readUpdate()
    {
        handler.updateDone = false;
        do
            reader.readMsg();
        while (!handler.updateDone);
    }
    FramebufferHandler handler;
    rfb::CMsgReaderV3 reader;
};

// A FramebufferUpdate of a Video rectangle with the given payload at (0, 0) of w x h, then a
// 2 x 1 Raw rectangle of two 32-bit pixels at (0, 0).
Bytes VideoThenRaw(int w, int h, const Bytes& payload, uint32_t length)
{
    ByteWriter out;
    out.u8(0).u8(0).u16(2);
    out.u16(0).u16(0).u16(w).u16(h).s32(rfb::encodingVideo).u32(length).bytes(payload.data(), payload.size());
    out.u16(0).u16(0).u16(2).u16(1).s32(rfb::encodingRaw);
    out.u32(0x00112233).u32(0x00445566);
    // Raw pixels are in the viewer's byte order: little-endian rgb888.
    std::reverse(out.b.end() - 8, out.b.end() - 4);
    std::reverse(out.b.end() - 4, out.b.end());
    return out.b;
}

class VideoDecoderTest : public ::testing::Test
{
protected:
    VideoDecoderTest()
    {
        rfbvideo_test::EnsureVideoReady();
        rfb::LogWriter::setLogParams("VideoDecoder:video-dec:100");
    }

    bool Logged(const std::string& text) const
    {
        return std::any_of(log.lines.begin(), log.lines.end(),
                           [&](const LoggedLine& l) { return l.text.find(text) != std::string::npos; });
    }
    // The Raw rectangle after the Video one arrived whole.
    static void ExpectRawDrawn(CodecLoop& loop)
    {
        EXPECT_EQ(loop.handler.images, 1) << "only the Raw rectangle is drawn";
        EXPECT_EQ(loop.handler.fb.data()[0], 0x33);
        EXPECT_EQ(loop.handler.fb.data()[4], 0x66);
        EXPECT_EQ(loop.input.left(), 0u) << "every byte consumed, none more";
    }

    CaptureLogger log{"video-dec"};
};

// Payloads of 0 and 1 bytes hold no frame: the decoder takes the length and those bytes and
// draws nothing.
TEST_F(VideoDecoderTest, PayloadWithoutFrameIsConsumedAndNotDrawn)
{
    for (uint32_t length : {0u, 1u}) {
        CodecLoop loop(encimg::rgb888(), 64, 48);
        loop.decode(VideoThenRaw(64, 48, Bytes(length, 0x31), length));
        ExpectRawDrawn(loop);
    }
}

TEST_F(VideoDecoderTest, CodecWithoutDecoderSkipsTheRectangle)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    Bytes payload{0xF1};
    payload.insert(payload.end(), 300, 0xAB);
    loop.decode(VideoThenRaw(64, 48, payload, static_cast<uint32_t>(payload.size())));
    EXPECT_TRUE(Logged("VIDEO_Decode_StartDecompress failed"));
    ExpectRawDrawn(loop);
}

TEST_F(VideoDecoderTest, FrameThatDoesNotDecodeSkipsTheRectangle)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    Bytes payload{0x31, 0, 0, 0, 1, 0x65};
    payload.insert(payload.end(), 200, 0x5A);
    loop.decode(VideoThenRaw(64, 48, payload, static_cast<uint32_t>(payload.size())));
    EXPECT_TRUE(Logged("VIDEO_Decode_StartDecompress success,code = 3,width = 64,height = 48,bpp = 32"));
    EXPECT_TRUE(Logged("VIDEO_Decode_Decompress failed"));
    ExpectRawDrawn(loop);
}

// A viewer whose pixels the codec layer cannot give skips every Video rectangle.
TEST_F(VideoDecoderTest, EightBitViewerSkipsTheRectangle)
{
    CodecLoop loop(encimg::bgr233(), 64, 48);
    Bytes payload{0x31};
    payload.insert(payload.end(), 100, 0x00);
    ByteWriter out;
    out.u8(0).u8(0).u16(2);
    out.u16(0).u16(0).u16(64).u16(48).s32(rfb::encodingVideo).u32(101).bytes(payload.data(), payload.size());
    out.u16(0).u16(0).u16(2).u16(1).s32(rfb::encodingRaw).u8(0x07).u8(0x38);
    loop.decode(out.b);
    EXPECT_EQ(loop.handler.images, 1);
    EXPECT_EQ(loop.handler.fb.data()[0], 0x07);
    EXPECT_EQ(loop.handler.fb.data()[1], 0x38);
    EXPECT_EQ(loop.input.left(), 0u);
}

// A length beyond the largest payload an encoder sends is bad data, found before a byte of
// the payload is read; the largest one itself is only short of bytes.
TEST_F(VideoDecoderTest, LengthAboveTheBoundIsBadData)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    const Bytes bytes = VideoThenRaw(64, 48, Bytes(64, 0x31), 4194305);
    loop.input.append(bytes.data(), bytes.size());
    const size_t headers = 4 + 12;
    loop.reader.readMsg(); // the update's header
    EXPECT_THROW(loop.reader.readMsg(), rdr::BadDataException);
    EXPECT_EQ(loop.input.pos(), headers + 4) << "only the length was read";
    EXPECT_TRUE(Logged("payload length 4194305 above 4194304"));

    CodecLoop atBound(encimg::rgb888(), 64, 48);
    const Bytes most = VideoThenRaw(64, 48, Bytes(64, 0x31), 4194304);
    atBound.input.append(most.data(), most.size());
    atBound.reader.readMsg();
    EXPECT_THROW(atBound.reader.readMsg(), rdr::EndOfStream);
    EXPECT_EQ(atBound.handler.images, 0);
}

// A frame that trickles in is read into the decoder's own buffer and decodes to the same
// picture as one that lies whole in the stream's buffer.
TEST_F(VideoDecoderTest, FrameInPiecesDecodesAsAFrameInPlace)
{
    const rfb::PixelFormat pf = encimg::rgb888();
    CodecLoop loop(pf, 320, 240);
    rfb::ManagedPixelBuffer fb(pf, 320, 240);
    Bytes updates;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        encimg::draw(fb, encimg::Picture::kDesktop, seed);
        const std::vector<uint8_t> update = loop.encode(&fb, fb.getRect(), rfb::encodingVideo);
        loop.decode(update);
        updates.insert(updates.end(), update.begin(), update.end());
    }
    TrickleInStream pieces(updates, 700);
    StreamViewer viewer(&pieces, pf, 320, 240);
    for (int i = 0; i < 3; ++i)
        viewer.readUpdate();
    EXPECT_EQ(viewer.handler.images, 3);
    EXPECT_TRUE(std::equal(viewer.handler.fb.data(), viewer.handler.fb.data() + viewer.handler.fb.dataSize(),
                           loop.handler.fb.data()));
    EXPECT_EQ(pieces.pos(), updates.size());
}

// A block that ends inside the frame ends the stream; nothing is read past the block or
// drawn, whether the stream holds the frame's start or hands it out in pieces.
TEST_F(VideoDecoderTest, BlockCutInsideTheFrameEndsTheStream)
{
    const rfb::PixelFormat pf = encimg::rgb888();
    CodecLoop source(pf, 320, 240);
    rfb::ManagedPixelBuffer fb(pf, 320, 240);
    encimg::draw(fb, encimg::Picture::kDesktop);
    const std::vector<uint8_t> update = source.encode(&fb, fb.getRect(), rfb::encodingVideo);
    ASSERT_EQ(VideoRectsOf(update).size(), 1u);
    const Bytes cut(update.begin(), update.begin() + static_cast<long>(update.size() / 2));

    CodecLoop inPlace(pf, 320, 240);
    EXPECT_THROW(inPlace.decode(cut), rdr::EndOfStream);
    EXPECT_EQ(inPlace.handler.images, 0);

    TrickleInStream pieces(cut, 100);
    StreamViewer viewer(&pieces, pf, 320, 240);
    EXPECT_THROW(viewer.readUpdate(), rdr::EndOfStream);
    EXPECT_EQ(viewer.handler.images, 0);
    EXPECT_EQ(pieces.handedOut(), cut.size());
}

} // namespace

namespace {

// A server may announce a desktop and rectangles far larger than any picture it sends. The
// viewer's framebuffer is left small here: only the reader's bounds follow the announced size.
TEST_F(VideoDecoderTest, RectangleLargerThanAnyVideoPictureIsSkippedUnopened)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    loop.handler.cp.width = 8192;
    loop.handler.cp.height = 8192;
    Bytes payload{0x31, 0, 0, 0, 1, 0x65};
    payload.insert(payload.end(), 20, 0x5A);
    loop.decode(VideoThenRaw(8192, 8192, payload, static_cast<uint32_t>(payload.size())));
    EXPECT_TRUE(Logged("Video rectangle 8192x8192 at 0,0 is larger than a video picture can be"));
    EXPECT_FALSE(Logged("VIDEO_Decode_StartDecompress success"));
    ExpectRawDrawn(loop);
}

// A rectangle within the bound whose frame does not decode takes no memory for its picture: a
// 4096 x 4096 one would otherwise hold 64 MiB from the moment the decoder opened.
TEST_F(VideoDecoderTest, PictureMemoryIsTakenOnlyOnceAPictureDecodes)
{
    CodecLoop loop(encimg::rgb888(), 64, 48);
    loop.handler.cp.width = 4096;
    loop.handler.cp.height = 4096;
    Bytes payload{0x31, 0, 0, 0, 1, 0x65};
    payload.insert(payload.end(), 200, 0x5A);
    const size_t before = ResidentBytes();
    loop.decode(VideoThenRaw(4096, 4096, payload, static_cast<uint32_t>(payload.size())));
    const size_t after = ResidentBytes();
    const size_t grown = after > before ? after - before : 0;
    EXPECT_TRUE(Logged("VIDEO_Decode_StartDecompress success,code = 3,width = 4096,height = 4096"));
    EXPECT_TRUE(Logged("VIDEO_Decode_Decompress failed"));
    EXPECT_LT(grown, size_t{32} << 20) << "resident memory grew by " << grown;
    ExpectRawDrawn(loop);
}

} // namespace
