// The H.264 syntax readers: emulation prevention, Exp-Golomb codes, parameter sets, the
// configuration record and picture order counts, on hand-made units and on our encoder's
// streams checked against ffprobe.
#include "AnnexB.h"
#include "Command.h"
#include "MediaTestUtil.h"
#include "TempDir.h"
#include "WVideo/h264/AvcCHeader.h"
#include "WVideo/h264/NALUnit.h"
#include "WVideo/h264/POCState.h"
#include "WVideo/h264/SeqParamSet.h"
#include "WVideo/h264/SliceHeader.h"
#include "WVideo/image/TImage.h"
#include "WVideo/x264/VideoEncoderX264.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace wvideo_test;

namespace {

// Writes RBSP bits and inserts emulation-prevention bytes the way an encoder must.
class BitWriter
{
public:
    // The NAL header byte goes in whole, so the payload bits that follow start on a byte boundary.
    explicit BitWriter(uint8_t header) { m_bytes.push_back(header); }
    BitWriter& U(uint32_t value, int bits)
    {
        // Most significant bit first. A count of 0 writes nothing, which UE relies on when its
        // prefix is empty.
        for (int i = bits - 1; i >= 0; --i)
            Bit((value >> i) & 1);
        return *this;
    }
    // Exp-Golomb code: value + 1 is written in binary after as many zeros as it has bits below its
    // top one. For 6 that is 7 = 111, so len is 2 and the output is 00111.
    BitWriter& UE(uint32_t value)
    {
        // Held in 64 bits so that adding 1 to 0xFFFFFFFF cannot wrap to zero.
        const uint64_t v = static_cast<uint64_t>(value) + 1;
        int len = 0;
        while ((v >> len) > 1)
            ++len;
        U(0, len);
        for (int i = len; i >= 0; --i)
            Bit(static_cast<uint32_t>((v >> i) & 1));
        return *this;
    }
    // Signed values interleave onto the unsigned codes: 1 becomes 1, -1 becomes 2, -3 becomes 6,
    // and 0 stays 0.
    BitWriter& SE(int32_t value) { return UE(value > 0 ? 2 * value - 1 : -2 * value); }
    // Closes the payload and returns it escaped. Call it once, after the last field: the stop bit
    // and padding go into m_bytes itself, so a second call would append another set.
    std::vector<uint8_t> Finish()
    {
        Bit(1); // rbsp_stop_one_bit
        // Bit resets m_nbits on the eighth bit, which ends the loop. If the stop bit itself filled
        // the byte, no padding is written.
        while (m_nbits != 0)
            Bit(0);
        std::vector<uint8_t> out;
        int zeros = 0;
        for (uint8_t b : m_bytes) {
            // A byte of 0 to 3 after two zeros would look like a start code or an escape, so a 03
            // goes in front: 00 00 01 becomes 00 00 03 01. The count restarts there, so four zeros
            // come out as 00 00 03 00 00.
            if (zeros >= 2 && b <= 3) {
                out.push_back(3);
                zeros = 0;
            }
            out.push_back(b);
            zeros = b == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    void Bit(uint32_t b)
    {
        if (m_nbits == 0)
            m_cur = 0;
        // The first bit of a byte lands in bit 7. The argument must be 0 or 1, or it would spill
        // into bits already written.
        m_cur = static_cast<uint8_t>(m_cur | (b << (7 - m_nbits)));
        if (++m_nbits == 8) {
            m_bytes.push_back(m_cur);
            m_nbits = 0;
        }
    }
    std::vector<uint8_t> m_bytes;
    uint8_t m_cur = 0;
    int m_nbits = 0;
};

// What MakeSps writes. The defaults give 80 x 45 macroblocks, or 1280x720, with frame_num and the
// picture order lsb both 4 bits long.
struct SpsSpec
{
    uint32_t profile = 66;
    uint32_t widthMbs = 80;
    uint32_t heightMapUnits = 45;
    // When false, a map unit covers two macroblock rows, so 23 units make 23 * 2 * 16 = 736 lines.
    bool frameOnly = true;
    uint32_t pocType = 0;
    uint32_t frameBitsMinus4 = 0;
    uint32_t lsbBitsMinus4 = 0;
    bool scalingMatrix = false;
    // Reaches the stream only for profiles 100 and 244.
    uint32_t chromaFormat = 1;
    // Number of frame offsets in the cycle, used by poc type 1 alone.
    uint32_t pocCycle = 0;
};

std::vector<uint8_t> MakeSps(const SpsSpec& s)
{
    BitWriter w(0x67);
    // Profile, compatibility flags and level are plain bytes right after the header, which is why
    // MakeRecord can copy them from offsets 1 to 3. The set id follows as the first Exp-Golomb
    // code.
    w.U(s.profile, 8).U(0xC0, 8).U(31, 8).UE(0);
    // These profiles insert chroma format, two bit depths, the bypass flag and the scaling matrix
    // flag before the frame_num length. The baseline default goes straight on.
    if (s.profile == 100 || s.profile == 244) {
        w.UE(s.chromaFormat);
        // The separate colour plane flag exists only for 4:4:4. Leaving it out would shift every
        // later field by one bit.
        if (s.chromaFormat == 3)
            w.U(0, 1);
        w.UE(0).UE(0).U(0, 1).U(s.scalingMatrix ? 1 : 0, 1);
        if (s.scalingMatrix) {
            const int lists = s.chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists; ++i) {
                w.U(1, 1); // present: one delta, then zeros end the list early
                // The running scale starts at 8, so a delta of -8 takes it to 0 and the list has
                // no more deltas. A parser that went on to read 16 or 64 of them would lose its
                // place and get the picture size wrong.
                w.SE(-8);
            }
        }
    }
    w.UE(s.frameBitsMinus4).UE(s.pocType);
    if (s.pocType == 0)
        w.UE(s.lsbBitsMinus4);
    else if (s.pocType == 1) {
        // Type 1 has a flag, two signed offsets and a count, then one signed offset for each entry
        // of the cycle.
        w.U(0, 1).SE(-2).SE(1).UE(s.pocCycle);
        // The cap only bounds the loop for absurd counts. The tested count of 256 still gets all
        // its offsets.
        for (uint32_t i = 0; i < s.pocCycle && i < 300; ++i)
            w.SE(2);
    }
    // One reference frame and no frame_num gaps come first. The sizes are coded minus one, so 80
    // macroblocks are written as 79.
    w.UE(1).U(0, 1).UE(s.widthMbs - 1).UE(s.heightMapUnits - 1).U(s.frameOnly ? 1 : 0, 1);
    // The macroblock-adaptive field flag is present only when field coding is allowed.
    if (!s.frameOnly)
        w.U(0, 1);
    // Direct 8x8 inference on, no cropping and no VUI, so the size in macroblocks is the whole
    // size.
    w.U(1, 1).U(0, 1).U(0, 1);
    return w.Finish();
}

} // namespace

TEST(NALUnitReader, EmulationPreventionBytesAreDropped)
{
    // The 03 follows two zeros and is dropped, so five stored bytes read as four.
    const uint8_t inside[] = {0x00, 0x00, 0x03, 0x01, 0xFF};
    NALUnit a(inside, sizeof(inside));
    EXPECT_EQ(a.ReadByte(), 0x00);
    EXPECT_EQ(a.ReadByte(), 0x00);
    EXPECT_EQ(a.ReadByte(), 0x01);
    EXPECT_EQ(a.ReadByte(), 0xFF);
    EXPECT_TRUE(a.Exhausted());
    EXPECT_EQ(a.ReadByte(), 0x00) << "past the end reads zero";

    const uint8_t atEnd[] = {0xAA, 0x00, 0x00, 0x03};
    NALUnit b(atEnd, sizeof(atEnd));
    EXPECT_EQ(b.ReadByte(), 0xAA);
    EXPECT_EQ(b.ReadByte(), 0x00);
    EXPECT_EQ(b.ReadByte(), 0x00);
    EXPECT_TRUE(b.Exhausted()) << "the trailing 03 is an escape, not data";

    // Here the 03 follows a single zero and the 04 is no escape value, so the five bytes come
    // through unchanged.
    const uint8_t notEscape[] = {0x00, 0x03, 0x00, 0x00, 0x04};
    NALUnit c(notEscape, sizeof(notEscape));
    for (uint8_t expected : notEscape)
        EXPECT_EQ(c.ReadByte(), expected);
}

TEST(NALUnitReader, ExpGolombAndSkips)
{
    // 1 | 010 | 011 | 00100 | 00111 | 1 (se 0) | 010 (se +1) | 011 (se -1) | padding
    BitWriter w(0x00);
    // The last code is the longest, 31 zeros and then 32 bits. Such a run covers at least three
    // whole zero bytes, so Finish puts an escape inside it and the reader must drop that in the
    // middle of a code.
    w.UE(0).UE(1).UE(2).UE(3).UE(6).SE(0).SE(1).SE(-1).SE(-1000000).UE(0xFFFFFFFE);
    const std::vector<uint8_t> bytes = w.Finish();
    NALUnit u(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Steps over the header byte that the writer put in front of the first code.
    u.Skip(8);
    EXPECT_EQ(u.ReadUE(), 0u);
    EXPECT_EQ(u.ReadUE(), 1u);
    EXPECT_EQ(u.ReadUE(), 2u);
    EXPECT_EQ(u.ReadUE(), 3u);
    EXPECT_EQ(u.ReadUE(), 6u);
    EXPECT_EQ(u.ReadSE(), 0);
    EXPECT_EQ(u.ReadSE(), 1);
    EXPECT_EQ(u.ReadSE(), -1);
    EXPECT_EQ(u.ReadSE(), -1000000);
    EXPECT_EQ(u.ReadUE(), 0xFFFFFFFEu);

    const uint8_t zeros[] = {0x00, 0x00, 0x00};
    NALUnit z(zeros, sizeof(zeros));
    EXPECT_EQ(z.ReadUE(), 0u) << "no terminating 1 before the end";
    EXPECT_TRUE(z.Exhausted());
    EXPECT_EQ(z.ReadBits(40), 0u);

    const uint8_t bits[] = {0xA5, 0x5A, 0xF0};
    NALUnit s(bits, sizeof(bits));
    EXPECT_EQ(s.ReadBit(), 1u);
    s.Skip(3);                      // 010 of the pending bits
    EXPECT_EQ(s.ReadBits(4), 0x5u); // 0101
    s.Skip(10);                     // 5A and the first two bits of F0
    // F0 is 1111 0000 and two of its ones were skipped, which leaves 11 and then 0000.
    EXPECT_EQ(s.ReadBits(2), 0x3u);
    EXPECT_EQ(s.ReadBits(4), 0x0u);
    s.Skip(0xFFFFFFFFu);            // far past the end, at once
    EXPECT_TRUE(s.Exhausted());

    // A null pointer makes the unit empty whatever length comes with it, and its type and codes
    // read as 0.
    NALUnit empty(nullptr, 5);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.Type(), 0);
    EXPECT_EQ(empty.ReadUE(), 0u);
}

TEST(SeqParamSetParse, Table)
{
    struct Case
    {
        const char* what;
        SpsSpec spec;
        bool ok;
        int64_t cx, cy;
        // Lengths as the parser reports them: the coded value plus 4.
        int32_t pocType, lsbBits, frameBits;
    };
    SpsSpec base;
    // Copies the defaults and applies one change, so each case differs from the first row only in
    // the fields it names.
    auto with = [&](auto change) {
        SpsSpec s = base;
        change(s);
        return s;
    };
    // Widths are macroblocks times 16: 125 gives 2000, 126 gives 2016. A coded frame_num length of
    // 12 means 16 bits and is accepted, while 13 would mean 17 and is refused.
    const Case cases[] = {
        {"1280x720 baseline", base, true, 1280, 720, 0, 4, 4},
        {"field coding doubles the height", with([](SpsSpec& s) { s.frameOnly = false; s.heightMapUnits = 23; }),
         true, 1280, 736, 0, 4, 4},
        {"high profile with scaling lists", with([](SpsSpec& s) { s.profile = 100; s.scalingMatrix = true; s.lsbBitsMinus4 = 6; }),
         true, 1280, 720, 0, 10, 4},
        {"4:4:4 with twelve lists", with([](SpsSpec& s) { s.profile = 244; s.chromaFormat = 3; s.scalingMatrix = true; }),
         true, 1280, 720, 0, 4, 4},
        {"poc type 1", with([](SpsSpec& s) { s.pocType = 1; s.pocCycle = 3; s.frameBitsMinus4 = 12; }),
         true, 1280, 720, 1, 0, 16},
        {"poc type 2", with([](SpsSpec& s) { s.pocType = 2; }), true, 1280, 720, 2, 0, 4},
        {"poc type 3", with([](SpsSpec& s) { s.pocType = 3; }), false, 0, 0, 0, 0, 0},
        {"2000 wide passes", with([](SpsSpec& s) { s.widthMbs = 125; }), true, 2000, 720, 0, 4, 4},
        {"2016 wide refused", with([](SpsSpec& s) { s.widthMbs = 126; }), false, 0, 0, 0, 0, 0},
        {"2016 high refused", with([](SpsSpec& s) { s.heightMapUnits = 126; }), false, 0, 0, 0, 0, 0},
        {"frame_num longer than H.264 allows", with([](SpsSpec& s) { s.frameBitsMinus4 = 13; }), false, 0, 0, 0, 0, 0},
        {"poc lsb longer than H.264 allows", with([](SpsSpec& s) { s.lsbBitsMinus4 = 13; }), false, 0, 0, 0, 0, 0},
        {"poc cycle longer than H.264 allows", with([](SpsSpec& s) { s.pocType = 1; s.pocCycle = 256; }), false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t> bytes = MakeSps(c.spec);
        SeqParamSet sps;
        ASSERT_EQ(sps.Parse(NALUnit(bytes.data(), static_cast<int32_t>(bytes.size()))), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(sps.m_cx, c.cx);
        EXPECT_EQ(sps.m_cy, c.cy);
        EXPECT_EQ(sps.m_pocType, c.pocType);
        // Only type 0 codes an lsb length; the zeros in the other rows are fillers and are not
        // compared.
        if (c.pocType == 0) {
            EXPECT_EQ(sps.m_pocLSBBits, c.lsbBits);
        }
        EXPECT_EQ(sps.m_FrameBits, c.frameBits);
        EXPECT_EQ(sps.m_Profile, static_cast<int32_t>(c.spec.profile));
        EXPECT_EQ(sps.m_Level, 31);
        EXPECT_EQ(sps.m_Compatibility, 0xC0);
        EXPECT_EQ(sps.m_bFrameOnly, c.spec.frameOnly);
        // The parsed set points into the caller's bytes and does not copy them, so anyone using
        // m_nalu must keep that buffer alive.
        EXPECT_EQ(sps.m_nalu.Start(), bytes.data());
    }
    const uint8_t pps[] = {0x68, 0xCE, 0x38, 0x80};
    SeqParamSet sps;
    EXPECT_FALSE(sps.Parse(NALUnit(pps, sizeof(pps)))) << "not a sequence parameter set";
    // Only the header is there. Width minus one reads as 0 past the end, which means one
    // macroblock, 16 pixels.
    const uint8_t truncated[] = {0x67};
    EXPECT_TRUE(sps.Parse(NALUnit(truncated, sizeof(truncated)))) << "reads zeros: 16x16";
    EXPECT_EQ(sps.m_cx, 16);
}

namespace {

// Writes the start of a picture parameter set: two ids, the entropy mode, the flag for
// delta_pic_order_cnt_bottom, and a slice group count of one.
std::vector<uint8_t> MakePps(bool deltaPresent)
{
    BitWriter w(0x68);
    w.UE(0).UE(0).U(0, 1).U(deltaPresent ? 1 : 0, 1).UE(0);
    return w.Finish();
}

std::vector<uint8_t> MakeRecord(const std::vector<uint8_t>& sps, const std::vector<uint8_t>& pps)
{
    // In 0xFF the low two bits are the length size minus one, so 4 bytes; in 0xE1 the low five
    // bits count one SPS. The set must have at least 4 bytes, because profile, compatibility and
    // level are copied out of it.
    std::vector<uint8_t> r = {1, sps[1], sps[2], sps[3], 0xFF, 0xE1};
    // Lengths are 16 bits, high byte first.
    r.push_back(static_cast<uint8_t>(sps.size() >> 8));
    r.push_back(static_cast<uint8_t>(sps.size()));
    r.insert(r.end(), sps.begin(), sps.end());
    r.push_back(1);
    r.push_back(static_cast<uint8_t>(pps.size() >> 8));
    r.push_back(static_cast<uint8_t>(pps.size()));
    r.insert(r.end(), pps.begin(), pps.end());
    return r;
}

// A slice of a frame-coded stream with 4-bit frame_num and pic_order_cnt_lsb.
std::vector<uint8_t> MakeSlice(bool idr, int refIdc, uint32_t frameNum, uint32_t lsb)
{
    // The type is 5 for an IDR slice and 1 otherwise, with refIdc in the two bits above it. A
    // refIdc of 0 marks a non-reference picture.
    BitWriter w(static_cast<uint8_t>((refIdc << 5) | (idr ? 5 : 1)));
    w.UE(0).UE(idr ? 7 : 5).UE(0).U(frameNum, 4);
    // idr_pic_id exists only in IDR slices and comes before the order count bits.
    if (idr)
        w.UE(0);
    w.U(lsb, 4);
    return w.Finish();
}

} // namespace

TEST(AvcConfigurationRecord, FindsFirstSetsAndStopsAtCuts)
{
    const std::vector<uint8_t> sps = MakeSps(SpsSpec{});
    const std::vector<uint8_t> pps = MakePps(false);
    const std::vector<uint8_t> record = MakeRecord(sps, pps);
    avcCHeader full(record.data(), static_cast<int32_t>(record.size()));
    EXPECT_EQ(full.LengthSize(), 4);
    EXPECT_EQ(full.sps().Length(), static_cast<int32_t>(sps.size()));
    EXPECT_EQ(full.sps().Type(), 7);
    EXPECT_EQ(full.pps().Length(), static_cast<int32_t>(pps.size()));
    EXPECT_EQ(full.pps().Type(), 8);

    // Six fixed bytes and half of the first length field.
    avcCHeader seven(record.data(), 7);
    EXPECT_TRUE(seven.sps().IsEmpty());
    EXPECT_TRUE(seven.pps().IsEmpty());

    // Cut inside the SPS: nothing found. Cut inside the PPS: the SPS only.
    avcCHeader inSps(record.data(), 10);
    EXPECT_TRUE(inSps.sps().IsEmpty());
    // One byte short cuts the last PPS byte, after a complete SPS.
    avcCHeader inPps(record.data(), static_cast<int32_t>(record.size() - 1));
    EXPECT_FALSE(inPps.sps().IsEmpty());
    EXPECT_TRUE(inPps.pps().IsEmpty());

    std::vector<uint8_t> noPps = record;
    // The count sits after 6 fixed bytes, 2 length bytes and the SPS. The PPS bytes are still
    // behind it, so the count alone must decide.
    noPps[8 + sps.size()] = 0; // picture parameter set count 0
    avcCHeader zero(noPps.data(), static_cast<int32_t>(noPps.size()));
    EXPECT_FALSE(zero.sps().IsEmpty());
    EXPECT_TRUE(zero.pps().IsEmpty());

    std::vector<uint8_t> hugeLength = record;
    hugeLength[6] = 0xFF; // SPS length 0xFF.. past the record
    avcCHeader huge(hugeLength.data(), static_cast<int32_t>(hugeLength.size()));
    EXPECT_TRUE(huge.sps().IsEmpty());
}

TEST(PictureOrderCount, WrapsUpwardAcrossTheLsbRange)
{
    const std::vector<uint8_t> record = MakeRecord(MakeSps(SpsSpec{}), MakePps(false));
    avcCHeader header(record.data(), static_cast<int32_t>(record.size()));
    POCState poc;
    poc.SetHeader(&header);
    ASSERT_EQ(poc.sps().m_pocLSBBits, 4);

    struct Step
    {
        bool idr;
        int refIdc;
        uint32_t lsb;
        int32_t expected;
    };
    // With 4 bits the range is 16. Going from lsb 14 to 0 is a drop of more than 8, so 16 is added
    // and the count is 16. Later, 14 after a reference at lsb 4 is a rise of 10, so 16 is taken
    // off and the result is 14.
    const Step steps[] = {
        {true, 3, 0, 0},   {false, 2, 2, 2},   {false, 2, 4, 4},   {false, 2, 6, 6},
        {false, 2, 8, 8},  {false, 2, 10, 10}, {false, 2, 12, 12}, {false, 2, 14, 14},
        {false, 2, 0, 16}, {false, 2, 2, 18},
        // A non-reference picture does not move the reference point.
        {false, 0, 6, 22}, {false, 2, 4, 20},
        // Far backwards (more than half the range) wraps down.
        {false, 2, 14, 14},
        // An IDR starts over.
        {true, 3, 2, 2},
    };
    uint32_t frameNum = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.lsb);
        const std::vector<uint8_t> slice = MakeSlice(s.idr, s.refIdc, frameNum++ & 15, s.lsb);
        int32_t value = -1;
        // No step expects -1, so an output left unwritten would show.
        ASSERT_TRUE(poc.GetPOC(NALUnit(slice.data(), static_cast<int32_t>(slice.size())), &value));
        EXPECT_EQ(value, s.expected);
        // LastLSB follows each picture, also the non-reference one, so it is not the reference
        // point used for wrapping.
        EXPECT_EQ(poc.LastLSB(), static_cast<int32_t>(s.lsb));
    }
    const std::vector<uint8_t> sps = MakeSps(SpsSpec{});
    int32_t value = 0;
    EXPECT_FALSE(poc.GetPOC(NALUnit(sps.data(), static_cast<int32_t>(sps.size())), &value)) << "not a slice";
}

TEST(PictureOrderCount, SliceHeaderReadsFieldsAndBottomDelta)
{
    SpsSpec fields;
    // With field coding allowed, slices carry field_pic_flag after frame_num.
    fields.frameOnly = false;
    const std::vector<uint8_t> record = MakeRecord(MakeSps(fields), MakePps(true));
    avcCHeader header(record.data(), static_cast<int32_t>(record.size()));
    POCState poc;
    poc.SetHeader(&header);
    EXPECT_TRUE(poc.DeltaPresent());

    // Frame slice (field_pic_flag 0): delta_pic_order_cnt_bottom follows.
    BitWriter frame(0x65);
    // The 3 after the field flag is idr_pic_id, since 0x65 is an IDR slice. The order count lsb 5
    // and the delta -3 come after it.
    frame.UE(0).UE(7).UE(0).U(9, 4).U(0, 1).UE(3).U(5, 4).SE(-3);
    const std::vector<uint8_t> f = frame.Finish();
    SliceHeaderValues v;
    ASSERT_TRUE(ReadSliceHeader(NALUnit(f.data(), static_cast<int32_t>(f.size())), poc.sps(), true, &v));
    EXPECT_EQ(v.frame_num, 9);
    EXPECT_EQ(v.field_pic_flag, 0);
    EXPECT_EQ(v.pic_order_cnt_lsb, 5);
    EXPECT_EQ(v.delta_pic_order_cnt_bottom, -3);

    // Bottom field: no delta.
    BitWriter field(0x41);
    // Type 1 has no idr_pic_id, so the lsb follows directly on the two field flags.
    field.UE(0).UE(5).UE(0).U(3, 4).U(1, 1).U(1, 1).U(7, 4);
    const std::vector<uint8_t> b = field.Finish();
    ASSERT_TRUE(ReadSliceHeader(NALUnit(b.data(), static_cast<int32_t>(b.size())), poc.sps(), true, &v));
    EXPECT_EQ(v.frame_num, 3);
    EXPECT_EQ(v.field_pic_flag, 1);
    EXPECT_EQ(v.bottom_field_flag, 1);
    EXPECT_EQ(v.pic_order_cnt_lsb, 7);
    // v still holds -3 from the frame slice, so a 0 here means the reader cleared it.
    EXPECT_EQ(v.delta_pic_order_cnt_bottom, 0);

    // Types 7, 8, 6 and 0: two parameter sets, an SEI unit and an unspecified type.
    for (uint8_t header : {0x67, 0x68, 0x66, 0x00}) {
        const uint8_t unit[] = {header, 0xFF};
        EXPECT_FALSE(ReadSliceHeader(NALUnit(unit, 2), poc.sps(), true, &v)) << int(header);
    }
}

TEST(SeqParamSetParse, OurEncoderSizesMatchFfprobe)
{
    ASSERT_TRUE(kes_test::HaveProgram("ffprobe"));
    kes_test::TempDir dir("wvideo");
    struct Size
    {
        int w, h;
    };
    // Sizes that are not multiples of 16 matter here: 34x18 is coded as 48x32 and cropped, and the
    // parser reports the coded size.
    const Size sizes[] = {{176, 144}, {320, 240}, {100, 60}, {640, 480}, {34, 18}};
    std::vector<std::string> paths;
    std::vector<SeqParamSet> parsed;
    for (const Size& s : sizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        BitmapInfoHeader fmt{};
        TImage_MakeBitmapInfoHeader(kCsI420, s.w, s.h, &fmt);
        Video_Encoder_Param p{};
        p.nEncoderMode = 0;
        p.nFrameRate = 15;
        p.nVBRQuality = 60;
        p.nKeyFrameInterval = 30;
        p.nSpeedLevel = 4;
        CVideoEncoderX264 enc;
        ASSERT_TRUE(enc.Open(fmt, p));
        std::vector<uint8_t> pic = MakeI420(s.w, s.h, 0);
        std::vector<uint8_t> out(1 << 20);
        VideoEncodeFrame f{pic.data(), static_cast<uint32_t>(pic.size()), out.data(),
                           static_cast<uint32_t>(out.size()), 0};
        ASSERT_TRUE(enc.Compress(f));
        // Compress sets nOutLen; the rest of the buffer must not reach the parser or the file.
        out.resize(f.nOutLen);
        SeqParamSet sps;
        bool found = false;
        for (const auto& [start, len] : SplitAnnexB(out.data(), out.size()))
            if (len > 0 && (start[0] & 0x1F) == 7)
                found = sps.Parse(NALUnit(start, len));
        ASSERT_TRUE(found);
        // The stored copy's m_nalu points into out, which dies at the end of this pass. Only the
        // numeric fields may be used later.
        parsed.push_back(sps);
        // Named by width alone, so two sizes in the table must not share a width.
        paths.push_back(dir.File(std::to_string(s.w) + ".h264"));
        WriteFile(paths.back(), out);
    }
    // Results are matched to the parsed sets by index, so paths and parsed must grow together.
    const std::vector<ProbeResult> probed = ProbeAll(paths);
    for (size_t i = 0; i < parsed.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(std::to_string(parsed[i].m_cx), probed[i].Field("coded_width")) << probed[i].text;
        EXPECT_EQ(std::to_string(parsed[i].m_cy), probed[i].Field("coded_height"));
        EXPECT_EQ(parsed[i].m_cx, (sizes[i].w + 15) / 16 * 16);
        EXPECT_EQ(parsed[i].m_cy, (sizes[i].h + 15) / 16 * 16);
    }
}
