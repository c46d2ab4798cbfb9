// Vector kernels of the GF(2^8) multiply. Split-table form: c × b = c × (b & 0x0F) ^
// c × (b & 0xF0), each half a 16-entry table looked up by a byte shuffle. Affine form: c × b
// is linear in the bits of b, so an 8 × 8 bit matrix per c turns it into one GFNI affine
// instruction; this works for any field polynomial, unlike the instruction set's own multiply.
// Tails shorter than a vector go through the multiplication table.
#include "avqostransfer/fec/GfAddMulSimd.h"

#include "avqostransfer/fec/GfTables.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace avqos_transfer {

namespace {

// Multiplies byte buffers by constants in GF(2^8), either adding one scaled source into a
// destination or computing whole rows of a matrix product. BuildVectors derives the per-factor
// constants from the scalar tables of Gf(), and GfVectors builds them on first use and then shares
// them read-only. The add kernels XOR into dst, so its old contents count; the row kernels
// overwrite dst and read coeffs row by row, k to a row. Row kernels cut the rows into batches and
// pick a template instance by batch size. Builds for processors other than x86 run the scalar
// loops behind the same entry points.
GfVectorTables BuildVectors()
{
    GfVectorTables t{};
    const GfTables& gf = Gf();
    for (int c = 0; c < 256; ++c)
    {
        // For c = 2 and b = 0x93 the low half gives 2 × 0x03 = 0x06 and the high half 2 × 0x90 =
        // 0x3D after reduction; their XOR, 0x3B, is the full product.
        for (int i = 0; i < 16; ++i)
        {
            t.nibble[c][i] = t.nibble[c][16 + i] = gf.mul[c][i];
            t.nibble[c][32 + i] = t.nibble[c][48 + i] = gf.mul[c][i << 4];
        }
        uint64_t matrix = 0;
        // Row outBit has a 1 at each input bit whose product with c sets that output bit. The
        // affine instruction takes the row of output bit 0 from the highest byte of the matrix,
        // hence 7 - outBit. For c = 1 this yields the identity, 0x0102040810204080.
        for (int outBit = 0; outBit < 8; ++outBit)
        {
            uint64_t row = 0;
            for (int inBit = 0; inBit < 8; ++inBit)
                row |= static_cast<uint64_t>((gf.mul[c][1 << inBit] >> outBit) & 1) << inBit;
            matrix |= row << (8 * (7 - outBit));
        }
        t.affine[c] = matrix;
    }
    return t;
}

// XORs the scaled source into dst one byte at a time. A length of zero does nothing, so callers
// may pass whatever their vector loop left over.
void AddMulTail(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    const uint8_t* row = Gf().mul[factor];
    for (size_t i = 0; i < length; ++i)
        dst[i] ^= row[src[i]];
}

// Computes bytes from..to of each row and overwrites them. Sources are read again for every row,
// so a destination must not overlap a source: a row already written would corrupt the later ones.
void MulRowsTail(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                 uint8_t* const* dst, size_t from, size_t to)
{
    const GfTables& gf = Gf();
    for (int d = 0; d < rows; ++d)
    {
        for (size_t i = from; i < to; ++i)
        {
            uint8_t acc = 0;
            for (int j = 0; j < k; ++j)
                acc ^= gf.mul[coeffs[d * k + j]][src[j][i]];
            dst[d][i] = acc;
        }
    }
}

// Rows are computed several at a time: the accumulators stay in registers while each source
// vector is loaded once per batch. AVX2 has 16 vector registers, AVX-512 32.
constexpr int kRowBatch = 4;
// Eight accumulators, the source vector and the broadcast matrices fit in 32 registers. The
// dispatch array and the matrix buffer below are sized by this constant, so they change with it.
constexpr int kGfniRowBatch = 8;

} // namespace

const GfVectorTables& GfVectors()
{
    // A function-local static is initialised once even when several threads arrive together, and
    // its initialiser calls Gf(), so the scalar tables are ready first.
    static const GfVectorTables tables = BuildVectors();
    return tables;
}

#if defined(__x86_64__) || defined(__i386__)

__attribute__((target("ssse3"))) void GfAddMulSsse3(uint8_t* dst, const uint8_t* src,
                                                    uint8_t factor, size_t length)
{
    // Zero times anything is zero, and XOR with zero leaves dst as it was.
    if (factor == 0)
        return;
    const uint8_t* t = GfVectors().nibble[factor];
    // Aligned loads are valid here because nibble is aligned to 64 bytes and each factor's row is
    // 64 bytes long, so offsets 0 and 32 both fall on the needed boundary.
    const __m128i tLow = _mm_load_si128(reinterpret_cast<const __m128i*>(t));
    const __m128i tHigh = _mm_load_si128(reinterpret_cast<const __m128i*>(t + 32));
    const __m128i mask = _mm_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 16 <= length; i += 16)
    {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i lo = _mm_shuffle_epi8(tLow, _mm_and_si128(s, mask));
        // The shift works on 64-bit units and drags bits in from the neighbouring byte. The mask
        // removes them and also keeps bit 7 of the index clear, which would make the shuffle
        // return zero.
        const __m128i hi = _mm_shuffle_epi8(tHigh, _mm_and_si128(_mm_srli_epi64(s, 4), mask));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        d = _mm_xor_si128(d, _mm_xor_si128(lo, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), d);
    }
    AddMulTail(dst + i, src + i, factor, length - i);
}

namespace {
// The 256-bit shuffle looks up each 128-bit lane separately, so both lanes of tLow and tHigh must
// hold the same 16 entries.
__attribute__((target("avx2"))) inline __m256i MulAvx2(__m256i s, __m256i tLow, __m256i tHigh,
                                                       __m256i mask)
{
    return _mm256_xor_si256(_mm256_shuffle_epi8(tLow, _mm256_and_si256(s, mask)),
                            _mm256_shuffle_epi8(tHigh,
                                                _mm256_and_si256(_mm256_srli_epi64(s, 4), mask)));
}
} // namespace

__attribute__((target("avx2"))) void GfAddMulAvx2(uint8_t* dst, const uint8_t* src,
                                                  uint8_t factor, size_t length)
{
    if (factor == 0)
        return;
    const uint8_t* t = GfVectors().nibble[factor];
    const __m256i tLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
    const __m256i tHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(t + 32));
    const __m256i mask = _mm256_set1_epi8(0x0F);
    size_t i = 0;
    for (; i + 32 <= length; i += 32)
    {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        _mm256_storeu_si256(d, _mm256_xor_si256(_mm256_loadu_si256(d), MulAvx2(s, tLow, tHigh, mask)));
    }
    // At most 31 bytes remain. The narrower kernel takes 16 of them if it can and leaves the rest
    // to the table: 63 bytes split into 32, 16 and 15.
    if (i < length)
        GfAddMulSsse3(dst + i, src + i, factor, length - i);
}

namespace {
// Computes Batch rows over the first whole bytes, which must be a multiple of 32 because each step
// loads and stores full vectors. Nibbles of a source vector are split once and shared by the rows
// of the batch. A zero coefficient needs no branch, as its tables hold only zeros.
template <int Batch>
__attribute__((target("avx2"))) void MulRowsAvx2Batch(const uint8_t* coeffs, int k,
                                                      const uint8_t* const* src,
                                                      uint8_t* const* dst, size_t whole)
{
    const GfVectorTables& vt = GfVectors();
    const __m256i mask = _mm256_set1_epi8(0x0F);
    for (size_t i = 0; i < whole; i += 32)
    {
        __m256i acc[Batch];
        for (int d = 0; d < Batch; ++d)
            acc[d] = _mm256_setzero_si256();
        for (int j = 0; j < k; ++j)
        {
            const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src[j] + i));
            const __m256i lo = _mm256_and_si256(s, mask);
            const __m256i hi = _mm256_and_si256(_mm256_srli_epi64(s, 4), mask);
            for (int d = 0; d < Batch; ++d)
            {
                const uint8_t* t = vt.nibble[coeffs[d * k + j]];
                const __m256i tLow = _mm256_load_si256(reinterpret_cast<const __m256i*>(t));
                const __m256i tHigh = _mm256_load_si256(reinterpret_cast<const __m256i*>(t + 32));
                acc[d] = _mm256_xor_si256(acc[d], _mm256_xor_si256(_mm256_shuffle_epi8(tLow, lo),
                                                                   _mm256_shuffle_epi8(tHigh, hi)));
            }
        }
        for (int d = 0; d < Batch; ++d)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst[d] + i), acc[d]);
    }
}

using Avx2BatchFn = void (*)(const uint8_t*, int, const uint8_t* const*, uint8_t* const*, size_t);
// Entry n - 1 handles n rows, so the order of the instances matters and the array must have
// exactly kRowBatch of them.
constexpr Avx2BatchFn kAvx2Batches[kRowBatch] = {MulRowsAvx2Batch<1>, MulRowsAvx2Batch<2>,
                                                 MulRowsAvx2Batch<3>, MulRowsAvx2Batch<4>};
} // namespace

void GfMulRowsAvx2(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length)
{
    // Rounds down to full vectors: a length of 100 gives 96 bytes for the batch kernel and 4 for
    // MulRowsTail.
    const size_t whole = length / 32 * 32;
    for (int first = 0; first < rows; first += kRowBatch)
    {
        // The last batch may be smaller: six rows run as four and then two. Coefficients advance
        // by k per row, destinations by one pointer per row.
        const int batch = std::min(kRowBatch, rows - first);
        const uint8_t* c = coeffs + first * k;
        kAvx2Batches[batch - 1](c, k, src, dst + first, whole);
        MulRowsTail(c, batch, k, src, dst + first, whole, length);
    }
}

__attribute__((target("avx512f,avx512bw,gfni"))) void GfAddMulGfni(uint8_t* dst,
                                                                   const uint8_t* src,
                                                                   uint8_t factor, size_t length)
{
    if (factor == 0)
        return;
    // The same matrix is repeated in all eight 64-bit lanes, since the instruction applies each
    // lane's matrix to the eight bytes of that lane.
    const __m512i matrix = _mm512_set1_epi64(static_cast<long long>(GfVectors().affine[factor]));
    size_t i = 0;
    for (; i + 64 <= length; i += 64)
    {
        const __m512i s = _mm512_loadu_si512(src + i);
        const __m512i d = _mm512_loadu_si512(dst + i);
        _mm512_storeu_si512(dst + i,
                            _mm512_xor_si512(d, _mm512_gf2p8affine_epi64_epi8(s, matrix, 0)));
    }
    // The check also keeps the shift below within 1 to 63; with nothing left it would be 64, which
    // is undefined. Five bytes left shift by 59 and give the mask 0x1F.
    if (i < length)
    {
        // The tail goes through masked loads and stores: no byte past the end is touched.
        const __mmask64 m = (~0ULL) >> (64 - (length - i));
        const __m512i s = _mm512_maskz_loadu_epi8(m, src + i);
        const __m512i d = _mm512_maskz_loadu_epi8(m, dst + i);
        _mm512_mask_storeu_epi8(dst + i, m,
                                _mm512_xor_si512(d, _mm512_gf2p8affine_epi64_epi8(s, matrix, 0)));
    }
}

namespace {
// One batch of up to kGfniRowBatch rows; Batch is the row count, fixed at compile time so that
// the accumulators live in registers.
template <int Batch>
__attribute__((target("avx512f,avx512bw,gfni"))) void MulRowsGfniBatch(
    const uint64_t* matrices, int k, const uint8_t* const* src, uint8_t* const* dst, size_t length)
{
    size_t i = 0;
    // Accumulators start from zero for every 64-byte column and are stored only after all k
    // sources are added, so dst is never read.
    for (; i + 64 <= length; i += 64)
    {
        __m512i acc[Batch];
        for (int d = 0; d < Batch; ++d)
            acc[d] = _mm512_setzero_si512();
        for (int j = 0; j < k; ++j)
        {
            const __m512i s = _mm512_loadu_si512(src[j] + i);
            for (int d = 0; d < Batch; ++d)
                acc[d] = _mm512_xor_si512(
                    acc[d], _mm512_gf2p8affine_epi64_epi8(
                                s, _mm512_set1_epi64(static_cast<long long>(matrices[d * k + j])), 0));
        }
        for (int d = 0; d < Batch; ++d)
            _mm512_storeu_si512(dst[d] + i, acc[d]);
    }
    // Unlike the AVX2 path, this kernel finishes the tail itself, so its caller passes the full
    // length. Bytes outside the mask load as zero and are not stored.
    if (i < length)
    {
        // Masked loads and stores: no byte past the end is touched.
        const __mmask64 m = (~0ULL) >> (64 - (length - i));
        __m512i acc[Batch];
        for (int d = 0; d < Batch; ++d)
            acc[d] = _mm512_setzero_si512();
        for (int j = 0; j < k; ++j)
        {
            const __m512i s = _mm512_maskz_loadu_epi8(m, src[j] + i);
            for (int d = 0; d < Batch; ++d)
                acc[d] = _mm512_xor_si512(
                    acc[d], _mm512_gf2p8affine_epi64_epi8(
                                s, _mm512_set1_epi64(static_cast<long long>(matrices[d * k + j])), 0));
        }
        for (int d = 0; d < Batch; ++d)
            _mm512_mask_storeu_epi8(dst[d] + i, m, acc[d]);
    }
}

using GfniBatchFn = void (*)(const uint64_t*, int, const uint8_t* const*, uint8_t* const*, size_t);
constexpr GfniBatchFn kGfniBatches[kGfniRowBatch] = {
    MulRowsGfniBatch<1>, MulRowsGfniBatch<2>, MulRowsGfniBatch<3>, MulRowsGfniBatch<4>,
    MulRowsGfniBatch<5>, MulRowsGfniBatch<6>, MulRowsGfniBatch<7>, MulRowsGfniBatch<8>};
} // namespace

void GfMulRowsGfni(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length)
{
    const GfVectorTables& vt = GfVectors();
    // Room for a full batch of rows with up to 256 coefficients each, 16 KiB on the stack; a
    // larger k would overrun it.
    uint64_t matrices[kGfniRowBatch * 256];
    for (int first = 0; first < rows; first += kGfniRowBatch)
    {
        const int batch = std::min(kGfniRowBatch, rows - first);
        // Looks the matrices up once per batch, before the loop over the data, and keeps the
        // row-by-row layout that the batch kernel indexes with d * k + j.
        for (int e = 0; e < batch * k; ++e)
            matrices[e] = vt.affine[coeffs[first * k + e]];
        kGfniBatches[batch - 1](matrices, k, src, dst + first, length);
    }
}

#else

// Without x86 vectors these functions give the same bytes through the multiplication table, so
// callers need no separate path.
void GfAddMulSsse3(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    AddMulTail(dst, src, factor, length);
}
void GfAddMulAvx2(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    AddMulTail(dst, src, factor, length);
}
void GfAddMulGfni(uint8_t* dst, const uint8_t* src, uint8_t factor, size_t length)
{
    AddMulTail(dst, src, factor, length);
}
// Passing 0 as the start makes the tail loop cover the whole length, with no batching of rows.
void GfMulRowsAvx2(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length)
{
    MulRowsTail(coeffs, rows, k, src, dst, 0, length);
}
void GfMulRowsGfni(const uint8_t* coeffs, int rows, int k, const uint8_t* const* src,
                   uint8_t* const* dst, size_t length)
{
    MulRowsTail(coeffs, rows, k, src, dst, 0, length);
}

#endif

} // namespace avqos_transfer
