// VNC passwords in memory: the plain text, and the obfuscated 8-byte form kept in the
// "Password" parameter and in VNC password files. Both wipe their memory when released.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rfb {

class ObfuscatedPassword;

class PlainPassword
{
public:
    explicit PlainPassword(std::string_view text);
    // The first 8 bytes decrypted; fewer than 8 throw rdr::Exception
    // "bad obfuscated password length".
    explicit PlainPassword(const ObfuscatedPassword& obfuscated);
    ~PlainPassword();
    PlainPassword(const PlainPassword&) = delete;
    PlainPassword& operator=(const PlainPassword&) = delete;

    const char* c_str() const { return m_text.data(); }

private:
    std::vector<char> m_text;
};

class ObfuscatedPassword
{
public:
    ObfuscatedPassword(const uint8_t* data, size_t length);
    // The first 8 characters, zero-padded, encrypted: the form VNC password files hold.
    explicit ObfuscatedPassword(const PlainPassword& plain);
    ~ObfuscatedPassword();
    ObfuscatedPassword(const ObfuscatedPassword&) = delete;
    ObfuscatedPassword& operator=(const ObfuscatedPassword&) = delete;

    const uint8_t* data() const { return m_data.data(); }
    size_t length() const { return m_data.size(); }

private:
    std::vector<uint8_t> m_data;
};

// The VNC authentication response: both 8-byte halves of the 16-byte challenge encrypted in
// place with the first 8 characters of the password (zero-padded) as key.
void vncAuthEncryptChallenge(uint8_t challenge[16], const char* password);

} // namespace rfb
