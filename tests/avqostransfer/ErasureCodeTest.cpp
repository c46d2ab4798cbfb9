// The erasure code: field tables, the kernels against the table method, the encoding matrix
// and decoding of every erasure pattern up to the parity count.
#include "avqostransfer/fec/GfAddMul.h"
#include "avqostransfer/fec/GfTables.h"
#include "avqostransfer/fec/wfec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace avqos_transfer {
namespace {

struct CodeDeleter
{
    // A unique_ptr does not call its deleter for null, so the result of a refused wfec_new can be
    // held as well.
    void operator()(wfec_parms* code) const { wfec_free(code); }
};
using CodePtr = std::unique_ptr<wfec_parms, CodeDeleter>;

std::vector<std::vector<uint8_t>> RandomPackets(int count, int length, uint32_t seed)
{
    // The seed alone determines the bytes, so a failing case can be repeated exactly.
    std::mt19937 rng(seed);
    std::vector<std::vector<uint8_t>> packets(count, std::vector<uint8_t>(length));
    for (auto& p : packets)
        for (auto& b : p)
            b = static_cast<uint8_t>(rng());
    return packets;
}

TEST(GfTablesTest, FieldOfPolynomial11D)
{
    const GfTables& gf = Gf();
    EXPECT_EQ(gf.exp[0], 1);
    EXPECT_EQ(gf.exp[1], 2);
    // Doubling 0x80 gives 0x100, and 0x100 ^ 0x11D = 0x1D.
    EXPECT_EQ(gf.exp[8], 0x1D); // x^8 reduced by the polynomial
    EXPECT_EQ(gf.exp[255], 1);
    // The powers of 2 repeat after 255 steps, and 509 - 255 = 254. The doubled table lets a sum of
    // two logarithms serve as an index without a modulo.
    EXPECT_EQ(gf.exp[509], gf.exp[254]);
    // Zero has neither a logarithm nor an inverse; these entries are fillers, which is why the
    // loop below starts at 1.
    EXPECT_EQ(gf.log[0], 255);
    EXPECT_EQ(gf.inverse[0], 0);
    for (int a = 1; a < 256; ++a)
    {
        EXPECT_EQ(gf.exp[gf.log[a]], a);
        EXPECT_EQ(GfMul(static_cast<uint8_t>(a), gf.inverse[a]), 1) << a;
        EXPECT_EQ(GfMul(static_cast<uint8_t>(a), 0), 0);
    }
    // A product computed by shift-and-reduce agrees with the table.
    auto slowMul = [](unsigned a, unsigned b) {
        unsigned r = 0;
        while (b)
        {
            if (b & 1)
                r ^= a;
            a <<= 1;
            // Reducing after every doubling keeps a below 0x100, so the result fits a byte. For
            // 0x80 times 2, the first round turns a into 0x1D and the second adds it to r.
            if (a & 0x100)
                a ^= 0x11D;
            b >>= 1;
        }
        return r;
    };
    for (unsigned a = 0; a < 256; a += 7)
        for (unsigned b = 0; b < 256; ++b)
            ASSERT_EQ(Gf().mul[a][b], slowMul(a, b)) << a << " " << b;
}

TEST(GfAddMulTest, EveryKernelGivesTheTableBytes)
{
    const auto src = RandomPackets(1, 1000, 1)[0];
    const auto base = RandomPackets(1, 1000, 2)[0];
    for (GfKernel kernel : {GfKernel::Ssse3, GfKernel::Avx2, GfKernel::Gfni})
    {
        // A kernel runs only where the CPU has its instructions, since executing them elsewhere
        // would fault.
        if (!GfKernelSupported(kernel))
            continue;
        // Lengths around the vector widths, offsets that break alignment, every factor.
        for (size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 63u, 64u, 65u, 100u, 997u})
        {
            for (unsigned factor = 0; factor < 256; ++factor)
            {
                // The kernels add into the destination, so both runs must start from the same
                // bytes. The longest slice ends exactly at the end of base: 3 + 997 = 1000.
                std::vector<uint8_t> expect(base.begin() + 3, base.begin() + 3 + length);
                std::vector<uint8_t> got = expect;
                GfAddMulWith(GfKernel::Table, expect.data(), src.data() + 1,
                             static_cast<uint8_t>(factor), length);
                GfAddMulWith(kernel, got.data(), src.data() + 1, static_cast<uint8_t>(factor),
                             length);
                ASSERT_EQ(got, expect) << GfKernelName(kernel) << " length " << length
                                       << " factor " << factor;
            }
        }
    }
}

TEST(GfAddMulTest, EveryRowKernelGivesTheTableBytes)
{
    std::mt19937 rng(8);
    for (GfKernel kernel : {GfKernel::Ssse3, GfKernel::Avx2, GfKernel::Gfni})
    {
        if (!GfKernelSupported(kernel))
            continue;
        for (int k : {1, 3, 16})
            for (int rows : {1, 4, 5, 16})
                for (size_t length : {1u, 31u, 64u, 100u, 232u, 1000u})
                {
                    const auto src = RandomPackets(k, static_cast<int>(length), rng());
                    std::vector<uint8_t> coeffs(rows * k);
                    for (auto& c : coeffs)
                        c = static_cast<uint8_t>(rng());
                    std::vector<const uint8_t*> in;
                    for (const auto& p : src)
                        in.push_back(p.data());
                    // Exact-size outputs: a kernel writing past the end trips the sanitizer.
                    std::vector<std::vector<uint8_t>> expect(rows, std::vector<uint8_t>(length, 0x5A));
                    // Both sets start with the same non-zero filling, so a byte that only one of
                    // the two kernels writes is likely to show up as a difference.
                    std::vector<std::vector<uint8_t>> got = expect;
                    // The pointers stay valid because neither set of vectors is resized after this
                    // point.
                    std::vector<uint8_t*> e, g;
                    for (int d = 0; d < rows; ++d)
                    {
                        e.push_back(expect[d].data());
                        g.push_back(got[d].data());
                    }
                    GfMulRowsWith(GfKernel::Table, coeffs.data(), rows, k, in.data(), e.data(), length);
                    GfMulRowsWith(kernel, coeffs.data(), rows, k, in.data(), g.data(), length);
                    ASSERT_EQ(got, expect) << GfKernelName(kernel) << " k " << k << " rows "
                                           << rows << " length " << length;
                }
    }
}

TEST(WfecTest, RefusesBadParameters)
{
    // The three refusals are more data packets than packets in total, more than 256 packets, and
    // no data packets at all.
    EXPECT_EQ(wfec_new(5, 4), nullptr);
    EXPECT_EQ(wfec_new(4, 257), nullptr);
    EXPECT_EQ(wfec_new(0, 4), nullptr);
    CodePtr code(wfec_new(4, 8));
    ASSERT_NE(code, nullptr);
    uint8_t out[4] = {9, 9, 9, 9};
    const auto data = RandomPackets(4, 4, 3);
    const uint8_t* src[4] = {data[0].data(), data[1].data(), data[2].data(), data[3].data()};
    // With n = 8 the valid indexes are 0 to 7, so 8 is the first one past the end. The function
    // returns no status here, so the untouched output is the only sign of the refusal.
    wfec_encode(code.get(), src, out, 8, 4);
    EXPECT_EQ(out[0], 9); // index n writes nothing
}

TEST(WfecTest, ParityRowsDependOnlyOnKAndIndex)
{
    CodePtr wide(wfec_new(4, 8));
    CodePtr narrow(wfec_new(4, 5));
    ASSERT_TRUE(wide && narrow);
    // Row 4 is the first parity row of both codes. As it does not depend on n, raising the parity
    // count adds rows without changing the earlier ones.
    EXPECT_EQ(0, std::memcmp(wfec_matrix_row(wide.get(), 4), wfec_matrix_row(narrow.get(), 4), 4));
    // The first k rows form the identity matrix, so encoding an index below k gives the data
    // packet itself.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(wfec_matrix_row(wide.get(), row)[col], row == col ? 1 : 0);
}

TEST(WfecTest, ParityOfConstantDataIsThatConstant)
{
    // Equal data packets interpolate to a constant polynomial, so every parity row sums to 1
    // and every parity packet equals the data: a check of the whole matrix construction.
    for (int k : {2, 4, 7, 16})
    {
        CodePtr code(wfec_new(k, k + 8));
        ASSERT_TRUE(code);
        std::vector<uint8_t> packet(40, 0xA7);
        std::vector<const uint8_t*> src(k, packet.data());
        for (int index = k; index < k + 8; ++index)
        {
            uint8_t rowSum = 0;
            // Addition in this field is XOR, so XORing the coefficients gives the factor that
            // equal data packets are multiplied by; a sum of 1 leaves them unchanged.
            for (int c = 0; c < k; ++c)
                rowSum ^= wfec_matrix_row(code.get(), index)[c];
            EXPECT_EQ(rowSum, 1);
            std::vector<uint8_t> out(40);
            wfec_encode(code.get(), src.data(), out.data(), index, 40);
            EXPECT_EQ(out, packet);
        }
    }
}

TEST(WfecTest, ParityInOnePassEqualsParityByIndex)
{
    CodePtr code(wfec_new(12, 18));
    ASSERT_TRUE(code);
    // 233 is no multiple of a vector width (7 * 32 + 9), so the tail handling takes part too.
    const auto data = RandomPackets(12, 233, 6);
    std::vector<const uint8_t*> src;
    for (const auto& p : data)
        src.push_back(p.data());
    std::vector<std::vector<uint8_t>> all(6, std::vector<uint8_t>(233));
    std::vector<uint8_t*> dst;
    for (auto& p : all)
        dst.push_back(p.data());
    ASSERT_TRUE(wfec_encode_parity(code.get(), src.data(), dst.data(), 12, 6, 233));
    for (int i = 0; i < 6; ++i)
    {
        std::vector<uint8_t> one(233);
        wfec_encode(code.get(), src.data(), one.data(), 12 + i, 233);
        EXPECT_EQ(one, all[i]) << i;
    }
    // Only parity may be asked for: index 11 is still a data row of this code. The next call
    // starts at a valid row, but 13 + 6 = 19 goes past n = 18.
    EXPECT_FALSE(wfec_encode_parity(code.get(), src.data(), dst.data(), 11, 2, 233));
    EXPECT_FALSE(wfec_encode_parity(code.get(), src.data(), dst.data(), 13, 6, 233));
}

TEST(WfecTest, SingleDataPacketParityIsACopy)
{
    CodePtr code(wfec_new(1, 4));
    ASSERT_TRUE(code);
    const auto data = RandomPackets(1, 50, 4);
    const uint8_t* src[1] = {data[0].data()};
    // A polynomial through a single point is constant, so every parity coefficient is 1 and each
    // parity packet repeats the data.
    for (int index = 1; index < 4; ++index)
    {
        std::vector<uint8_t> out(50);
        wfec_encode(code.get(), src, out.data(), index, 50);
        EXPECT_EQ(out, data[0]);
    }
}

// Decodes with the data packets of mask lost, replaced by parity packets in order.
bool DecodeWithLoss(wfec_parms* code, int k, int n, unsigned lostMask, uint32_t seed, int length)
{
    const auto data = RandomPackets(k, length, seed);
    std::vector<const uint8_t*> src;
    for (const auto& p : data)
        src.push_back(p.data());
    // All n packets are encoded, data indexes included, so the packets held below are what the
    // encoder really produces.
    std::vector<std::vector<uint8_t>> all(n, std::vector<uint8_t>(length));
    for (int i = 0; i < n; ++i)
        wfec_encode(code, src.data(), all[i].data(), i, length);

    std::vector<std::vector<uint8_t>> held;
    std::vector<int> index;
    // Lost packets take the parity packets from index k upwards, so the mask must not have more
    // than n - k bits set, or all would be read past its end. With k = 4 and packets 0 and 2 lost,
    // the indexes become 4, 1, 5, 3, and 3, 5, 1, 4 after the reversal.
    int parity = k;
    for (int i = 0; i < k; ++i)
    {
        if (lostMask & (1u << i))
        {
            held.push_back(all[parity]);
            index.push_back(parity++);
        }
        else
        {
            held.push_back(all[i]);
            index.push_back(i);
        }
    }
    // Hand the packets over in reverse so that the reordering is exercised too.
    std::reverse(held.begin(), held.end());
    // Packets and indexes must be reversed alike, because the decoder identifies a packet only by
    // the index in the same slot.
    std::reverse(index.begin(), index.end());
    std::vector<uint8_t*> pkt;
    for (auto& p : held)
        pkt.push_back(p.data());
    if (wfec_decode(code, pkt.data(), index.data(), length) != 0)
        return false;
    for (int i = 0; i < k; ++i)
    {
        // Decoding sorts as well as repairs: slot i must end up marked i and point to the bytes of
        // data packet i, whatever the order at the start.
        if (index[i] != i || std::memcmp(pkt[i], data[i].data(), length) != 0)
            return false;
    }
    return true;
}

TEST(WfecTest, DecodesEveryErasurePatternUpToTheParityCount)
{
    struct Case
    {
        int k;
        int r;
    };
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{4, 1}, Case{4, 4}, Case{8, 3}, Case{12, 6},
                         Case{16, 4}})
    {
        CodePtr code(wfec_new(c.k, c.k + c.r));
        ASSERT_TRUE(code);
        // Each bit marks one data packet as lost. Mask 0 loses nothing and so tests only the
        // reordering. For k = 16 and r = 4, of the 65536 masks 1 + 16 + 120 + 560 + 1820 = 2517
        // have at most four bits set and are decoded.
        for (unsigned mask = 0; mask < (1u << c.k); ++mask)
        {
            if (__builtin_popcount(mask) > c.r)
                continue;
            ASSERT_TRUE(DecodeWithLoss(code.get(), c.k, c.k + c.r, mask, mask * 31 + c.k, 37))
                << "k " << c.k << " r " << c.r << " lost " << mask;
        }
    }
}

TEST(WfecTest, DecodeRefusesDuplicatesAndBadIndexes)
{
    CodePtr code(wfec_new(3, 5));
    ASSERT_TRUE(code);
    auto data = RandomPackets(3, 8, 5);
    uint8_t* pkt[3] = {data[0].data(), data[1].data(), data[2].data()};
    // A repeated index brings no new equation, so k packets would no longer determine the data.
    // This holds for a data index as for the parity index 3 below, and both must be refused.
    int dup[3] = {1, 1, 2};
    EXPECT_EQ(wfec_decode(code.get(), pkt, dup, 8), 1);
    int parityTwice[3] = {0, 3, 3};
    EXPECT_EQ(wfec_decode(code.get(), pkt, parityTwice, 8), 1);
    // With n = 5 the highest valid index is 4.
    int outOfRange[3] = {0, 1, 5};
    EXPECT_EQ(wfec_decode(code.get(), pkt, outOfRange, 8), 1);
    int negative[3] = {0, -1, 2};
    EXPECT_EQ(wfec_decode(code.get(), pkt, negative, 8), 1);
}

TEST(WfecTest, InvertMatrixRoundTrip)
{
    // A random invertible matrix times its inverse is the identity; a singular one is refused.
    std::mt19937 rng(9);
    for (int k : {1, 2, 5, 16})
    {
        std::vector<uint8_t> m(k * k), inv;
        // A random matrix can be singular, so new ones are drawn until the inversion succeeds. The
        // inversion overwrites its argument, so it works on a copy and m keeps the matrix for the
        // product below.
        do
        {
            for (auto& b : m)
                b = static_cast<uint8_t>(rng());
            inv = m;
        } while (wfec_invert_mat(inv.data(), k) != 0);
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
            {
                uint8_t acc = 0;
                for (int x = 0; x < k; ++x)
                    acc ^= GfMul(m[i * k + x], inv[x * k + j]);
                ASSERT_EQ(acc, i == j ? 1 : 0);
            }
    }
    // Two equal rows give the determinant 1 * 2 ^ 2 * 1 = 0, so no inverse exists.
    std::vector<uint8_t> singular = {1, 2, 1, 2};
    EXPECT_EQ(wfec_invert_mat(singular.data(), 2), 1);
}

} // namespace
} // namespace avqos_transfer
