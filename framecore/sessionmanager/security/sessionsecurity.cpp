/*
 * Copies or XOR-masks session payloads and hands out one shared cipher object per security type.
 * GetSessionSecurity maps a type to a member of the single SharedInstances object, so a mask or
 * key set through SetSessionXorMask or SetSessionAesKey reaches each holder of that pointer. The
 * plain and XOR ciphers both go through CopyPlain for checks and copying; XorGroups then works on
 * the copied bytes, which leaves the input as it was.
 */
#include "sessionmanager/security/sessionsecurity.h"

#include <cstring>

namespace {

bool CopyPlain(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
               uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    // The output is as long as the input. A refusal leaves the buffer and both counts untouched; a
    // length of 0 still needs both pointers.
    if (!pbIn || !pbOut || dwOutLen < dwInLen)
        return false;
    std::memcpy(pbOut, pbIn, dwInLen);
    if (dwInUsed)
        *dwInUsed = dwInLen;
    if (dwOutUsed)
        *dwOutUsed = dwInLen;
    return true;
}

struct SharedInstances
{
    CSessionSecurityNone none;
    CSessionSecurityXor xorMask{kDefaultSessionXorMask};
    CSessionSecurityAesEcb aes{kDefaultSessionAesKey};
};

// Made on first use, so that no static-initialisation order can reach them half-built.
SharedInstances& Shared()
{
    static SharedInstances instances;
    return instances;
}

} // namespace

bool CSessionSecurityNone::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed,
                                   uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    return CopyPlain(pbIn, dwInLen, dwInUsed, pbOut, dwOutLen, dwOutUsed);
}

bool CSessionSecurityNone::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed,
                                   uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    return CopyPlain(pbIn, dwInLen, dwInUsed, pbOut, dwOutLen, dwOutUsed);
}

CSessionSecurityXor::CSessionSecurityXor(uint32_t mask) : m_dwMask(mask) {}

namespace {

void XorGroups(uint8_t* pb, uint32_t dwLen, uint32_t mask)
{
    // Shifts fix the byte order whatever the host's endianness: mask 0x01020304 gives 1, 2, 3, 4.
    const uint8_t m[4] = {static_cast<uint8_t>(mask >> 24), static_cast<uint8_t>(mask >> 16),
                          static_cast<uint8_t>(mask >> 8), static_cast<uint8_t>(mask)};
    // Clearing the two low bits rounds down to a multiple of 4: a length of 10 gives 8, so bytes 8
    // and 9 stay as they are.
    const uint32_t whole = dwLen & ~3u;
    for (uint32_t i = 0; i < whole; i += 4)
    {
        pb[i] ^= m[0];
        pb[i + 1] ^= m[1];
        pb[i + 2] ^= m[2];
        pb[i + 3] ^= m[3];
    }
}

} // namespace

bool CSessionSecurityXor::Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed,
                                  uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    if (!CopyPlain(pbIn, dwInLen, dwInUsed, pbOut, dwOutLen, dwOutUsed))
        return false;
    // The mask is read once per call, so a concurrent SetMask cannot split one payload between two
    // masks.
    XorGroups(pbOut, dwInLen, GetMask());
    return true;
}

bool CSessionSecurityXor::DecryptInPlace(uint8_t* pb, uint32_t dwLen, uint32_t* dwOffset, uint32_t* dwOutUsed)
{
    if (!pb || !dwOffset || !dwOutUsed)
        return false;
    // This cipher adds no lead byte, hence offset 0 and an unchanged length.
    XorGroups(pb, dwLen, GetMask());
    *dwOffset = 0;
    *dwOutUsed = dwLen;
    return true;
}

bool CSessionSecurityXor::Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed,
                                  uint8_t* pbOut, uint32_t dwOutLen, uint32_t* dwOutUsed)
{
    // Masking twice restores the bytes, provided the mask is still the one used to encrypt.
    return Encrypt(pbIn, dwInLen, dwInUsed, pbOut, dwOutLen, dwOutUsed);
}

void SetSessionAesKey(const uint8_t* key)
{
    if (key)
        Shared().aes.SetKey(key);
}

void SetSessionXorMask(uint32_t mask) { Shared().xorMask.SetMask(mask); }

ISessionSecurity* GetSessionSecurity(uint8_t bSecurityType)
{
    switch (bSecurityType)
    {
    case SECURITY_TYPE_NONE:
        return &Shared().none;
    case SECURITY_TYPE_XOR:
        return &Shared().xorMask;
    case SECURITY_TYPE_AES_ECB:
        return &Shared().aes;
    default:
        return nullptr;
    }
}

void FreeSessionSecurity(ISessionSecurity* pSecurity)
{
    if (!pSecurity)
        return;
    SharedInstances& shared = Shared();
    // The shared objects are members of a static, not heap allocations, so deleting one would be
    // undefined behaviour. Any other pointer must come from new.
    if (pSecurity == &shared.none || pSecurity == &shared.xorMask || pSecurity == &shared.aes)
        return;
    delete pSecurity;
}

// This bound, the count of 3 and the loop below rely on types numbered from 0 without gaps; a new
// type must extend them and the switch together.
bool IsValidSecurityType(uint8_t bSecurityType) { return bSecurityType <= SECURITY_TYPE_AES_ECB; }

uint32_t GetSupportedSecurityCount() { return 3; }

uint32_t GetSupportedSecurityTypes(uint8_t* pbTypes, uint32_t dwRoom)
{
    if (!pbTypes)
        return 0;
    const uint32_t count = dwRoom < GetSupportedSecurityCount() ? dwRoom : GetSupportedSecurityCount();
    for (uint32_t i = 0; i < count; ++i)
        pbTypes[i] = static_cast<uint8_t>(i);
    return count;
}
