// The payload keys as the configuration centre hands them over (a file or a server may have
// set them): the input is the AES key's text, a NUL, and the XOR mask's text. Nothing may read
// outside the texts, and the key in use afterwards is the text's when that is 32 hex digits,
// else the default one.
#include "FakeFramework.h"
#include "FuzzCheck.h"

#include "sessionmanager/security/securitysettings.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "framework/ConfigCenter.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The key a text stands for, read here apart from the code under test.
bool KeyOf(const std::string& text, uint8_t* key)
{
    if (text.size() != 2 * CSessionSecurityAesEcb::kKeySize)
        return false;
    for (char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    for (size_t i = 0; i < CSessionSecurityAesEcb::kKeySize; ++i)
        key[i] = static_cast<uint8_t>(std::strtoul(text.substr(2 * i, 2).c_str(), nullptr, 16));
    return true;
}

std::vector<uint8_t> CipherBlock()
{
    static const uint8_t kPlain[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<uint8_t> wire(17);
    uint32_t used = 0;
    GetSessionSecurity(SECURITY_TYPE_AES_ECB)->Encrypt(kPlain, 16, nullptr, wire.data(), 17, &used);
    return wire;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    // The centre keeps C strings: each text ends at its first NUL.
    const std::string keyText = input.substr(0, split);
    const std::string maskText = split == std::string::npos ? std::string() : input.substr(split + 1).c_str();

    static CConfigCenter* centre = [] {
        auto* made = new CConfigCenter(nullptr);
        made->AddRef();
        return made;
    }();
    static FakeFramework framework;
    framework.configCenter = centre;
    centre->Clear();
    centre->Set(kSessionAesKeySetting, keyText.c_str());
    if (split != std::string::npos)
        centre->Set(kSessionXorMaskSetting, maskText.c_str());
    ApplySessionSecuritySettings(&framework);
    const std::vector<uint8_t> applied = CipherBlock();

    uint8_t key[CSessionSecurityAesEcb::kKeySize];
    SetSessionAesKey(KeyOf(keyText, key) ? key : kDefaultSessionAesKey);
    FUZZ_CHECK(CipherBlock() == applied);
    return 0;
}
