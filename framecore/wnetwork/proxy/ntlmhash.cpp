/*
 * Wraps Nettle's MD4 and HMAC-MD5 as incremental hashes: Update takes data in pieces and Final
 * writes the digest. Each Nettle state sits in a heap-allocated Context defined here and is wiped
 * on destruction.
 */
#include "wnetwork/proxy/ntlmhash.h"

#include <nettle/hmac.h>
#include <nettle/md4.h>

#include <cstring>

namespace WNET_NETWORK {

namespace {

template <typename T> void Wipe(T& value)
{
    explicit_bzero(&value, sizeof(value));
}

} // namespace

struct CMd4::Context
{
    md4_ctx ctx;
};

CMd4::CMd4() : m_context(std::make_unique<Context>())
{
    md4_init(&m_context->ctx);
}

CMd4::~CMd4()
{
    Wipe(m_context->ctx);
}

void CMd4::Update(const void* data, size_t length)
{
    if (length > 0)
        md4_update(&m_context->ctx, length, static_cast<const uint8_t*>(data));
}

void CMd4::Final(uint8_t digest[kMd4DigestSize])
{
    md4_digest(&m_context->ctx, kMd4DigestSize, digest);
    // The wipe also clears buffered input. A zeroed context is no valid MD4 start state, so
    // md4_init must follow before the next Update.
    Wipe(m_context->ctx);
    md4_init(&m_context->ctx);
}

struct CHmacMd5::Context
{
    hmac_md5_ctx ctx;
};

CHmacMd5::CHmacMd5(const void* key, size_t keyLength) : m_context(std::make_unique<Context>())
{
    hmac_md5_set_key(&m_context->ctx, keyLength, static_cast<const uint8_t*>(key));
}

CHmacMd5::~CHmacMd5()
{
    Wipe(m_context->ctx);
}

void CHmacMd5::Update(const void* data, size_t length)
{
    if (length > 0)
        hmac_md5_update(&m_context->ctx, length, static_cast<const uint8_t*>(data));
}

void CHmacMd5::Final(uint8_t digest[kHmacMd5DigestSize])
{
    // Nettle resets the context here but keeps the key, so another message can follow under it.
    hmac_md5_digest(&m_context->ctx, kHmacMd5DigestSize, digest);
}

} // namespace WNET_NETWORK
