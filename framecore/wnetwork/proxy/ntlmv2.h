// NTLM version 2 responses (MS-NLMP): the NT response with the client blob that echoes the
// server's target information, and the LMv2 response. Version 1 responses are not produced:
// whoever sees a version 1 exchange can recover the password from it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace WNET_NETWORK {

constexpr size_t kNtlmKeySize = 16;
constexpr size_t kNtlmChallengeSize = 8;
constexpr size_t kNtlmLmResponseSize = 24;
// NTProofStr, then the blob header (version, reserved, time, client challenge, reserved) and,
// after the target information, four zero bytes.
constexpr size_t kNtlmNtResponseFixedSize = 16 + 28 + 4;
// Longest 8-bit name converted for a message field, and the longest password hashed.
constexpr int kNtlmMaxNameChars = 200;
constexpr int kNtlmMaxPasswordChars = 256;

// What makes each answer unique: a fresh random client challenge, and the time used when the
// server sends none.
struct NtlmClientNonce
{
    uint8_t clientChallenge[kNtlmChallengeSize];
    uint64_t timestamp; // 100 ns units since 1601-01-01 UTC
};

// False when no random bytes could be had.
bool DrawNtlmClientNonce(NtlmClientNonce* nonce);

// 8-bit text of the given length as UTF-16LE bytes without terminator: the byte count, or -1
// when the text has more than maxChars characters or cannot be converted.
int NtlmToUnicode(const char* text, int length, int maxChars, uint8_t* out, size_t capacity);

// NTOWFv2: HMAC-MD5 keyed with MD4(password as UTF-16LE) over the upper-cased user name and the
// domain (already UTF-16LE). False when the password is empty or a text cannot be converted.
bool NtlmV2ResponseKey(const char* user, int userLength, const char* password, int passwordLength,
                       const uint8_t* domainUnicode, size_t domainBytes, uint8_t key[kNtlmKeySize]);

// NTProofStr followed by the blob; bytes written, or 0 when capacity is too small.
size_t NtlmV2NtResponse(const uint8_t key[kNtlmKeySize],
                        const uint8_t serverChallenge[kNtlmChallengeSize],
                        const uint8_t clientChallenge[kNtlmChallengeSize], uint64_t timestamp,
                        const uint8_t* targetInfo, size_t targetInfoLength, uint8_t* out,
                        size_t capacity);

// HMAC-MD5 over both challenges, followed by the client challenge.
void NtlmV2LmResponse(const uint8_t key[kNtlmKeySize],
                      const uint8_t serverChallenge[kNtlmChallengeSize],
                      const uint8_t clientChallenge[kNtlmChallengeSize],
                      uint8_t out[kNtlmLmResponseSize]);

} // namespace WNET_NETWORK
