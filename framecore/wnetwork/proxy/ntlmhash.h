// The two digests that NTLM authentication rests on, taken from nettle: MD4 (RFC 1320) for the
// password hash and HMAC-MD5 (RFC 2104) for the version 2 responses. Both wipe their state when
// they finish, since it is derived from the password.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace WNET_NETWORK {

constexpr size_t kMd4DigestSize = 16;
constexpr size_t kHmacMd5DigestSize = 16;

class CMd4
{
public:
    CMd4();
    ~CMd4();
    CMd4(const CMd4&) = delete;
    CMd4& operator=(const CMd4&) = delete;

    void Update(const void* data, size_t length);
    // Writes the digest and starts a fresh context.
    void Final(uint8_t digest[kMd4DigestSize]);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

class CHmacMd5
{
public:
    CHmacMd5(const void* key, size_t keyLength);
    ~CHmacMd5();
    CHmacMd5(const CHmacMd5&) = delete;
    CHmacMd5& operator=(const CHmacMd5&) = delete;

    void Update(const void* data, size_t length);
    // Writes the digest; the context then starts over with the same key.
    void Final(uint8_t digest[kHmacMd5DigestSize]);

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

} // namespace WNET_NETWORK
