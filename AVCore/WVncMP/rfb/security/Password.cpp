#include "WVncMP/rfb/security/Password.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/security/Des.h"

#include <cstring>
#include <cstring>

namespace rfb {

namespace {
constexpr size_t kKeyLength = 8;

// The fixed obfuscation key of the VNC password file. It protects nothing (every VNC tool
// carries it); it stays fixed because it is the file format other tools write and read.
constexpr uint8_t kObfuscationKey[kKeyLength] = {23, 82, 107, 6, 35, 78, 88, 7};

// The first 8 characters of a password, zero-padded: the DES key it stands for.
void keyOf(const char* password, uint8_t key[kKeyLength])
{
    std::memset(key, 0, kKeyLength);
    for (size_t i = 0; i < kKeyLength && password[i]; i++)
        key[i] = static_cast<uint8_t>(password[i]);
}
} // namespace

PlainPassword::PlainPassword(std::string_view text)
{
    // Sized once, so no stray copy of the text is left behind by a reallocation.
    m_text.reserve(text.size() + 1);
    m_text.assign(text.begin(), text.end());
    m_text.push_back(0);
}

PlainPassword::PlainPassword(const ObfuscatedPassword& obfuscated)
{
    if (obfuscated.length() < kKeyLength)
        throw rdr::Exception("bad obfuscated password length");
    m_text.resize(kKeyLength + 1);
    desSetKey(kObfuscationKey, desDecrypt);
    desCrypt(obfuscated.data(), reinterpret_cast<uint8_t*>(m_text.data()));
    m_text[kKeyLength] = 0;
}

PlainPassword::~PlainPassword()
{
    explicit_bzero(m_text.data(), m_text.size());
}

ObfuscatedPassword::ObfuscatedPassword(const uint8_t* data, size_t length)
    : m_data(data, data + length)
{
}

ObfuscatedPassword::ObfuscatedPassword(const PlainPassword& plain) : m_data(kKeyLength)
{
    uint8_t block[kKeyLength];
    keyOf(plain.c_str(), block);
    desSetKey(kObfuscationKey, desEncrypt);
    desCrypt(block, m_data.data());
    explicit_bzero(block, sizeof(block));
}

ObfuscatedPassword::~ObfuscatedPassword()
{
    explicit_bzero(m_data.data(), m_data.size());
}

void vncAuthEncryptChallenge(uint8_t challenge[16], const char* password)
{
    uint8_t key[kKeyLength];
    keyOf(password, key);
    desSetKey(key, desEncrypt);
    explicit_bzero(key, sizeof(key));
    desCrypt(challenge, challenge);
    desCrypt(challenge + 8, challenge + 8);
}

} // namespace rfb
