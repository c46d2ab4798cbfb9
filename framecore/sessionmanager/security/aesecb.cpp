#include "sessionmanager/sessionlog.h"
#include "sessionmanager/security/sessionsecurity.h"

#include <nettle/aes.h>

#include <cstring>

using sessionlayer::kLogError;
using sessionlayer::kLogWarning;

namespace {
constexpr uint32_t kBlock = AES_BLOCK_SIZE;
static_assert(kBlock == 16);
} // namespace

const uint8_t kDefaultSessionAesKey[CSessionSecurityAesEcb::kKeySize] = {
    0x5d, 0x09, 0xc3, 0xe4, 0xa1, 0xf8, 0x60, 0x7b, 0x94, 0xd2, 0xce, 0x35, 0x18, 0xa6, 0xf0, 0xb7};

struct CSessionSecurityAesEcb::KeySchedule
{
    uint8_t key[CSessionSecurityAesEcb::kKeySize];
    aes128_ctx encrypt;
    aes128_ctx decrypt;
};

CSessionSecurityAesEcb::CSessionSecurityAesEcb(const uint8_t* key) { SetKey(key); }

CSessionSecurityAesEcb::~CSessionSecurityAesEcb() = default;

void CSessionSecurityAesEcb::WipeSchedule(KeySchedule* schedule)
{
    // A key schedule gives the key back: it does not outlive its use in the clear.
    explicit_bzero(schedule, sizeof(*schedule));
    delete schedule;
}

void CSessionSecurityAesEcb::SetKey(const uint8_t* key)
{
    std::unique_ptr<KeySchedule, void (*)(KeySchedule*)> schedule(new KeySchedule, &WipeSchedule);
    std::memcpy(schedule->key, key, kKeySize);
    aes128_set_encrypt_key(&schedule->encrypt, key);
    aes128_invert_key(&schedule->decrypt, &schedule->encrypt);
    {
        std::unique_lock<std::shared_mutex> alone(m_keyLock);
        // Every start applies the setting again; an unchanged key keeps its schedule.
        if (m_keys && std::memcmp(m_keys->key, key, kKeySize) == 0)
            return; // the new copy is wiped on the way out
        m_keys.swap(schedule);
    }
    // The replaced schedule is wiped here, once no call ciphers with it.
}

void CSessionSecurityAesEcb::EncryptBlock(const uint8_t* in, uint8_t* out)
{
    std::shared_lock<std::shared_mutex> keys(m_keyLock);
    aes128_encrypt(&m_keys->encrypt, kBlock, out, in);
}

void CSessionSecurityAesEcb::DecryptBlock(const uint8_t* in, uint8_t* out)
{
    std::shared_lock<std::shared_mutex> keys(m_keyLock);
    aes128_decrypt(&m_keys->decrypt, kBlock, out, in);
}

bool CSessionSecurityAesEcb::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*dwInUsed*/,
                                     uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    if (!pbIn || !pbOut)
    {
        SESSION_LOG(kLogError, "AES-ECB encrypt invalid pointer, pbIn = %p, pbOut = %p\n",
                    static_cast<const void*>(pbIn), static_cast<void*>(pbOut));
        return false;
    }
    const uint32_t r = dwInLen % kBlock;
    const uint64_t blocks = dwInLen / kBlock + (r != 0 ? 1 : 0);
    const uint64_t needed = kBlock * blocks + 1;
    if (dwOutUsed)
        *dwOutUsed = needed > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(needed);
    if (dwOutLen < needed)
    {
        SESSION_LOG(kLogWarning, "AES-ECB: dwOutLen = %u is less than dwOutUsed = %llu.\n", dwOutLen,
                    static_cast<unsigned long long>(needed));
        return false;
    }
    std::shared_lock<std::shared_mutex> keys(m_keyLock); // held for the whole call
    const aes128_ctx* ctx = &m_keys->encrypt;
    pbOut[0] = static_cast<uint8_t>(r);
    const size_t whole = dwInLen - r;
    if (whole)
        aes128_encrypt(ctx, whole, pbOut + 1, pbIn);
    if (r != 0)
    {
        uint8_t last[kBlock] = {};
        std::memcpy(last, pbIn + whole, r);
        aes128_encrypt(ctx, kBlock, pbOut + 1 + whole, last);
    }
    return true;
}

bool CSessionSecurityAesEcb::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* /*dwInUsed*/,
                                     uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    if (!pbIn || !pbOut)
    {
        SESSION_LOG(kLogError, "AES-ECB decrypt invalid pointer, pbIn = %p, pbOut = %p.\n",
                    static_cast<const void*>(pbIn), static_cast<void*>(pbOut));
        return false;
    }
    // A payload is a lead byte and whole blocks; anything else would make the recovered length
    // point outside what was decrypted.
    const uint32_t lead = dwInLen ? pbIn[0] : 0;
    const uint32_t cipherLen = dwInLen ? dwInLen - 1 : 0;
    if (dwInLen == 0 || cipherLen % kBlock != 0 || lead >= kBlock || (lead != 0 && cipherLen == 0))
    {
        SESSION_LOG(kLogWarning, "AES-ECB: malformed cipher text, dwInLen = %u, lead = %u.\n",
                    dwInLen, lead);
        return false;
    }
    if (dwOutLen < cipherLen)
    {
        SESSION_LOG(kLogError, "AES-ECB: dwOutLen = %u is too little, dwInLen = %u.\n", dwOutLen,
                    dwInLen);
        return false;
    }
    if (cipherLen)
    {
        std::shared_lock<std::shared_mutex> keys(m_keyLock);
        aes128_decrypt(&m_keys->decrypt, cipherLen, pbOut, pbIn + 1);
    }
    if (dwOutUsed)
        *dwOutUsed = lead == 0 ? cipherLen : cipherLen - (kBlock - lead);
    return true;
}

bool CSessionSecurityAesEcb::DecryptInPlace(uint8_t* pb, uint32_t dwLen, uint32_t* dwOffset, uint32_t* dwOutUsed)
{
    if (!pb || !dwOffset || !dwOutUsed)
        return false;
    // Decrypt reads the lead byte before it writes, and writes each block over the cipher block
    // it came from, which the cipher allows (output equal to input, no other overlap).
    uint32_t used = 0;
    if (!Decrypt(pb, dwLen, &used, pb + 1, dwLen ? dwLen - 1 : 0, dwOutUsed))
        return false;
    *dwOffset = 1;
    return true;
}
