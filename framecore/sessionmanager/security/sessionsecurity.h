// Payload ciphers of session data packets, chosen per session by security type, and the
// helpers that pick an implementation and build the offer of a session request.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

enum : uint8_t
{
    SECURITY_TYPE_NONE = 0,
    SECURITY_TYPE_XOR = 1,
    SECURITY_TYPE_AES_ECB = 2,
};

// Encrypt and Decrypt write at most dwOutLen bytes to pbOut (a buffer distinct from pbIn) and
// report the bytes written in *dwOutUsed. Implementations keep no state between calls, so one
// object serves every thread at once.
class ISessionSecurity
{
public:
    virtual uint8_t GetSecurityType() = 0;
    virtual bool Init() { return true; }
    virtual void Uninit() {}
    virtual bool Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                         uint32_t dwOutLen, uint32_t* dwOutUsed) = 0;
    virtual bool Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                         uint32_t dwOutLen, uint32_t* dwOutUsed) = 0;
    // True when DecryptInPlace works for this cipher; otherwise the caller deciphers into a
    // buffer of its own with Decrypt.
    virtual bool DecryptsInPlace() const { return false; }
    // Deciphers a payload where it lies: the plain text overwrites the cipher text and starts
    // *dwOffset bytes into pb, *dwOutUsed bytes long. Checks as Decrypt does; false for a payload
    // Decrypt would refuse (its bytes may then be changed) and for a cipher without it.
    virtual bool DecryptInPlace(uint8_t* /*pb*/, uint32_t /*dwLen*/, uint32_t* /*dwOffset*/, uint32_t* /*dwOutUsed*/)
    {
        return false;
    }
    // Virtual so that FreeSessionSecurity may delete an object made outside the shared set.
    virtual ~ISessionSecurity() = default;
};

class CSessionSecurityNone : public ISessionSecurity
{
public:
    uint8_t GetSecurityType() override { return SECURITY_TYPE_NONE; }
    bool Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
    bool Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
};

// Every whole 4-byte group is XORed with the mask, most significant byte first; the 1 to 3
// trailing bytes pass unchanged. Its own inverse.
class CSessionSecurityXor : public ISessionSecurity
{
public:
    explicit CSessionSecurityXor(uint32_t mask);
    uint8_t GetSecurityType() override { return SECURITY_TYPE_XOR; }
    bool Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
    bool Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
    bool DecryptsInPlace() const override { return true; }
    bool DecryptInPlace(uint8_t* pb, uint32_t dwLen, uint32_t* dwOffset, uint32_t* dwOutUsed) override;

    void SetMask(uint32_t mask) { m_dwMask.store(mask, std::memory_order_relaxed); }
    uint32_t GetMask() const { return m_dwMask.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_dwMask;
};

// AES-128 in ECB mode. Output: a lead byte r = L mod 16, then ceil(L/16) cipher blocks, the
// last one zero-padded when r != 0; the receiver recovers L from r.
class CSessionSecurityAesEcb : public ISessionSecurity
{
public:
    static constexpr uint32_t kKeySize = 16;

    explicit CSessionSecurityAesEcb(const uint8_t* key /* kKeySize bytes */);
    ~CSessionSecurityAesEcb() override;

    uint8_t GetSecurityType() override { return SECURITY_TYPE_AES_ECB; }
    bool Encrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
    bool Decrypt(const uint8_t* pbIn, uint32_t dwInLen, uint32_t* dwInUsed, uint8_t* pbOut,
                 uint32_t dwOutLen, uint32_t* dwOutUsed) override;
    // The plain text starts behind the lead byte, in the blocks it was deciphered from.
    bool DecryptsInPlace() const override { return true; }
    bool DecryptInPlace(uint8_t* pb, uint32_t dwLen, uint32_t* dwOffset, uint32_t* dwOutUsed) override;

    // Replaces the key. A call already ciphering finishes with the schedule it started with.
    void SetKey(const uint8_t* key /* kKeySize bytes */);

    // One block with the current key (the raw cipher, for known-answer checks).
    void EncryptBlock(const uint8_t* in, uint8_t* out);
    void DecryptBlock(const uint8_t* in, uint8_t* out);

private:
    struct KeySchedule;
    static void WipeSchedule(KeySchedule* schedule);

    // Every cipher call holds the lock shared for its length; SetKey holds it alone to replace
    // the schedule, which it wipes and frees once the calls still using it are done. A shared
    // hold costs no system call while no key change waits, where a shared pointer loaded with
    // the free atomic functions took a mutex from a small table for every packet, on which the
    // sending and the reading thread met and slept.
    mutable std::shared_mutex m_keyLock;
    std::unique_ptr<KeySchedule, void (*)(KeySchedule*)> m_keys{nullptr, &WipeSchedule};
};

// Defaults of the two keys; both are settings, and every peer must use the same values.
extern const uint8_t kDefaultSessionAesKey[CSessionSecurityAesEcb::kKeySize];
constexpr uint32_t kDefaultSessionXorMask = 0x5A3C96E1;

// Settings of the shared instances. Take effect for the next packet ciphered.
void SetSessionAesKey(const uint8_t* key /* 16 bytes */);
void SetSessionXorMask(uint32_t mask);

// The shared instance of a type; null above 2.
ISessionSecurity* GetSessionSecurity(uint8_t bSecurityType);
// Deletes a security object unless it is null or one of the shared instances.
void FreeSessionSecurity(ISessionSecurity* pSecurity);
bool IsValidSecurityType(uint8_t bSecurityType);
uint32_t GetSupportedSecurityCount();
// Writes 0, 1, 2 as room allows; the number written (0 for null or no room).
uint32_t GetSupportedSecurityTypes(uint8_t* pbTypes, uint32_t dwRoom);
