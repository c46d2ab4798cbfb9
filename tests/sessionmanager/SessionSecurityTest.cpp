/*
 * Checks the payload ciphers of a session: AES-ECB, a xor mask and a plain copy. AES is first held
 * to known answers, then to its wire layout of one lead byte with the length modulo 16 followed by
 * whole blocks, and both directions are tried with short, null and malformed buffers. Most tests
 * go through the shared objects that GetSessionSecurity returns for a type, so a key changed there
 * is seen by every later user. The settings test therefore puts the default key and mask back,
 * while the thread test changes the key of an object of its own.
 */
#include "LogCapture.h"

#include "sessionmanager/security/sessionsecurity.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Turns each pair of hex digits into one byte. The loop needs both digits of a pair, so an odd
// last digit is dropped, and hex[i + 1] is read only once hex[i] is known not to be the
// terminator. A pair that sscanf can't convert leaves v at 0.
Bytes FromHex(const char* hex)
{
    Bytes out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2)
    {
        unsigned v = 0;
        std::sscanf(hex + i, "%2x", &v);
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

// Byte i is i * 7 + 3 modulo 256, so the sequence starts 3, 10, 17. As 7 is odd, it repeats only
// after 256 bytes: the 16-byte blocks within such a run all differ, and a swapped or repeated
// block shows up in a comparison.
Bytes Pattern(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// One known answer as hex text, 32 digits and so 16 bytes for each of the three fields.
struct AesVector
{
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS-197 Appendix B and Appendix C.1.
const AesVector kFips197[] = {
    {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
     "3925841d02dc09fbdc118597196a0b32"},
    {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a"},
};

TEST(AesEcb, Fips197KnownAnswers)
{
    for (const auto& v : kFips197)
    {
        const Bytes key = FromHex(v.key), plain = FromHex(v.plain), cipher = FromHex(v.cipher);
        CSessionSecurityAesEcb aes(key.data());
        uint8_t out[16];
        // EncryptBlock and DecryptBlock work on the bare 16 bytes, without the lead byte that
        // Encrypt puts in front.
        aes.EncryptBlock(plain.data(), out);
        EXPECT_EQ(Bytes(out, out + 16), cipher) << v.key;
        aes.DecryptBlock(cipher.data(), out);
        EXPECT_EQ(Bytes(out, out + 16), plain) << v.key;

        // The payload layout of one whole block: lead byte 0, then the block as FIPS-197 has it.
        uint8_t wire[17];
        uint32_t used = 0;
        ASSERT_TRUE(aes.Encrypt(plain.data(), 16, nullptr, wire, sizeof(wire), &used));
        // 17 is the lead byte plus one block. The lead is 16 % 16 = 0, so a full last block is not
        // followed by a block of padding.
        EXPECT_EQ(used, 17u);
        EXPECT_EQ(wire[0], 0);
        EXPECT_EQ(Bytes(wire + 1, wire + 17), cipher);
    }
}

// Peers must keep speaking the same bytes: the default key's cipher text as an independent
// AES implementation (openssl enc -aes-128-ecb) computes it.
TEST(AesEcb, DefaultKeyMatchesIndependentImplementation)
{
    // The shared object must still hold the default key here, so any test that sets another one
    // has to restore it.
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    const Bytes block = FromHex("000102030405060708090a0b0c0d0e0f");
    uint8_t wire[17];
    uint32_t used = 0;
    ASSERT_TRUE(aes->Encrypt(block.data(), 16, nullptr, wire, sizeof(wire), &used));
    EXPECT_EQ(Bytes(wire + 1, wire + 17), FromHex("b81f42fbc5c0b4ff1a59746138da58c1"));

    const uint8_t abc[] = {'a', 'b', 'c'};
    ASSERT_TRUE(aes->Encrypt(abc, 3, nullptr, wire, sizeof(wire), &used));
    // The first 03 is the lead byte, sent in the clear, for three payload bytes; the second 03
    // already belongs to the cipher text of the single padded block.
    EXPECT_EQ(Bytes(wire, wire + used), FromHex("0303ba6c18ef639230c9ffc1c6fb721716"));
}

TEST(AesEcb, LayoutAndRoundTripByLength)
{
    // The wire length is 1 + 16 * ceil(len / 16) and the lead is len % 16. For 1000 bytes that is
    // 63 blocks, so 1 + 1008 = 1009, with lead 1000 - 62 * 16 = 8. Lengths 15, 16 and 17 stand on
    // both sides of a block's edge.
    struct Case
    {
        uint32_t len;
        uint32_t wireLen;
        uint8_t lead;
    };
    const Case cases[] = {{0, 1, 0}, {1, 17, 1}, {15, 17, 15}, {16, 17, 0},
                          {17, 33, 1}, {32, 33, 0}, {1000, 1009, 8}};
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    for (const Case& c : cases)
    {
        const Bytes in = Pattern(c.len);
        // Five spare bytes behind the expected cipher text hold 0xEE, so that a write past its end
        // can be seen.
        Bytes wire(c.wireLen + 5, 0xEE);
        uint32_t used = 0;
        // An empty vector's data() may be null, and Encrypt refuses a null input; the dummy gives
        // the empty payload a real address.
        const uint8_t dummy = 0;
        ASSERT_TRUE(aes->Encrypt(c.len ? in.data() : &dummy, c.len, nullptr, wire.data(),
                                 static_cast<uint32_t>(wire.size()), &used))
            << c.len;
        EXPECT_EQ(used, c.wireLen) << c.len;
        EXPECT_EQ(wire[0], c.lead) << c.len;
        EXPECT_EQ(wire[c.wireLen], 0xEE) << "wrote past the cipher text, len " << c.len;

        Bytes back(c.wireLen, 0);
        // No case has this length, so a Decrypt that succeeds without setting plainLen fails the
        // check, also for the empty payload.
        uint32_t plainLen = 12345;
        ASSERT_TRUE(aes->Decrypt(wire.data(), c.wireLen, nullptr, back.data(), c.wireLen, &plainLen))
            << c.len;
        ASSERT_EQ(plainLen, c.len);
        EXPECT_EQ(Bytes(back.begin(), back.begin() + plainLen), in) << c.len;

        // In place: the same plain text, behind the lead byte, within the cipher text's bytes.
        Bytes inPlace(wire.begin(), wire.begin() + c.wireLen);
        uint32_t offset = 99;
        plainLen = 12345;
        ASSERT_TRUE(aes->DecryptsInPlace());
        ASSERT_TRUE(aes->DecryptInPlace(inPlace.data(), c.wireLen, &offset, &plainLen)) << c.len;
        EXPECT_EQ(offset, 1u);
        ASSERT_EQ(plainLen, c.len);
        EXPECT_EQ(Bytes(inPlace.begin() + 1, inPlace.begin() + 1 + plainLen), in) << c.len;
    }
}

// ECB ciphers each block on its own, so the last 4 of 20 bytes must give the same block as those 4
// bytes followed by 12 zeros and encrypted alone. The second block starts at wire + 17, behind the
// lead byte and the first block.
TEST(AesEcb, PartialBlockIsZeroPadded)
{
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    const Bytes in = Pattern(20);
    uint8_t wire[33];
    uint32_t used = 0;
    ASSERT_TRUE(aes->Encrypt(in.data(), 20, nullptr, wire, sizeof(wire), &used));
    uint8_t padded[16] = {};
    std::memcpy(padded, in.data() + 16, 4);
    uint8_t expect[17];
    ASSERT_TRUE(aes->Encrypt(padded, 16, nullptr, expect, sizeof(expect), &used));
    EXPECT_EQ(0, std::memcmp(wire + 17, expect + 1, 16));
}

TEST(AesEcb, EncryptRefusesShortOutputAndReportsRoom)
{
    LogCapture log;
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    const Bytes in = Pattern(17);
    uint8_t out[33];
    uint32_t used = 0;
    // 17 bytes need two blocks and the lead byte, 33 in all, so 32 is one too few. The refused
    // call still stores the 33, which tells the caller how much room to bring.
    EXPECT_FALSE(aes->Encrypt(in.data(), 17, nullptr, out, 32, &used));
    EXPECT_EQ(used, 33u);
    // ASSERT rather than EXPECT: the next line calls back() on the lines, which must not be empty.
    ASSERT_EQ(log.Count("is less than dwOutUsed"), 1u);
    EXPECT_EQ(log.Lines().back().first, 3);

    EXPECT_FALSE(aes->Encrypt(nullptr, 17, nullptr, out, 33, &used));
    EXPECT_FALSE(aes->Encrypt(in.data(), 17, nullptr, nullptr, 33, &used));
    EXPECT_EQ(log.Count("invalid pointer"), 2u);
}

TEST(AesEcb, DecryptOutputRoom)
{
    LogCapture log;
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    const Bytes in = Pattern(32);
    uint8_t wire[33];
    uint32_t used = 0;
    ASSERT_TRUE(aes->Encrypt(in.data(), 32, nullptr, wire, sizeof(wire), &used));
    uint8_t out[32];
    // The decrypted blocks take one byte less than the wire, 33 - 1 = 32, so 32 is the smallest
    // output that fits and 31 is refused.
    EXPECT_TRUE(aes->Decrypt(wire, 33, nullptr, out, 32, &used));
    EXPECT_EQ(used, 32u);
    EXPECT_FALSE(aes->Decrypt(wire, 33, nullptr, out, 31, &used));
    EXPECT_EQ(log.Count("is too little"), 1u);
}

// Cipher texts that the layout cannot produce must be refused: each would otherwise make the
// recovered length point outside the decrypted bytes.
TEST(AesEcb, DecryptRefusesMalformedInput)
{
    LogCapture log;
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    struct Case
    {
        const char* name;
        Bytes wire;
    };
    // A lead byte is a remainder modulo 16 and so at most 15. These two have whole blocks behind
    // the lead, which leaves the lead itself as the only reason to refuse them.
    Bytes leadSixteen(17, 0);
    leadSixteen[0] = 16;
    Bytes leadFF(33, 0);
    leadFF[0] = 0xFF;
    const Case cases[] = {
        {"empty", {}},
        {"lead byte without blocks but claiming a rest", {5}},
        {"part of a block", Bytes(10, 0)},
        {"one byte past a block", Bytes(18, 0)},
        {"lead byte 16", leadSixteen},
        {"lead byte 255", leadFF},
    };
    for (const Case& c : cases)
    {
        // With 64 bytes of room none of the cases can fail for a short output, so each refusal
        // must come from the layout.
        uint8_t out[64];
        // A refused Decrypt must leave the length alone, unlike an Encrypt that is short of room
        // and reports the size it needs.
        uint32_t used = 777;
        const uint8_t dummy = 0;
        EXPECT_FALSE(aes->Decrypt(c.wire.empty() ? &dummy : c.wire.data(),
                                  static_cast<uint32_t>(c.wire.size()), nullptr, out, sizeof(out), &used))
            << c.name;
        EXPECT_EQ(used, 777u) << c.name;
        Bytes inPlace = c.wire;
        uint32_t offset = 0;
        EXPECT_FALSE(aes->DecryptInPlace(inPlace.empty() ? out : inPlace.data(), static_cast<uint32_t>(inPlace.size()),
                                         &offset, &used))
            << c.name;
        EXPECT_EQ(used, 777u) << c.name;
    }
    // Each case is logged twice, once by Decrypt and once by DecryptInPlace.
    EXPECT_EQ(log.Count("malformed"), 2 * std::size(cases));

    // The lone lead byte 0 is the valid cipher text of an empty payload.
    const uint8_t zero = 0;
    // The output room passed below is 0; the array has one byte only to give a valid address.
    uint8_t out[1];
    uint32_t used = 9;
    EXPECT_TRUE(aes->Decrypt(&zero, 1, nullptr, out, 0, &used));
    EXPECT_EQ(used, 0u);
}

// The mask 0x11223344 is applied as the bytes 11 22 33 44: 1 ^ 0x22 = 0x23, 2 ^ 0x33 = 0x31, 3 ^
// 0x44 = 0x47. Seven bytes hold one group of four, and the three left over pass unmasked.
TEST(XorSecurity, WholeGroupsMaskedMostSignificantByteFirst)
{
    CSessionSecurityXor x(0x11223344);
    const uint8_t in[7] = {0, 1, 2, 3, 4, 5, 6};
    uint8_t out[7];
    uint32_t inUsed = 0, outUsed = 0;
    ASSERT_TRUE(x.Encrypt(in, 7, &inUsed, out, 7, &outUsed));
    EXPECT_EQ(inUsed, 7u);
    EXPECT_EQ(outUsed, 7u);
    const uint8_t expect[7] = {0x11, 0x23, 0x31, 0x47, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(out, expect, 7));

    uint8_t back[7];
    ASSERT_TRUE(x.Decrypt(out, 7, &inUsed, back, 7, &outUsed));
    EXPECT_EQ(0, std::memcmp(back, in, 7));

    uint32_t offset = 9;
    ASSERT_TRUE(x.DecryptsInPlace());
    // This overwrites out with the plain text, so it has to follow the Decrypt above, which still
    // reads the cipher text from there. The offset is 0 because xor adds no lead byte.
    ASSERT_TRUE(x.DecryptInPlace(out, 7, &offset, &outUsed));
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(outUsed, 7u);
    EXPECT_EQ(0, std::memcmp(out, in, 7));
    // The plain copy has nothing to gain from working in place.
    EXPECT_FALSE(GetSessionSecurity(SECURITY_TYPE_NONE)->DecryptsInPlace());
}

TEST(PlainSecurities, RefuseNullAndShortOutput)
{
    ISessionSecurity* types[] = {GetSessionSecurity(SECURITY_TYPE_NONE),
                                 GetSessionSecurity(SECURITY_TYPE_XOR)};
    // Neither type changes the length, so 8 bytes need exactly 8 bytes of room and 7 must be
    // refused.
    for (ISessionSecurity* s : types)
    {
        const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        uint8_t out[8];
        uint32_t used = 0;
        EXPECT_FALSE(s->Encrypt(in, 8, nullptr, out, 7, &used));
        EXPECT_FALSE(s->Decrypt(nullptr, 8, nullptr, out, 8, &used));
        EXPECT_FALSE(s->Encrypt(in, 8, nullptr, nullptr, 8, &used));
        ASSERT_TRUE(s->Encrypt(in, 8, nullptr, out, 8, &used));
        EXPECT_EQ(used, 8u);
    }
    // None copies unchanged.
    const uint8_t in[3] = {9, 8, 7};
    uint8_t out[3];
    uint32_t used = 0;
    ASSERT_TRUE(GetSessionSecurity(SECURITY_TYPE_NONE)->Encrypt(in, 3, nullptr, out, 3, &used));
    EXPECT_EQ(0, std::memcmp(in, out, 3));
}

TEST(SecurityLookup, SharedInstancesByType)
{
    for (uint8_t t = 0; t <= 2; ++t)
    {
        ISessionSecurity* s = GetSessionSecurity(t);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->GetSecurityType(), t);
        // A second lookup must give the same pointer: callers share one object per type.
        EXPECT_EQ(s, GetSessionSecurity(t));
        EXPECT_TRUE(IsValidSecurityType(t));
    }
    for (int t : {3, 15, 255})
    {
        EXPECT_EQ(GetSessionSecurity(static_cast<uint8_t>(t)), nullptr);
        EXPECT_FALSE(IsValidSecurityType(static_cast<uint8_t>(t)));
    }
}

TEST(SecurityLookup, FreeLeavesSharedInstancesAndDeletesOthers)
{
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    FreeSessionSecurity(aes);
    FreeSessionSecurity(GetSessionSecurity(SECURITY_TYPE_NONE));
    FreeSessionSecurity(GetSessionSecurity(SECURITY_TYPE_XOR));
    FreeSessionSecurity(nullptr);
    const uint8_t in[4] = {1, 2, 3, 4};
    uint8_t out[17];
    uint32_t used = 0;
    // Encrypting after the frees shows that the shared object is still usable.
    EXPECT_TRUE(aes->Encrypt(in, 4, nullptr, out, sizeof(out), &used));
    // A private object is deleted (the leak checker of the sanitizer build notices otherwise).
    FreeSessionSecurity(new CSessionSecurityXor(1));
}

TEST(SecurityLookup, SupportedTypesOffer)
{
    EXPECT_EQ(GetSupportedSecurityCount(), 3u);
    struct Case
    {
        uint32_t room;
        uint32_t written;
    };
    // The count written is the smaller of the room and the three types. With room 10 only types[0]
    // to types[2] are set, and types[3] must keep its 0xAA.
    for (const Case& c : {Case{3, 3}, Case{1, 1}, Case{0, 0}, Case{10, 3}})
    {
        uint8_t types[10];
        std::memset(types, 0xAA, sizeof(types));
        EXPECT_EQ(GetSupportedSecurityTypes(types, c.room), c.written);
        for (uint32_t i = 0; i < c.written; ++i)
            EXPECT_EQ(types[i], i);
        EXPECT_EQ(types[c.written], 0xAA) << "room " << c.room;
    }
    EXPECT_EQ(GetSupportedSecurityTypes(nullptr, 3), 0u);
}

// Both keys are settings; the shared instances follow them and go back to the defaults.
TEST(SecuritySettings, KeysFollowSettings)
{
    const Bytes block = FromHex("00112233445566778899aabbccddeeff");
    const Bytes fipsKey = FromHex("000102030405060708090a0b0c0d0e0f");
    ISessionSecurity* aes = GetSessionSecurity(SECURITY_TYPE_AES_ECB);
    uint8_t wire[17];
    uint32_t used = 0;

    // The shared object was fetched before this call, so the new key must reach pointers already
    // handed out. Key and block are the second FIPS-197 vector above, hence the known cipher text.
    SetSessionAesKey(fipsKey.data());
    ASSERT_TRUE(aes->Encrypt(block.data(), 16, nullptr, wire, sizeof(wire), &used));
    EXPECT_EQ(Bytes(wire + 1, wire + 17), FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));
    SetSessionAesKey(kDefaultSessionAesKey);
    ASSERT_TRUE(aes->Encrypt(block.data(), 16, nullptr, wire, sizeof(wire), &used));
    EXPECT_NE(Bytes(wire + 1, wire + 17), FromHex("69c4e0d86a7b0430d8cdb78070b4c55a"));

    ISessionSecurity* x = GetSessionSecurity(SECURITY_TYPE_XOR);
    // Zeros xored with the mask give the mask itself, most significant byte first, so the output
    // shows which mask is in force.
    const uint8_t zeros[4] = {};
    uint8_t out[4];
    SetSessionXorMask(0xA1B2C3D4);
    ASSERT_TRUE(x->Encrypt(zeros, 4, nullptr, out, 4, &used));
    EXPECT_EQ(Bytes(out, out + 4), FromHex("a1b2c3d4"));
    SetSessionXorMask(kDefaultSessionXorMask);
    ASSERT_TRUE(x->Encrypt(zeros, 4, nullptr, out, 4, &used));
    EXPECT_EQ(Bytes(out, out + 4), FromHex("5a3c96e1"));
}

// Ciphering threads never see a half-replaced key: every cipher text they produce decrypts
// under one of the two keys.
TEST(SecuritySettings, KeyChangeWhileCiphering)
{
    CSessionSecurityAesEcb aes(kDefaultSessionAesKey);
    const Bytes other = FromHex("000102030405060708090a0b0c0d0e0f");
    // The keys of these two never change; they tell which key a cipher text was made with.
    CSessionSecurityAesEcb withDefault(kDefaultSessionAesKey), withOther(other.data());
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
    {
        threads.emplace_back([&] {
            // Three blocks, so that a key replaced between two blocks of one Encrypt leaves a text
            // that neither reader recovers in full.
            const Bytes in = Pattern(48);
            while (!stop.load())
            {
                uint8_t wire[49], back[48];
                uint32_t used = 0;
                if (!aes.Encrypt(in.data(), 48, nullptr, wire, sizeof(wire), &used))
                    ++bad;
                // The plain text has to be compared as well: the lead byte is not ciphered, so a
                // wrong key still meets a valid layout and Decrypt can succeed with garbage.
                const bool a = withDefault.Decrypt(wire, 49, nullptr, back, 48, &used) &&
                               Bytes(back, back + 48) == in;
                const bool b = withOther.Decrypt(wire, 49, nullptr, back, 48, &used) &&
                               Bytes(back, back + 48) == in;
                if (!a && !b)
                    ++bad;
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        aes.SetKey(i % 2 ? other.data() : kDefaultSessionAesKey);
    // Must come before the joins, as the threads loop until they see it.
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(bad.load(), 0);
}

} // namespace
