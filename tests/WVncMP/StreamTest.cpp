// Byte streams: big-endian values across window boundaries, zlib round trips (against plain
// zlib as the independent codec), descriptor streams, and truncated input.
#include "RdrExpect.h"
#include "StreamHelpers.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/FdInStream.h"
#include "WVncMP/rdr/FdOutStream.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rdr/RandomStream.h"
#include "WVncMP/rdr/SocketInStream.h"
#include "WVncMP/rdr/ZlibInStream.h"
#include "WVncMP/rdr/ZlibOutStream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

// Returns a copy of what the stream holds, so the result can still be compared after the stream
// has been written to, cleared or destroyed.
std::vector<uint8_t> memBytes(const rdr::MemOutStream& os)
{
    return std::vector<uint8_t>(os.data(), os.data() + os.length());
}

// Gives the same bytes for the same arguments on each run, because the C++ standard fixes the
// output of mt19937. Tests rely on that when they build the expected data from a seed.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed, bool compressible)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    // The compressible form depends mainly on the position: (i / 37) % 5 gives steps of 37 equal
    // values, and about a third of the bytes get 1 added. At i = 40 the byte is 1 or 2. Values
    // stay within 0 to 5, so deflate finds repeats, while the other form is noise that hardly
    // shrinks.
    for (size_t i = 0; i < n; ++i)
        v[i] = compressible ? static_cast<uint8_t>((i / 37) % 5 + (rng() % 3 == 0)) : static_cast<uint8_t>(rng());
    return v;
}

// A mixed record of every value kind the protocol writers use.
void writeRecord(rdr::OutStream& os, int i)
{
    // A record takes 1 + 2 + 4 + 4 + 3 + 5 = 19 bytes. The round trip test counts with that 19, so
    // a field added here needs the same field in readRecord and a new size there.
    os.writeU8(static_cast<uint8_t>(i));
    os.writeU16(static_cast<uint16_t>(0x1234 + i));
    os.writeU32(0xdeadbeefu ^ static_cast<uint32_t>(i));
    // Negative for each i from 0 up, so the sign bit is set: i = 0 gives -2, which is ff ff ff fe
    // on the wire.
    os.writeS32(-i - 2);
    os.pad(3);
    const uint8_t blob[5] = {1, 2, 3, 4, static_cast<uint8_t>(i)};
    os.writeBytes(blob, sizeof(blob));
}

// Reads the fields in the order writeRecord wrote them. It must return void, since a failing
// ASSERT leaves just this function; the caller's loop goes on with a stream that then stands in
// the middle of a record, so the first reported mismatch is the one to look at.
void readRecord(rdr::InStream& is, int i)
{
    ASSERT_EQ(is.readU8(), static_cast<uint8_t>(i));
    ASSERT_EQ(is.readU16(), static_cast<uint16_t>(0x1234 + i));
    ASSERT_EQ(is.readU32(), 0xdeadbeefu ^ static_cast<uint32_t>(i));
    ASSERT_EQ(is.readS32(), -i - 2);
    // The three padding bytes are passed over without a look at their value; that they are zero is
    // checked by the big-endian test.
    is.skip(3);
    uint8_t blob[5];
    is.readBytes(blob, sizeof(blob));
    ASSERT_EQ(blob[4], static_cast<uint8_t>(i));
    ASSERT_EQ(blob[0], 1);
}

TEST(Streams, ValuesAreBigEndianOnTheWire)
{
    rdr::MemOutStream os(4);
    os.writeU16(0x1234);
    os.writeU32(0xdeadbeef);
    os.writeS32(-2);
    os.pad(2);
    os.writeS16(-3);
    // The values take 2 + 4 + 4 + 2 + 2 = 14 bytes. Negative numbers appear in two's complement,
    // so -2 as 32 bits is ff ff ff fe and -3 as 16 bits is ff fd, with the two zero padding bytes
    // between them.
    const std::vector<uint8_t> expected = {0x12, 0x34, 0xde, 0xad, 0xbe, 0xef, 0xff, 0xff,
                                           0xff, 0xfe, 0x00, 0x00, 0xff, 0xfd};
    EXPECT_EQ(memBytes(os), expected);
}

// The parameter is the window in bytes, used for the writing and the reading side alike. It must
// be at least 4: with a smaller window the helpers' overrun has no room for one 32-bit value and
// returns 0 items.
class WindowSize : public ::testing::TestWithParam<size_t>
{
};

TEST_P(WindowSize, RecordsRoundTripAcrossWindowBoundaries)
{
    const size_t window = GetParam();
    ChunkedOutStream out(window);
    for (int i = 0; i < 200; ++i)
        writeRecord(out, i);
    // length() adds the bytes still in the window to those passed on, so it is already right
    // before the flush. bytes() holds just the passed-on part, which is why the reader is built
    // after flush().
    EXPECT_EQ(out.length(), 200u * 19);
    out.flush();
    ASSERT_EQ(out.bytes().size(), 200u * 19);

    ChunkedInStream in(out.bytes(), window);
    for (int i = 0; i < 200; ++i)
        readRecord(in, i);
    EXPECT_EQ(in.pos(), 200u * 19);
    // With the data used up, overrun finds nothing unread and nothing to take and returns 0, which
    // has to surface as EndOfStream.
    EXPECT_THROW(in.readU8(), rdr::EndOfStream);
}

// 4 is the smallest window that holds a 32-bit value. Sizes 5 and 7 leave part of a value at the
// window's end: with 5, a U8 and a U16 leave two bytes, which overrun must move to the front
// before the U32 can be read. 4096 takes the 3,800 bytes in one fill.
INSTANTIATE_TEST_SUITE_P(Streams, WindowSize, ::testing::Values(4, 5, 7, 16, 4096));

TEST(Streams, CheckCountsWholeItemsUpToTheLimit)
{
    const uint8_t data[10] = {};
    rdr::MemInStream in(data, sizeof(data));
    // Ten bytes hold two whole items of four; the two bytes left over do not count, although 100
    // items were asked for.
    EXPECT_EQ(in.check(4, 100), 2u);
    EXPECT_EQ(in.check(1, 3), 3u);
    in.skip(8);
    // Two bytes remain after the skip. With the third argument false a shortage is reported as 0
    // items, while the default in the next check throws.
    EXPECT_EQ(in.check(4, 1, false), 0u);
    EXPECT_THROW(in.check(4), rdr::EndOfStream);
}

TEST(Streams, TruncatedInputThrowsEndOfStream)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // Stored as std::function so that one table can hold a different read for each case and
        // run it on both kinds of stream.
        std::function<void(rdr::InStream&)> read;
    };
    // In each case the input ends at least one byte early: nine bytes for a read or skip of ten, a
    // string that announces 5 bytes and has 3, a length prefix of two bytes instead of four.
    const std::vector<Case> cases = {
        {"u8 of nothing", {}, [](rdr::InStream& s) { s.readU8(); }},
        {"u16 of one byte", {1}, [](rdr::InStream& s) { s.readU16(); }},
        {"u32 of three bytes", {1, 2, 3}, [](rdr::InStream& s) { s.readU32(); }},
        {"s32 of two bytes", {1, 2}, [](rdr::InStream& s) { s.readS32(); }},
        {"bytes past the end", std::vector<uint8_t>(9), [](rdr::InStream& s) {
             uint8_t buf[10];
             s.readBytes(buf, sizeof(buf));
         }},
        {"skip past the end", std::vector<uint8_t>(9), [](rdr::InStream& s) { s.skip(10); }},
        {"string longer than its bytes", {0, 0, 0, 5, 'a', 'b', 'c'}, [](rdr::InStream& s) { s.readString(); }},
        {"string length cut", {0, 0}, [](rdr::InStream& s) { s.readString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rdr::MemInStream mem(c.bytes.data(), c.bytes.size());
        EXPECT_THROW(c.read(mem), rdr::EndOfStream);
        // A second stream is needed because the first read may have used up bytes of the other.
        // Its window of 4 hands out nine bytes as 4, 4 and 1, so the end is met after several
        // refills and not in the first window.
        ChunkedInStream chunked(c.bytes, 4);
        EXPECT_THROW(c.read(chunked), rdr::EndOfStream);
    }
}

TEST(Streams, ReadStringLimit)
{
    // 65,535 is the longest string accepted, and 0 must give an empty string and not an error. For
    // a length of 1 the single character is the NUL, so a reader that stopped at NUL would return
    // too little.
    for (uint32_t len : {0u, 1u, 65535u}) {
        rdr::MemOutStream os;
        os.writeU32(len);
        std::string text(len, 'x');
        if (len)
            text[len / 2] = '\0'; // bytes pass through as they are
        os.writeBytes(text.data(), len);
        rdr::MemInStream in(os.data(), os.length());
        EXPECT_EQ(in.readString(), text);
    }

    rdr::MemOutStream os;
    // One more than the longest accepted length. The 65,536 bytes really follow, so the refusal
    // can come from the limit alone and not from missing data.
    os.writeU32(65536);
    os.pad(65536);
    rdr::MemInStream in(os.data(), os.length());
    // EndOfStream has its own handler ahead of the general one, since it would mean that the
    // reader went for the bytes instead of refusing the length.
    try {
        in.readString();
        FAIL() << "65,536-byte string accepted";
    } catch (const rdr::EndOfStream&) {
        FAIL() << "wrong exception";
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "InStream max string length exceeded");
    }
}

TEST(Streams, MemOutStreamGrowsAndClears)
{
    rdr::MemOutStream os(16);
    const std::vector<uint8_t> data = randomBytes(10000, 1, false);
    // The first 100 bytes go in at once and pass the 16 given to the constructor; the other 9,900
    // go in one by one. Growth is thus met on the bulk path and on the single value path.
    os.writeBytes(data.data(), 100);
    for (size_t i = 100; i < data.size(); ++i)
        os.writeU8(data[i]);
    EXPECT_EQ(memBytes(os), data);
    os.clear();
    EXPECT_EQ(os.length(), 0u);
    // Writing after clear() must count from zero again: 4 bytes, not 10,004.
    os.writeU32(7);
    EXPECT_EQ(os.length(), 4u);
}

// ---- zlib

struct ZlibSizes
{
    // Buffer sizes given to the two zlib streams; 0 asks for their default.
    size_t outBuffer;
    size_t inBuffer;
    // Window of the ChunkedInStream that feeds the decompressor, so the number of compressed bytes
    // it can get at one time.
    size_t window;
};

class ZlibRoundTrip : public ::testing::TestWithParam<ZlibSizes>
{
};

// Several blocks share one compression stream, as the rectangles of one connection do.
TEST_P(ZlibRoundTrip, BlocksSurviveCompressionAndDecompression)
{
    const ZlibSizes sizes = GetParam();
    // The sizes cover a block of one byte, for which the bulk write below has length 0, and blocks
    // of 40,000 and 70,000 bytes, far larger than the buffers in use. Noise and compressible data
    // alternate within the one stream.
    std::vector<std::vector<uint8_t>> blocks = {
        randomBytes(1, 2, false), randomBytes(5000, 3, true), randomBytes(70000, 4, false),
        randomBytes(300, 5, true), randomBytes(40000, 6, true)};

    rdr::MemOutStream compressed;
    std::vector<size_t> blockLengths;
    {
        // The stream lives in its own scope so that it is destroyed before the compressed bytes
        // are read, while its sink, declared outside, outlives it.
        rdr::ZlibOutStream zos(&compressed, sizes.outBuffer, 6);
        for (const auto& b : blocks) {
            size_t before = compressed.length();
            // Mixed value and bulk writes so overrun runs mid-value.
            zos.writeU8(b[0]);
            zos.writeBytes(b.data() + 1, b.size() - 1);
            // The flush closes the block. Without it the tail of this block would be counted in
            // the next one's length, and the reader would run out of input before it had this
            // block.
            zos.flush();
            blockLengths.push_back(compressed.length() - before);
        }
        // length() counts what was written before compression, 115,301 bytes in total, not what
        // reached the sink.
        EXPECT_EQ(zos.length(), 1u + 5000 + 70000 + 300 + 40000);
    }

    ChunkedInStream underlying(memBytes(compressed), sizes.window);
    rdr::ZlibInStream zis(sizes.inBuffer);
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // The same decompressor goes on through the blocks, because later ones may refer back to
        // data of earlier ones. Here it learns how many compressed bytes belong to this block and
        // must not take more.
        zis.setUnderlying(&underlying, blockLengths[i]);
        std::vector<uint8_t> got(blocks[i].size());
        got[0] = zis.readU8();
        zis.readBytes(got.data() + 1, got.size() - 1);
        EXPECT_EQ(got, blocks[i]);
        // Ends the block. The underlying stream must then stand at the next block's first byte;
        // the position check after the loop shows that nothing was left behind or read twice.
        zis.reset();
    }
    EXPECT_EQ(underlying.pos(), compressed.length());
}

// Sizes that do not fit each other put the refills of the three buffers at different places. With
// a window of 1 the underlying stream can supply no item larger than one byte, so the decompressor
// has to live on single bytes.
INSTANTIATE_TEST_SUITE_P(Streams, ZlibRoundTrip,
                         ::testing::Values(ZlibSizes{0, 0, 4096}, ZlibSizes{16, 16, 7},
                                           ZlibSizes{1000, 33, 1}, ZlibSizes{4, 4, 64}));

// What plain zlib inflates from all of the compressed bytes (at most expected + 16 bytes);
// empty when inflate fails or leaves input over.
std::vector<uint8_t> inflatePlain(const rdr::MemOutStream& compressed, size_t expected)
{
    // Zeroing the structure leaves the allocator fields null, which tells zlib to use its own
    // allocator.
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return {};
    // The 16 spare bytes let surplus output show up: a stream that holds too much gives a longer
    // vector and fails the comparison, where an exact buffer would cut the surplus off.
    std::vector<uint8_t> out(expected + 16);
    zs.next_in = const_cast<uint8_t*>(compressed.data());
    zs.avail_in = static_cast<uInt>(compressed.length());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    // Z_OK is wanted and not Z_STREAM_END, as these streams are flushed but not finished. No input
    // may be left over either.
    const bool whole = inflate(&zs, Z_SYNC_FLUSH) == Z_OK && zs.avail_in == 0;
    // erase, not resize: the output only ever shrinks here.
    out.erase(out.end() - zs.avail_out, out.end());
    inflateEnd(&zs);
    return whole ? out : std::vector<uint8_t>{};
}

// Plain zlib inflates what the stream writes: the wire format is standard zlib.
TEST(Streams, ZlibOutputInflatesWithPlainZlib)
{
    const std::vector<uint8_t> data = randomBytes(50000, 7, true);
    rdr::MemOutStream compressed;
    rdr::ZlibOutStream zos(&compressed, 512, 9);
    zos.writeBytes(data.data(), data.size());
    zos.flush();

    EXPECT_EQ(inflatePlain(compressed, data.size()), data);
}

// Block ends inside a flushed stretch: what deflate took at a block end still reaches the peer
// at the next flush, even with nothing written in between, and no stretch grows beyond the
// stream's worst case for it, whatever the level and the data.
TEST(Streams, ZlibBlockEndsAreFlushedAndStayWithinTheWorstCase)
{
    for (int level : {1, 6, 9})
        for (bool compressible : {false, true}) {
            SCOPED_TRACE(std::to_string(level) + (compressible ? " compressible" : " noise"));
            const std::vector<uint8_t> data = randomBytes(60000, 11, compressible);
            rdr::MemOutStream compressed;
            rdr::ZlibOutStream zos(&compressed, 512, level);
            // Nothing has been written yet, not even a zlib header, so there is nothing to
            // foresee.
            EXPECT_EQ(zos.worstUnflushed(), 0u);
            // Twelve blocks of 5,000 bytes in flushed stretches of one, four and seven.
            size_t from = 0;
            // 1 + 4 + 7 blocks of 5,000 bytes use up the 60,000 bytes exactly; from runs on
            // through the stretches, so the final comparison covers the data once and in order.
            for (size_t blocks : {1, 4, 7}) {
                const size_t before = compressed.length();
                // Asked before the block is written, as a caller would who must reserve room. It
                // foresees one block, hence the comparison for the stretch of one alone.
                const size_t foreseen = zos.worstCompressed(5000);
                for (size_t block = 0; block < blocks; ++block, from += 5000) {
                    zos.writeBytes(data.data() + from, 5000);
                    zos.endBlock();
                }
                // Must be read before the flush, which sets it back to 0.
                const size_t worst = zos.worstUnflushed();
                zos.flush();
                EXPECT_LE(compressed.length() - before, worst);
                if (blocks == 1) {
                    EXPECT_LE(compressed.length() - before, foreseen);
                }
                EXPECT_EQ(zos.worstUnflushed(), 0u);
            }
            const size_t flushed = compressed.length();
            zos.flush();
            EXPECT_EQ(compressed.length(), flushed) << "nothing written, nothing flushed";
            EXPECT_EQ(inflatePlain(compressed, data.size()), data);
        }
}

// Data compressed by plain zlib (sync-flushed blocks, as other RFB servers send) decompresses.
TEST(Streams, ZlibInputFromPlainZlibDeflate)
{
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 5), Z_OK);
    std::vector<std::vector<uint8_t>> blocks = {randomBytes(3000, 8, true), randomBytes(20000, 9, false)};
    std::vector<uint8_t> wire;
    std::vector<size_t> lengths;
    for (auto& b : blocks) {
        // The extra room matters: a sync flush is complete only when deflate returns with output
        // space left, and deflateBound is meant for a single finishing call.
        std::vector<uint8_t> out(deflateBound(&zs, static_cast<uLong>(b.size())) + 64);
        zs.next_in = b.data();
        zs.avail_in = static_cast<uInt>(b.size());
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        ASSERT_EQ(deflate(&zs, Z_SYNC_FLUSH), Z_OK);
        size_t n = out.size() - zs.avail_out;
        wire.insert(wire.end(), out.begin(), out.begin() + static_cast<ptrdiff_t>(n));
        // Compressed length of this block, which the reader is told as a rectangle's length would
        // tell it.
        lengths.push_back(n);
    }
    // The result is not looked at, since zlib answers Z_DATA_ERROR for a stream that is freed
    // before Z_FINISH.
    deflateEnd(&zs);

    rdr::MemInStream underlying(wire.data(), wire.size());
    rdr::ZlibInStream zis(100);
    for (size_t i = 0; i < blocks.size(); ++i) {
        zis.setUnderlying(&underlying, lengths[i]);
        std::vector<uint8_t> got(blocks[i].size());
        zis.readBytes(got.data(), got.size());
        EXPECT_EQ(got, blocks[i]);
        zis.reset();
    }
}

// Compresses the data as one flushed block on a new stream, so the result begins with the zlib
// header. The copy is taken after flush(), when nothing is pending any more.
std::vector<uint8_t> compressBlock(const std::vector<uint8_t>& data)
{
    rdr::MemOutStream compressed;
    rdr::ZlibOutStream zos(&compressed);
    zos.writeBytes(data.data(), data.size());
    zos.flush();
    return memBytes(compressed);
}

TEST(Streams, TruncatedZlibBlockThrowsEndOfStream)
{
    // Noise compresses to about its own size, so half of the compressed bytes cannot hold the
    // 5,000 bytes asked for below.
    const std::vector<uint8_t> data = randomBytes(5000, 10, false);
    const std::vector<uint8_t> wire = compressBlock(data);
    std::vector<uint8_t> got(data.size());

    // The block length announced is shorter than the compressed data.
    {
        rdr::MemInStream underlying(wire.data(), wire.size());
        rdr::ZlibInStream zis;
        zis.setUnderlying(&underlying, wire.size() / 2);
        EXPECT_THROW(zis.readBytes(got.data(), got.size()), rdr::EndOfStream);
        zis.reset();
    }
    // The underlying stream ends before the announced length.
    {
        rdr::MemInStream underlying(wire.data(), wire.size() / 2);
        rdr::ZlibInStream zis;
        zis.setUnderlying(&underlying, wire.size());
        EXPECT_THROW(zis.readBytes(got.data(), got.size()), rdr::EndOfStream);
        zis.reset(); // must not spin on the missing bytes
    }
    // Reading more than the block holds.
    {
        rdr::MemInStream underlying(wire.data(), wire.size());
        rdr::ZlibInStream zis;
        zis.setUnderlying(&underlying, wire.size());
        zis.readBytes(got.data(), got.size());
        EXPECT_EQ(got, data);
        EXPECT_THROW(zis.readU8(), rdr::EndOfStream);
    }
}

TEST(Streams, CorruptZlibDataIsRefused)
{
    std::vector<uint8_t> wire = compressBlock(randomBytes(1000, 11, false));
    // The low four bits of the first byte name the method and must be 8 for deflate; flipped they
    // give 7.
    wire[0] ^= 0xff; // breaks the zlib header
    rdr::MemInStream underlying(wire.data(), wire.size());
    rdr::ZlibInStream zis;
    zis.setUnderlying(&underlying, wire.size());
    // Corrupt data must be told apart from missing data, because a caller may treat an EndOfStream
    // as a mere shortage.
    try {
        zis.readU8();
        FAIL() << "corrupt data decompressed";
    } catch (const rdr::EndOfStream&) {
        FAIL() << "reported as end of stream";
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "ZlibInStream: inflate failed");
    }
}

TEST(Streams, ZlibInStreamWithoutUnderlyingIsRefused)
{
    rdr::ZlibInStream zis;
    try {
        zis.readU8();
        FAIL();
    } catch (const rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "ZlibInStream overrun: no underlying stream");
    }
}

TEST(Streams, ZlibFlushWithNothingPendingWritesNothing)
{
    rdr::MemOutStream compressed;
    {
        rdr::ZlibOutStream zos(&compressed);
        zos.flush();
        EXPECT_EQ(compressed.length(), 0u);
        // Left unflushed on purpose; the end of the scope has to bring it out.
        zos.writeU32(42);
    }
    // Destruction flushes what is pending.
    rdr::MemInStream underlying(compressed.data(), compressed.length());
    rdr::ZlibInStream zis;
    zis.setUnderlying(&underlying, compressed.length());
    EXPECT_EQ(zis.readU32(), 42u);
}

// ---- buffer sizes and item limits

TEST(Streams, ItemLargerThanBufferIsRefusedAndEqualIsAccepted)
{
    // Zero sizes give the defaults: 16,384 for zlib and descriptor output, 8,192 for descriptor input.
    rdr::MemOutStream sink;
    rdr::ZlibOutStream zos(&sink, 0);
    // An item as large as the buffer is still granted, one byte more is refused. The same pair of
    // checks follows for the other streams.
    EXPECT_EQ(zos.check(16384), 1u);
    expectMessage([&] { zos.check(16385); }, "ZlibOutStream overrun: max itemSize exceeded");

    rdr::ZlibOutStream small(&sink, 4);
    // One byte is pending, so the four-byte buffer has no room for four more until overrun has
    // emptied it.
    small.writeU8(1);
    EXPECT_EQ(small.check(4), 1u);
    expectMessage([&] { small.check(5); }, "ZlibOutStream overrun: max itemSize exceeded");

    const uint8_t none = 0;
    rdr::MemInStream empty(&none, 0);
    rdr::ZlibInStream zis(0);
    zis.setUnderlying(&empty, 0);
    // 16,384 is an allowed size, so what fails is the missing data. One byte more is refused for
    // its size, whether there is data or not.
    EXPECT_THROW(zis.check(16384), rdr::EndOfStream);
    expectMessage([&] { zis.check(16385); }, "ZlibInStream overrun: max itemSize exceeded");

    // Both descriptors are -1, so the check has to succeed without writing.
    rdr::FdOutStream fos(-1, -1, 0);
    EXPECT_EQ(fos.check(16384), 1u);
    expectMessage([&] { fos.check(16385); }, "FdOutStream overrun: max itemSize exceeded");

    rdr::FdInStream fis(-1, -1, 0);
    EXPECT_THROW(fis.check(8192), rdr::EndOfStream);
    expectMessage([&] { fis.check(8193); }, "FdInStream overrun: max itemSize exceeded");

    rdr::RandomStream rnd;
    EXPECT_EQ(rnd.check(256), 1u);
    expectMessage([&] { rnd.check(257); }, "RandomStream overrun: max itemSize exceeded");
}

// ---- exceptions

TEST(Streams, ExceptionMessages)
{
    EXPECT_STREQ(rdr::Exception().str(), "Exception");
    const std::string longText(400, 'a');
    // Messages are cut to 255 characters.
    EXPECT_EQ(std::strlen(rdr::Exception(longText.c_str()).str()), 255u);

    rdr::SystemException e("write", 4);
    EXPECT_EQ(e.err(), 4);
    EXPECT_EQ(std::string(e.str()), std::string("write: ") + std::strerror(4) + " (4)");

    // The cut applies to the composed text too: 250 characters, ": " and then 3 of the system's
    // message make 255, so the number in brackets is lost.
    rdr::SystemException cut(std::string(250, 'b').c_str(), 4);
    EXPECT_EQ(std::string(cut.str()), std::string(250, 'b') + ": " + std::string(std::strerror(4)).substr(0, 3));
}

// ---- descriptor streams

class SocketPair : public ::testing::Test
{
protected:
    // The tests give one end to the stream and play the peer on the other.
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, m_fds), 0); }
    void TearDown() override
    {
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    // Collects n bytes at the peer's end, since one read may return fewer. It waits while fewer
    // have been sent and the other end is open, so ask just for what was written. On end of file
    // or an error the result is shorter.
    std::vector<uint8_t> drain(size_t n)
    {
        std::vector<uint8_t> got(n);
        size_t have = 0;
        while (have < n) {
            ssize_t r = ::read(m_fds[1], got.data() + have, n - have);
            if (r <= 0)
                break;
            have += static_cast<size_t>(r);
        }
        got.resize(have);
        return got;
    }
    // -1 marks an end that is not open. A test that closes one itself must set it to -1, or
    // TearDown would close that number again.
    int m_fds[2] = {-1, -1};
};

TEST_F(SocketPair, FdOutStreamWritesSmallAndBulkDataInOrder)
{
    // Writer and reader share one thread, so the 5,204 bytes have to fit in the socket's buffer
    // before drain() starts.
    rdr::FdOutStream os(m_fds[0], 1000, 64);
    const std::vector<uint8_t> bulk = randomBytes(5000, 12, false);
    os.writeU32(0x01020304);
    os.writeBytes(bulk.data(), bulk.size()); // bypasses the buffer after flushing the value
    for (int i = 0; i < 100; ++i)
        os.writeU16(static_cast<uint16_t>(i)); // forces overruns of the 64-byte window
    os.flush();
    EXPECT_EQ(os.length(), 4u + bulk.size() + 200);

    std::vector<uint8_t> got = drain(4 + bulk.size() + 200);
    ASSERT_EQ(got.size(), 4 + bulk.size() + 200);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_TRUE(std::equal(bulk.begin(), bulk.end(), got.begin() + 4));
    // The last byte overall: the low byte of the last 16-bit value, 99, at index 4 + 5000 + 198 +
    // 1 = 5203.
    EXPECT_EQ(got[4 + bulk.size() + 2 * 99 + 1], 99);
}

TEST_F(SocketPair, FdOutStreamTimesOutWhenThePeerStopsReading)
{
    // On a blocking descriptor a large write would wait inside the system call, and the stream's
    // own timeout would have no chance to run.
    ASSERT_EQ(::fcntl(m_fds[0], F_SETFL, O_NONBLOCK), 0);
    rdr::FdOutStream os(m_fds[0], 50);
    const std::vector<uint8_t> big(8 << 20, 0x5a);
    EXPECT_THROW(os.writeBytes(big.data(), big.size()), rdr::TimedOut);
}

TEST_F(SocketPair, FdOutStreamReportsAClosedPeerWithoutASignal)
{
    ::close(m_fds[1]);
    m_fds[1] = -1;
    rdr::FdOutStream os(m_fds[0], 1000);
    // The value stays in the buffer, so the failure is expected from flush() and not from here.
    os.writeU32(1);
    try {
        os.flush();
        FAIL() << "write to a closed peer succeeded";
    } catch (const rdr::SystemException& e) {
        // EPIPE must come back as an error. The default action of SIGPIPE would end the whole test
        // process.
        EXPECT_EQ(e.err(), EPIPE);
        EXPECT_EQ(std::string(e.str()).rfind("write: ", 0), 0u);
    }
}

TEST_F(SocketPair, NonBlockingFdOutStreamKeepsWhatThePeerDoesNotTake)
{
    // The peer reads nothing: 8 MB go out without waiting, the rest is kept, and once the peer
    // reads, flushes deliver every byte in order.
    rdr::FdOutStream os(m_fds[0], 50);
    os.setBlocking(false);
    const std::vector<uint8_t> big = randomBytes(8 << 20, 5, false);
    os.writeBytes(big.data(), big.size());
    os.writeU32(0xA1B2C3D4);
    os.flush();
    ASSERT_GT(os.bufferUsage(), 0u);
    EXPECT_LT(os.bytesWritten(), big.size());
    EXPECT_EQ(os.length(), big.size() + 4);
    // Each accepted byte is either written or still kept; none may be counted twice or lost.
    EXPECT_EQ(os.bytesWritten() + os.bufferUsage(), big.size() + 4);

    std::vector<uint8_t> got;
    std::vector<uint8_t> chunk(1 << 16);
    // One thread plays both sides: flush() puts some bytes in the socket and the read makes room
    // for more. The flush has to come first, or the read could wait for bytes that are still in
    // the stream's buffer.
    while (got.size() < big.size() + 4) {
        os.flush();
        const ssize_t r = ::read(m_fds[1], chunk.data(), chunk.size());
        ASSERT_GT(r, 0);
        got.insert(got.end(), chunk.begin(), chunk.begin() + r);
    }
    EXPECT_EQ(os.bufferUsage(), 0u);
    EXPECT_TRUE(std::equal(big.begin(), big.end(), got.begin()));
    EXPECT_EQ(std::vector<uint8_t>(got.end() - 4, got.end()), (std::vector<uint8_t>{0xA1, 0xB2, 0xC3, 0xD4}));
}

// A message of a u8, a u16 and a u32 in message mode, arriving in the given pieces: every read
// before the last piece throws WouldBlock and the message is read whole from its start after.
TEST_F(SocketPair, MessageModeKeepsAPartialMessageUntilItIsWhole)
{
    const std::vector<uint8_t> message{7, 0x12, 0x34, 0xDE, 0xAD, 0xBE, 0xEF};
    // Each row adds up to the 7 bytes of the message. The cuts fall between all bytes, after the
    // u8, after the u16 and inside the u32.
    const std::vector<std::vector<size_t>> splits{{7}, {1, 1, 1, 1, 1, 1, 1}, {1, 6}, {3, 4}, {6, 1}};
    for (const auto& pieces : splits) {
        rdr::SocketInStream in(m_fds[1], 50);
        in.setMessageMode(64);
        size_t sent = 0;
        int attempts = 0;
        for (size_t piece : pieces) {
            ASSERT_EQ(::write(m_fds[0], message.data() + sent, piece), static_cast<ssize_t>(piece));
            sent += piece;
            // Marks where the message starts; rewindMessage() goes back there after a failed
            // attempt, so the u8 that was already read is read again.
            in.beginMessage();
            try {
                const uint8_t a = in.readU8();
                const uint16_t b = in.readU16();
                const uint32_t c = in.readU32();
                EXPECT_EQ(sent, message.size()) << "whole only after the last piece";
                EXPECT_EQ(a, 7);
                EXPECT_EQ(b, 0x1234);
                EXPECT_EQ(c, 0xDEADBEEFu);
            } catch (rdr::WouldBlock&) {
                in.rewindMessage();
                attempts++;
            }
        }
        // Seven pieces mean six attempts that end in WouldBlock and a seventh that succeeds.
        EXPECT_EQ(attempts, static_cast<int>(pieces.size()) - 1);
        EXPECT_EQ(in.check(1, 1, false), 0u) << "nothing left over";
    }
}

TEST_F(SocketPair, ExpectedLengthDefersTheMessageUntilItIsAllThere)
{
    // A reader that announces its message's length is tried again only once every byte has
    // arrived, however small the pieces.
    rdr::SocketInStream in(m_fds[1], 50, 16);
    in.setMessageMode(4096);
    const std::vector<uint8_t> body(1000, 3);
    // The length prefix, 0x03e8 = 1000, arrives alone.
    ASSERT_EQ(::write(m_fds[0], "\x03\xe8", 2), 2);
    int parses = 0;
    auto attempt = [&] {
        in.beginMessage();
        // Attempts stopped here are not counted as parses. messageIncomplete() holds the reader
        // back as long as bytes of the announced length are missing.
        if (in.check(1, 1, false) == 0 || in.messageIncomplete()) {
            in.rewindMessage();
            return false;
        }
        parses++;
        try {
            const uint16_t n = in.readU16();
            // Told before the body is read, so that the length is known when the read below
            // throws.
            in.expect(n);
            std::vector<uint8_t> got(n);
            in.readBytes(got.data(), n);
            EXPECT_EQ(got, body);
            return true;
        } catch (rdr::WouldBlock&) {
            in.rewindMessage();
            return false;
        }
    };
    EXPECT_FALSE(attempt());
    for (size_t i = 0; i < body.size(); i++) {
        ASSERT_EQ(::write(m_fds[0], body.data() + i, 1), 1);
        // Succeeds with the last of the 1,000 bytes and not earlier.
        EXPECT_EQ(attempt(), i + 1 == body.size()) << i;
    }
    EXPECT_EQ(parses, 2) << "one attempt to learn the length, one when all was there";
}

TEST_F(SocketPair, MessageModeBoundsWhatAMessageMayHold)
{
    rdr::SocketInStream in(m_fds[1], 50, 16);
    in.setMessageMode(1000);
    // 4,000 bytes are waiting, more than the 2,000 asked for, so the bound of 1,000 is what stops
    // the read.
    const std::vector<uint8_t> bytes(4000, 1);
    ASSERT_EQ(::write(m_fds[0], bytes.data(), bytes.size()), 4000);
    in.beginMessage();
    std::vector<uint8_t> dst(2000);
    try {
        in.readBytes(dst.data(), dst.size());
        FAIL() << "a message longer than the bound was read";
    } catch (rdr::WouldBlock&) {
        FAIL() << "a message longer than the bound is not incomplete, it is refused";
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "SocketInStream: message too long");
    }
    EXPECT_LE(in.bufferSize(), 1000u);
}

TEST_F(SocketPair, DiscardDropsBytesAsTheyArriveWithoutHoldingThem)
{
    rdr::SocketInStream in(m_fds[1], 50, 64);
    in.setMessageMode(256);
    const std::vector<uint8_t> head(10, 0xEE);
    ASSERT_EQ(::write(m_fds[0], head.data(), head.size()), 10);
    in.beginMessage();
    // Makes the stream take bytes in first, so that discard() meets data that is already in its
    // buffer.
    ASSERT_EQ(in.check(1, 1, false), 1u);
    // Much more than has arrived and than the bound of 256. The count starts at the read position,
    // so the 10 bytes of head belong to it.
    in.discard(100000);

    // The rest of the dropped text, then the next message.
    std::vector<uint8_t> rest(100000 - 10, 0xEE);
    rest.push_back(42);
    size_t off = 0;
    int reads = 0;
    while (off < rest.size()) {
        const ssize_t w = ::write(m_fds[0], rest.data() + off, std::min<size_t>(rest.size() - off, 4096));
        ASSERT_GT(w, 0);
        off += static_cast<size_t>(w);
        in.beginMessage();
        // check() also has to empty the socket on each turn, or the blocking writes would come to
        // a stop. It may report nothing until the byte after the dropped ones, the 42, is there.
        if (in.check(1, 1, false)) {
            EXPECT_EQ(in.readU8(), 42);
            reads++;
        }
    }
    EXPECT_EQ(reads, 1);
    EXPECT_LE(in.bufferSize(), 256u);
}

// The desktop-share session points the window at each received block.
class WindowInStream : public rdr::FdInStream
{
public:
    // There is no descriptor to read from, so the bytes come from feed() alone.
    WindowInStream() : rdr::FdInStream(-1, -1, 1) {}
    void feed(const std::vector<uint8_t>& block) { setWindow(block.data(), block.size()); }
};

TEST(Streams, FdInStreamReadsTheBlocksItIsGiven)
{
    WindowInStream in;
    const std::vector<uint8_t> first = {0, 0, 0, 7, 9};
    const std::vector<uint8_t> second = randomBytes(3000, 13, false);
    in.feed(first);
    EXPECT_EQ(in.readU32(), 7u);
    EXPECT_EQ(in.readU8(), 9);
    EXPECT_EQ(in.pos(), 5u);
    // The end of a block is an EndOfStream, yet the stream goes on once it is given the next
    // block.
    EXPECT_THROW(in.readU8(), rdr::EndOfStream);

    in.feed(second);
    std::vector<uint8_t> got(second.size());
    in.readBytes(got.data(), got.size()); // bulk path
    EXPECT_EQ(got, second);
    // The position runs on through the blocks: 5 + 3000.
    EXPECT_EQ(in.pos(), 3005u);

    in.feed(second);
    std::vector<uint8_t> tooMuch(second.size() + 1);
    EXPECT_THROW(in.readBytes(tooMuch.data(), tooMuch.size()), rdr::EndOfStream);
}

// ---- random stream

TEST(Streams, RandomStreamRefillsAcrossItsWindow)
{
    rdr::RandomStream a, b;
    std::vector<uint8_t> x(1000), y(1000);
    a.readBytes(x.data(), x.size());
    b.readBytes(y.data(), y.size());
    EXPECT_EQ(a.pos(), 1000u);
    EXPECT_NE(x, y);
    // 1,000 random bytes hold far more than a handful of distinct values.
    std::vector<bool> seen(256);
    int distinct = 0;
    for (uint8_t v : x)
        if (!seen[v]) {
            seen[v] = true;
            ++distinct;
        }
    // Of 256 values, 1,000 even draws are expected to hit about 251, so 200 leaves wide room for
    // chance.
    EXPECT_GT(distinct, 200);
    for (int i = 0; i < 100; ++i)
        a.readU32();
    // 1,000 bytes and then 100 values of four.
    EXPECT_EQ(a.pos(), 1400u);
}

} // namespace
