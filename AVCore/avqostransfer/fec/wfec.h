// Systematic Reed-Solomon erasure code over GF(2^8) from a Vandermonde matrix: k data packets
// of equal length give up to n - k parity packets, and any k of the n packets give back the k
// data packets. Sender and receiver must build the same encoding matrix, so its construction
// is fixed: row 0 evaluates at 0, row i at 2^(i-1); the top k rows are brought to the identity.
// Row i depends only on k and i, so codes with the same k and different n share parity rows.
#pragma once

#include <cstdint>

namespace avqos_transfer {

struct wfec_parms;

// Null (with a line on stderr) when k > n, k > 256 or n > 256; also for k < 1.
wfec_parms* wfec_new(int k, int n);
// Checks the object's guard value first; a mismatch is reported and nothing is released.
void wfec_free(wfec_parms* code);

int wfec_k(const wfec_parms* code);
int wfec_n(const wfec_parms* code);
// Row index of the encoding matrix (k bytes), or null for an index outside 0..n-1.
const uint8_t* wfec_matrix_row(const wfec_parms* code, int index);

// index < k copies data packet index into dst; k <= index < n writes that parity packet;
// index >= n writes nothing. src holds k packets of length bytes.
void wfec_encode(const wfec_parms* code, const uint8_t* const* src, uint8_t* dst, int index,
                 int length);
// Parity packets first .. first + count - 1 (all in k..n-1) in one pass over the data: dst[i]
// receives packet first + i. False (nothing written) for a range outside the parity rows.
bool wfec_encode_parity(const wfec_parms* code, const uint8_t* const* src, uint8_t* const* dst,
                        int first, int count, int length);
// pkt and index hold exactly k packets with distinct indexes in 0..n-1. Rewrites them in place
// so that pkt[i] holds data packet i and index[i] is i. 0 on success, 1 on failure.
int wfec_decode(const wfec_parms* code, uint8_t** pkt, int* index, int length);
// Inverts the k × k matrix in place by Gauss-Jordan elimination with full pivoting.
// 0 on success, 1 for a singular matrix.
int wfec_invert_mat(uint8_t* matrix, int k);
// dst ^= factor × src.
void wfec_addmul(uint8_t* dst, const uint8_t* src, uint8_t factor, int length);

} // namespace avqos_transfer
