/*
 * Turns a password and the server's challenge into the NTLM version 2 answers. A caller draws a
 * nonce, derives the response key from password, user name and domain, then passes that key with
 * both challenges to the NT and LM builders. Texts go through NtlmToUnicode first, because the
 * digests are taken over UTF-16LE bytes. Nothing is kept between calls.
 */
#include "wnetwork/proxy/ntlmv2.h"

#include "wnetwork/proxy/ntlmhash.h"
#include "wnetwork/proxy/ntlmwire.h"
#include "wbase/WSysUtil.h"

#include <sys/random.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace WNET_NETWORK {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kEpochDifference = 11644473600ULL;
constexpr uint64_t kTicksPerSecond = 10000000ULL;

// Wipes a buffer of password-derived bytes when it goes out of scope.
class CSecretBytes
{
public:
    explicit CSecretBytes(size_t size) : m_bytes(size, 0) {}
    // A plain memset just before the memory is freed could be optimised away; explicit_bzero is
    // not. The vector is not resized after construction, so no earlier allocation stays behind
    // unwiped.
    ~CSecretBytes() { explicit_bzero(m_bytes.data(), m_bytes.size()); }
    uint8_t* Data() { return m_bytes.data(); }
    char* Chars() { return reinterpret_cast<char*>(m_bytes.data()); }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace

bool DrawNtlmClientNonce(NtlmClientNonce* nonce)
{
    size_t filled = 0;
    while (filled < sizeof(nonce->clientChallenge))
    {
        // getrandom may return fewer bytes than asked, so the loop continues behind what it
        // already has. An error ends the draw with an incomplete nonce, which must not be used.
        const ssize_t got = getrandom(nonce->clientChallenge + filled,
                                      sizeof(nonce->clientChallenge) - filled, 0);
        if (got <= 0)
            return false;
        filled += static_cast<size_t>(got);
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // One second and 500 ns after the Unix epoch gives (1 + 11644473600) * 10000000 + 5 =
    // 116444736010000005.
    nonce->timestamp = (static_cast<uint64_t>(now.tv_sec) + kEpochDifference) * kTicksPerSecond +
                       static_cast<uint64_t>(now.tv_nsec) / 100;
    return true;
}

int NtlmToUnicode(const char* text, int length, int maxChars, uint8_t* out, size_t capacity)
{
    // Empty text is no error here: it yields 0 bytes, and a caller that needs text must test for a
    // result of 0 or less.
    if (length <= 0)
        return 0;
    if (text == nullptr || length > maxChars)
        return -1;
    // The converter reads a terminated text and needs room for its terminator.
    CSecretBytes input(static_cast<size_t>(length) + 1);
    std::memcpy(input.Chars(), text, static_cast<size_t>(length));
    std::vector<uint16_t> units(static_cast<size_t>(maxChars) + 1, 0);
    const size_t converted = WBASELIB::AsciiToUnicode16(input.Chars(), units.data(),
                                                        static_cast<unsigned>(units.size()));
    const size_t count = converted == 0 ? 0 : WBASELIB::Unicode16Length(units.data());
    int result = -1;
    // A conversion result of 0 leaves count at 0 and ends in -1. Three units need six bytes of
    // capacity.
    if (count > 0 && count * 2 <= capacity)
    {
        for (size_t i = 0; i < count; ++i)
            PutLe16(out + 2 * i, units[i]);
        result = static_cast<int>(count * 2);
    }
    // The units may be password characters in a plain vector, so they are wiped by hand on success
    // and failure alike.
    explicit_bzero(units.data(), units.size() * sizeof(uint16_t));
    return result;
}

bool NtlmV2ResponseKey(const char* user, int userLength, const char* password, int passwordLength,
                       const uint8_t* domainUnicode, size_t domainBytes, uint8_t key[kNtlmKeySize])
{
    if (password == nullptr || passwordLength <= 0)
        return false;

    CSecretBytes passwordUnicode(2 * kNtlmMaxPasswordChars);
    const int passwordBytes = NtlmToUnicode(password, passwordLength, kNtlmMaxPasswordChars,
                                            passwordUnicode.Data(), 2 * kNtlmMaxPasswordChars);
    if (passwordBytes <= 0)
        return false;
    CSecretBytes ntHash(kMd4DigestSize);
    CMd4 md4;
    md4.Update(passwordUnicode.Data(), static_cast<size_t>(passwordBytes));
    md4.Final(ntHash.Data());

    // The user name is case-insensitive in the key, the domain is not.
    int userBytes = 0;
    // Declared outside the branch so that an empty user name adds zero bytes to the HMAC and the
    // domain alone is hashed.
    CSecretBytes userUnicode(2 * kNtlmMaxNameChars);
    if (userLength > 0)
    {
        if (user == nullptr || userLength > kNtlmMaxNameChars)
            return false;
        CSecretBytes upper(static_cast<size_t>(userLength) + 1);
        std::memcpy(upper.Chars(), user, static_cast<size_t>(userLength));
        WBASELIB::StrUpper(upper.Chars());
        userBytes = NtlmToUnicode(upper.Chars(), userLength, kNtlmMaxNameChars,
                                  userUnicode.Data(), 2 * kNtlmMaxNameChars);
        if (userBytes <= 0)
            return false;
    }

    CHmacMd5 hmac(ntHash.Data(), kMd4DigestSize);
    hmac.Update(userUnicode.Data(), static_cast<size_t>(userBytes));
    hmac.Update(domainUnicode, domainBytes);
    hmac.Final(key);
    return true;
}

size_t NtlmV2NtResponse(const uint8_t key[kNtlmKeySize],
                        const uint8_t serverChallenge[kNtlmChallengeSize],
                        const uint8_t clientChallenge[kNtlmChallengeSize], uint64_t timestamp,
                        const uint8_t* targetInfo, size_t targetInfoLength, uint8_t* out,
                        size_t capacity)
{
    // With 100 bytes of target information the total is 148: 16 for the proof and 132 for the
    // blob.
    const size_t total = kNtlmNtResponseFixedSize + targetInfoLength;
    if (capacity < total)
        return 0;

    uint8_t* blob = out + kHmacMd5DigestSize;
    // Zeroing the whole blob sets the reserved bytes and the four bytes behind the target
    // information, which are not written again but are covered by the HMAC.
    std::memset(blob, 0, total - kHmacMd5DigestSize);
    blob[0] = 1; // RespType
    blob[1] = 1; // HiRespType
    PutLe64(blob + 8, timestamp);
    std::memcpy(blob + 16, clientChallenge, kNtlmChallengeSize);
    if (targetInfoLength > 0)
        std::memcpy(blob + 28, targetInfo, targetInfoLength);

    CHmacMd5 hmac(key, kNtlmKeySize);
    hmac.Update(serverChallenge, kNtlmChallengeSize);
    hmac.Update(blob, total - kHmacMd5DigestSize);
    // The blob must be complete by now. The digest lands in the 16 bytes before it and so does not
    // overwrite what was hashed.
    hmac.Final(out);
    return total;
}

void NtlmV2LmResponse(const uint8_t key[kNtlmKeySize],
                      const uint8_t serverChallenge[kNtlmChallengeSize],
                      const uint8_t clientChallenge[kNtlmChallengeSize],
                      uint8_t out[kNtlmLmResponseSize])
{
    CHmacMd5 hmac(key, kNtlmKeySize);
    hmac.Update(serverChallenge, kNtlmChallengeSize);
    hmac.Update(clientChallenge, kNtlmChallengeSize);
    hmac.Final(out);
    // The 16 digest bytes and this 8-byte challenge fill the 24 bytes of out.
    std::memcpy(out + kHmacMd5DigestSize, clientChallenge, kNtlmChallengeSize);
}

} // namespace WNET_NETWORK
