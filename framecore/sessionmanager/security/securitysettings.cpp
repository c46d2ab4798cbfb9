/*
 * Installs the session AES key and XOR mask from the configuration, falling back to the built-in
 * default when a setting cannot be read or does not validate. ApplySessionSecuritySettings obtains
 * the configuration interface and handles the two settings one after the other, so a bad key does
 * not stop the mask from being applied. Without a framework or that interface it returns early and
 * neither setter is called.
 */
#include "sessionmanager/security/securitysettings.h"

#include "sessionmanager/sessionlog.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "framework/IConfigCenter.h"

#include <cstring>

using sessionlayer::kLogWarning;

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Checks the length first, so the pair reads below stay within the text. On false, key may already
// be partly written and must not be used.
bool ParseKey(const char* text, uint32_t length, uint8_t* key)
{
    if (length != 2 * CSessionSecurityAesEcb::kKeySize)
        return false;
    for (uint32_t i = 0; i < CSessionSecurityAesEcb::kKeySize; ++i)
    {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half: "3f" gives 3 << 4 | 15 = 63.
        key[i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return true;
}

void ApplyAesKey(IConfigCenter* config)
{
    char text[64] = {};
    uint32_t length = sizeof(text) - 1;
    uint8_t key[CSessionSecurityAesEcb::kKeySize];
    // The key's text and bytes do not stay behind on the stack.
    struct Wipe
    {
        void* p;
        size_t n;
        // Runs on every return path; explicit_bzero is used because a plain memset of dying
        // buffers may be optimized away.
        ~Wipe() { explicit_bzero(p, n); }
    } wipeText{text, sizeof(text)}, wipeKey{key, sizeof(key)};
    if (!config->Get(kSessionAesKeySetting, text, &length))
    {
        // A value too long for the buffer is present, only unusable: that is said.
        if (length >= sizeof(text) - 1)
            SESSION_LOG(kLogWarning, "Setting %s is too long, the default key is used.\n", kSessionAesKeySetting);
        SetSessionAesKey(kDefaultSessionAesKey);
        return;
    }
    if (!ParseKey(text, length, key))
    {
        // The key itself never reaches the log.
        SESSION_LOG(kLogWarning, "Setting %s is not 32 hex digits, the default key is used.\n",
                    kSessionAesKeySetting);
        SetSessionAesKey(kDefaultSessionAesKey);
        return;
    }
    SetSessionAesKey(key);
}

void ApplyXorMask(IConfigCenter* config)
{
    // Only helps tell a missing value from an overlong one; the number itself comes from GetInt.
    char text[32] = {};
    uint32_t length = sizeof(text) - 1;
    if (!config->Get(kSessionXorMaskSetting, text, &length))
    {
        if (length >= sizeof(text) - 1)
            SESSION_LOG(kLogWarning, "Setting %s is too long, the default mask is used.\n", kSessionXorMaskSetting);
        SetSessionXorMask(kDefaultSessionXorMask);
        return;
    }
    int64_t value = -1;
    // The range is checked before the cast, which would otherwise turn 4294967296 into 0.
    if (!config->GetInt(kSessionXorMaskSetting, &value) || value < 0 || value > 0xFFFFFFFFll)
    {
        SESSION_LOG(kLogWarning, "Setting %s is not a 32-bit value, the default mask is used.\n",
                    kSessionXorMaskSetting);
        SetSessionXorMask(kDefaultSessionXorMask);
        return;
    }
    SetSessionXorMask(static_cast<uint32_t>(value));
}

} // namespace

void ApplySessionSecuritySettings(IUnknown* pFramework)
{
    if (!pFramework)
        return;
    void* p = nullptr;
    if (FAILED(pFramework->QueryInterface(IID_IConfigCenter, &p)) || !p)
        return;
    auto* config = static_cast<IConfigCenter*>(p);
    ApplyAesKey(config);
    ApplyXorMask(config);
    // Gives back the reference QueryInterface added, once both settings are read.
    config->Release();
}
