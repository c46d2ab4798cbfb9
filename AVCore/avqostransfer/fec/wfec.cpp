// The erasure code. Working memory is allocated per call in standard containers; running out
// of memory ends the process as an uncaught std::bad_alloc.
#include "avqostransfer/fec/wfec.h"

#include "avqostransfer/fec/GfAddMul.h"
#include "avqostransfer/fec/GfTables.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace avqos_transfer {

namespace {
constexpr uintptr_t kGuard = 0xFECC0DEC;
// Number of non-zero field elements. Counting zero there are 256 evaluation points, hence the
// limit of kGfSize + 1 on k and n.
constexpr int kGfSize = 255;
} // namespace

// k, n and the matrix storage must stay as wfec_new left them, since the guard is computed from
// all three and wfec_free recomputes it.
struct wfec_parms
{
    int k = 0;
    int n = 0;
    uintptr_t guard = 0;
    std::vector<uint8_t> matrix; // n × k, row-major
};

void wfec_addmul(uint8_t* dst, const uint8_t* src, uint8_t factor, int length)
{
    // A negative length would turn into a huge size_t in the cast.
    if (length > 0)
        GfAddMul(dst, src, factor, static_cast<size_t>(length));
}

// The inverse is built in the same storage as the elimination proceeds. ipiv marks the columns
// already used as pivots, and indxr and indxc remember the row swaps so that they can be undone at
// the end. On failure the matrix is left partly reduced.
int wfec_invert_mat(uint8_t* src, int k)
{
    const GfTables& gf = Gf();
    std::vector<int> indxc(k), indxr(k), ipiv(k, 0);
    std::vector<uint8_t> idRow(k, 0);

    for (int col = 0; col < k; ++col)
    {
        int irow = -1;
        int icol = -1;
        // The diagonal is the usual pivot; look further only when it is used or zero.
        if (ipiv[col] != 1 && src[col * k + col] != 0)
        {
            irow = col;
            icol = col;
        }
        else
        {
            for (int row = 0; row < k && icol < 0; ++row)
            {
                if (ipiv[row] == 1)
                    continue;
                for (int ix = 0; ix < k; ++ix)
                {
                    if (ipiv[ix] == 0)
                    {
                        if (src[row * k + ix] != 0)
                        {
                            irow = row;
                            icol = ix;
                            break;
                        }
                    }
                    else if (ipiv[ix] > 1)
                    {
                        std::fprintf(stderr, "singular matrix\n");
                        return 1;
                    }
                }
            }
            if (icol < 0)
            {
                std::fprintf(stderr, "XXX pivot not found!\n");
                return 1;
            }
        }
        ++ipiv[icol];
        // Moves the pivot onto the diagonal. For the rows {0 1} and {1 0}, the first pivot is
        // found at row 0, column 1, so the two rows are exchanged and the pair (0, 1) is recorded.
        if (irow != icol)
        {
            for (int ix = 0; ix < k; ++ix)
                std::swap(src[irow * k + ix], src[icol * k + ix]);
        }
        indxr[col] = irow;
        indxc[col] = icol;
        uint8_t* pivotRow = &src[icol * k];
        uint8_t c = pivotRow[icol];
        if (c == 0)
        {
            std::fprintf(stderr, "singular matrix 2\n");
            return 1;
        }
        if (c != 1)
        {
            c = gf.inverse[c];
            // The pivot's place is reused for the inverse: set to 1 and then scaled with the row,
            // it ends up holding the reciprocal of the old pivot. A pivot of 1 already has that
            // value.
            pivotRow[icol] = 1;
            for (int ix = 0; ix < k; ++ix)
                pivotRow[ix] = gf.mul[c][pivotRow[ix]];
        }
        // Eliminate the pivot column from every other row; a pivot row that is already a unit
        // row needs nothing.
        idRow[icol] = 1;
        if (std::memcmp(pivotRow, idRow.data(), static_cast<size_t>(k)) != 0)
        {
            for (int ix = 0; ix < k; ++ix)
            {
                if (ix == icol)
                    continue;
                uint8_t* p = &src[ix * k];
                const uint8_t factor = p[icol];
                // Cleared first so that the addition leaves factor times the pivot row's entry
                // here, which is the inverse's value for this column. Adding also subtracts, since
                // addition in this field is XOR.
                p[icol] = 0;
                wfec_addmul(p, pivotRow, factor, k);
            }
        }
        idRow[icol] = 0;
    }
    // Swapping rows of the input amounts to swapping columns of its inverse, so the recorded swaps
    // are undone on columns, last one first.
    for (int col = k - 1; col >= 0; --col)
    {
        if (indxr[col] < 0 || indxr[col] >= k)
            std::fprintf(stderr, "AARGH, indxr[col] %d\n", indxr[col]);
        else if (indxc[col] < 0 || indxc[col] >= k)
            std::fprintf(stderr, "AARGH, indxc[col] %d\n", indxc[col]);
        else if (indxr[col] != indxc[col])
        {
            for (int row = 0; row < k; ++row)
                std::swap(src[row * k + indxr[col]], src[row * k + indxc[col]]);
        }
    }
    return 0;
}

wfec_parms* wfec_new(int k, int n)
{
    if (k > n || k > kGfSize + 1 || n > kGfSize + 1 || k < 1)
    {
        std::fprintf(stderr, "Invalid parameters k %d n %d GF_SIZE %d\n", k, n, kGfSize);
        return nullptr;
    }
    const GfTables& gf = Gf();
    auto* code = new wfec_parms;
    code->k = k;
    code->n = n;
    code->matrix.assign(static_cast<size_t>(n) * k, 0);

    // V: row 0 evaluates at the element 0, row i at 2^(i-1).
    std::vector<uint8_t> v(static_cast<size_t>(n) * k, 0);
    v[0] = 1;
    // Column col holds the row's point to the power col: row 3 has the point 4, so its column 2 is
    // exp[4] = 16. The exponent is taken modulo 255 because the powers of 2 repeat with that
    // period.
    for (int row = 1; row < n; ++row)
        for (int col = 0; col < k; ++col)
            v[row * k + col] = gf.exp[((row - 1) * col) % 255];

    // The top k × k block of a Vandermonde matrix over distinct points is invertible.
    std::vector<uint8_t> top(v.begin(), v.begin() + static_cast<ptrdiff_t>(k) * k);
    wfec_invert_mat(top.data(), k);

    uint8_t* e = code->matrix.data();
    for (int row = 0; row < k; ++row)
        e[row * k + row] = 1;
    // Each parity row is its row of V times the inverse of the top block, the same transformation
    // that turns the top block into the identity. For k = 2 the inverse has rows {1 0} and {1 1},
    // and row 2 of V is {1 2}, so the first parity row is {1 ^ 2, 2} = {3, 2}.
    for (int row = k; row < n; ++row)
    {
        for (int col = 0; col < k; ++col)
        {
            uint8_t acc = 0;
            for (int j = 0; j < k; ++j)
                acc ^= gf.mul[v[row * k + j]][top[j * k + col]];
            e[row * k + col] = acc;
        }
    }
    code->guard = static_cast<uintptr_t>(k) ^ static_cast<uintptr_t>(n) ^ kGuard ^
                  reinterpret_cast<uintptr_t>(code->matrix.data());
    return code;
}

void wfec_free(wfec_parms* code)
{
    if (!code)
        return;
    const uintptr_t expected = static_cast<uintptr_t>(code->k) ^ static_cast<uintptr_t>(code->n) ^
                               kGuard ^ reinterpret_cast<uintptr_t>(code->matrix.data());
    // On a mismatch the object is left allocated, since its fields cannot be relied on for a
    // delete.
    if (code->guard != expected)
    {
        std::fprintf(stderr, "bad parameters to wfec_free\n");
        return;
    }
    delete code;
}

int wfec_k(const wfec_parms* code)
{
    return code ? code->k : 0;
}

int wfec_n(const wfec_parms* code)
{
    return code ? code->n : 0;
}

const uint8_t* wfec_matrix_row(const wfec_parms* code, int index)
{
    if (!code || index < 0 || index >= code->n)
        return nullptr;
    return code->matrix.data() + static_cast<size_t>(index) * code->k;
}

void wfec_encode(const wfec_parms* code, const uint8_t* const* src, uint8_t* dst, int index,
                 int length)
{
    if (!code || !src || !dst || length < 0)
        return;
    const int k = code->k;
    if (index < 0 || index >= code->n)
    {
        std::fprintf(stderr, "Invalid index %d (max %d)\n", index, code->n - 1);
        return;
    }
    // The first k rows are the identity, so a plain copy gives the same result as the
    // multiplication.
    if (index < k)
    {
        std::memcpy(dst, src[index], static_cast<size_t>(length));
        return;
    }
    uint8_t* const out[1] = {dst};
    GfMulRows(wfec_matrix_row(code, index), 1, k, src, out, static_cast<size_t>(length));
}

bool wfec_encode_parity(const wfec_parms* code, const uint8_t* const* src, uint8_t* const* dst,
                        int first, int count, int length)
{
    if (!code || !src || !dst || length < 0 || count < 0 || first < code->k ||
        first + count > code->n)
        return false;
    // Consecutive rows of the matrix are consecutive in memory.
    GfMulRows(wfec_matrix_row(code, first), count, code->k, src, dst,
              static_cast<size_t>(length));
    return true;
}

// Treats the k received packets as a linear system: each one is a known row of the encoding matrix
// times the data, so the inverse of those rows gives the data back. Packets are exchanged by
// pointer, and a failure after the reordering has begun leaves pkt and index partly permuted.
int wfec_decode(const wfec_parms* code, uint8_t** pkt, int* index, int length)
{
    if (!code || !pkt || !index || length < 0)
        return 1;
    const int k = code->k;
    const int n = code->n;
    // All indexes are checked before the next loop uses them as subscripts.
    for (int i = 0; i < k; ++i)
    {
        if (index[i] < 0 || index[i] >= n)
        {
            std::fprintf(stderr, "decode: invalid index %d (max %d)\n", index[i], n - 1);
            return 1;
        }
    }
    // Put every data packet at the position of its index.
    for (int i = 0; i < k; ++i)
    {
        // Each swap puts one data packet in its final place, so the loop ends. With k = 3, indexes
        // {2, 4, 0} become {0, 4, 2}: parity packet 4 stays at position 1, exactly where data
        // packet 1 is missing.
        while (index[i] < k && index[i] != i)
        {
            const int c = index[i];
            if (index[c] == c)
                return 1; // two packets with the same data index
            std::swap(pkt[i], pkt[c]);
            std::swap(index[i], index[c]);
        }
    }
    std::vector<uint8_t> m(static_cast<size_t>(k) * k, 0);
    for (int i = 0; i < k; ++i)
    {
        if (index[i] < k)
            m[i * k + i] = 1;
        else
            std::memcpy(&m[i * k], wfec_matrix_row(code, index[i]), static_cast<size_t>(k));
    }
    // A parity index given twice yields two equal rows and is caught here as a singular matrix.
    // Rows of received data packets are unit rows and need no elimination.
    if (wfec_invert_mat(m.data(), k) != 0)
        return 1;

    // Every rebuilt packet reads all k received ones, so all are computed into scratch
    // memory before any is copied over a parity packet. The scratch space is kept per thread:
    // it only grows to the largest group seen.
    std::vector<uint8_t> rows(static_cast<size_t>(k) * k);
    std::vector<int> rebuilt(static_cast<size_t>(k));
    int count = 0;
    for (int row = 0; row < k; ++row)
    {
        if (index[row] < k)
            continue;
        // Packs the needed rows of the inverse one after another, as GfMulRows takes consecutive
        // rows. For indexes {0, 4, 2} only row 1 is taken.
        std::memcpy(&rows[count * k], &m[row * k], static_cast<size_t>(k));
        rebuilt[count++] = row;
    }
    if (count == 0)
        return 0;
    thread_local std::vector<uint8_t> scratch;
    scratch.resize(static_cast<size_t>(count) * length);
    std::vector<uint8_t*> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = scratch.data() + static_cast<size_t>(i) * length;
    GfMulRows(rows.data(), count, k, pkt, out.data(), static_cast<size_t>(length));
    for (int i = 0; i < count; ++i)
    {
        // The rebuilt data overwrites the parity bytes in the caller's own buffer, and the index
        // is rewritten to match.
        std::memcpy(pkt[rebuilt[i]], out[i], static_cast<size_t>(length));
        index[rebuilt[i]] = rebuilt[i];
    }
    return 0;
}

} // namespace avqos_transfer
