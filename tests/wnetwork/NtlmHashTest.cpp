/*
 * Checks CMd4 and CHmacMd5 against published digests. Input goes in through Update, Final writes
 * 16 bytes, and the result is compared as lower-case hex. The NTLM tests build on these two
 * classes, so a failure here is the one to look at first.
 */
#include "wnetwork/proxy/ntlmhash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using WNET_NETWORK::CHmacMd5;
using WNET_NETWORK::CMd4;

namespace {

std::string Hex(const uint8_t* bytes, size_t n)
{
    std::string text;
    char two[3];
    for (size_t i = 0; i < n; ++i)
    {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        text += two;
    }
    return text;
}

std::string Md4(const std::string& message)
{
    CMd4 md4;
    md4.Update(message.data(), message.size());
    uint8_t digest[16];
    md4.Final(digest);
    return Hex(digest, sizeof(digest));
}

} // namespace

// RFC 1320, appendix A.5.
TEST(Md4, MatchesTheRfc1320Suite)
{
    // The lengths matter as well: 62 characters leave no room for padding and the 8-byte length in
    // one 64-byte block, and 80 characters exceed a block by themselves.
    const char* suite[][2] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "043f8582f241db351ce627e153e7f0e4"},
        {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
         "0",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& entry : suite)
        EXPECT_EQ(Md4(entry[0]), entry[1]) << '"' << entry[0] << '"';
}

TEST(Md4, UpdatesInPiecesAndStartsOverAfterFinal)
{
    CMd4 md4;
    const std::string text = "message digest";
    for (char c : text)
        md4.Update(&c, 1);
    uint8_t digest[16];
    md4.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "d9130a8164549fe818874806e1c7014b");
    // The second Final follows no Update and must give the digest of the empty message, which
    // proves that the first one reset the state.
    md4.Final(digest);
    EXPECT_EQ(Hex(digest, 16), "31d6cfe0d16ae931b73c59d7e0c089c0");
}

// The NT hash of "Password" (UTF-16LE), as published for NTLM.
TEST(Md4, GivesTheNtHashOfAUnicodePassword)
{
    // The explicit length of 16 is needed because the text contains NULs; without it the string
    // would end after "P".
    const std::string password("P\0a\0s\0s\0w\0o\0r\0d\0", 16);
    EXPECT_EQ(Md4(password), "a46ecfd7d3e5be03630ec990b6f5164d");
}

// RFC 2202, section 2.
TEST(HmacMd5, MatchesTheRfc2202Cases)
{
    struct Case
    {
        std::string key, data, digest;
    };
    // The 80-byte key is longer than MD5's 64-byte block, so HMAC must hash it before use.
    const Case cases[] = {
        {std::string(16, '\x0b'), "Hi There", "9294727a3638bb1c13f48ef8158bfc9d"},
        {"Jefe", "what do ya want for nothing?", "750c783e6ab0b503eaa86e310a5db738"},
        {std::string(16, '\xaa'), std::string(50, '\xdd'), "56be34521d144c88dbb8c733f0e8b3f6"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
    };
    for (const auto& c : cases)
    {
        CHmacMd5 hmac(c.key.data(), c.key.size());
        hmac.Update(c.data.data(), c.data.size());
        uint8_t digest[16];
        hmac.Final(digest);
        EXPECT_EQ(Hex(digest, 16), c.digest) << c.data;
    }
}
