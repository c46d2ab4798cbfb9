/*
 * Checks the NTLM messages and the NTLMv2 calculations beneath them byte for byte, against a
 * published example and against challenges built by hand. An authenticate test typically passes a
 * Base64 challenge to Authenticate, which calls CNtlmAuth and decodes the reply, then reads that
 * reply with Field, Le16 and Le32 at fixed header positions. A fixed nonce makes replies
 * repeatable; the test that passes a null nonce recomputes the proof instead. Refusals show as an
 * empty vector, and captured log text tells their causes apart. The constants depend on one
 * another, so changing a name, password or challenge invalidates the expected digests.
 */
#include "NtlmTestUtil.h"
#include "proxysupport/LogCapture.h"
#include "wnetwork/proxy/ntlmauth.h"
#include "wnetwork/proxy/ntlmhash.h"
#include "wnetwork/proxy/ntlmv2.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

using namespace ntlmtest;
using WNET_NETWORK::CNtlmAuth;
using WNET_NETWORK::NtlmClientNonce;

namespace {

// Published NTLMv2 example: user "User", domain "Domain", password "Password", workstation
// "COMPUTER", server challenge 0123456789abcdef, client challenge aa..aa, time 0.
const std::string kServerChallenge = "0123456789abcdef";
// Each pair is a 2-byte id, a 2-byte length and the value, low byte first. 0c00 is 12 bytes, six
// UTF-16 characters, so the list takes 16 + 16 + 4 = 36 bytes.
const std::string kTargetInfo = "02000c0044006f006d00610069006e00"  // NetBIOS domain "Domain"
                                "01000c00530065007200760065007200"  // NetBIOS computer "Server"
                                "00000000";                         // end of list
// The header ends at byte 56, the name fills 56 to 67 and the target information 68 to 103, so the
// offsets 0x38 and 0x44 must move if anything is inserted before them.
const std::string kChallengeMessage =
    "4e544c4d53535000"                 // "NTLMSSP"
    "02000000"                         // type 2
    "0c000c0038000000"                 // target name: 12 bytes at 56
    "33828ae2"                         // flags (Unicode)
    + kServerChallenge + "0000000000000000"
    "2400240044000000"                 // target information: 36 bytes at 68
    "060070170000000f"                 // version
    "530065007200760065007200"         // "Server"
    + kTargetInfo;
const std::string kResponseKey = "0c868a403bfd7a93a3001ef22ef02e3f";
const std::string kLmV2Response = "86c35097ac9cec102554764a57cccc19aaaaaaaaaaaaaaaa";
const std::string kNtProofStr = "68cd0ab851e51c96aabc927bebef6a1c";
// The blob is a 28-byte head with the time at byte 8 and the client challenge at byte 16, then the
// 36 bytes of target information and 4 closing zeros: 68 bytes. With the 16-byte proof in front,
// the NT response is 84 bytes long.
const std::string kBlob = "0101000000000000" "0000000000000000" "aaaaaaaaaaaaaaaa" "00000000" +
                          kTargetInfo + "00000000";

// The default time of 0 is the one the published digests were calculated with; another value
// changes the blob and so the proof.
NtlmClientNonce FixedNonce(uint64_t timestamp = 0)
{
    NtlmClientNonce nonce{};
    std::memset(nonce.clientChallenge, 0xaa, sizeof(nonce.clientChallenge));
    nonce.timestamp = timestamp;
    return nonce;
}

// The defaults reproduce the published example. A test that changes a field can no longer rely on
// the published constants which depend on it.
struct Names
{
    std::string user = "User";
    std::string password = "Password";
    std::string domain = "Domain";
    std::string workstation = "COMPUTER";
};

// The authenticate message in binary, empty when the builder refused.
std::vector<uint8_t> Authenticate(const Names& names, const std::string& challengeText,
                                  const NtlmClientNonce* nonce, int capacity = 4096)
{
    std::string out(static_cast<size_t>(capacity), '\0');
    CNtlmAuth ntlm;
    const auto len = [](const std::string& s) { return static_cast<int>(s.size()); };
    // A null nonce selects the overload that draws its own challenge and time; the other arguments
    // are the same in both calls, so a change to one belongs in the other too.
    const int n =
        nonce != nullptr
            ? ntlm.GetAuthenticateMsg(names.user.data(), len(names.user), names.password.data(),
                                      len(names.password), names.domain.data(), len(names.domain),
                                      names.workstation.data(), len(names.workstation),
                                      challengeText.data(), len(challengeText), out.data(),
                                      capacity, *nonce)
            : ntlm.GetAuthenticateMsg(names.user.data(), len(names.user), names.password.data(),
                                      len(names.password), names.domain.data(), len(names.domain),
                                      names.workstation.data(), len(names.workstation),
                                      challengeText.data(), len(challengeText), out.data(),
                                      capacity);
    // Zero and negative results both count as a refusal, so callers need only test for an empty
    // vector.
    if (n <= 0)
        return {};
    // The buffer was filled to its full capacity with NULs, so it is cut to the returned length
    // before Base64 decoding.
    out.resize(static_cast<size_t>(n));
    return FromBase64(out);
}

// Bytes of one security buffer of a message, as hex.
std::string Field(const std::vector<uint8_t>& m, size_t field)
{
    // A security buffer is a 2-byte length, a 2-byte maximum length and a 4-byte offset from the
    // start of the message. For example 0400040020000000 means 4 bytes at offset 32.
    const size_t length = Le16(m, field);
    const size_t offset = Le32(m, field + 4);
    EXPECT_EQ(Le16(m, field + 2), length) << "maximum length differs at " << field;
    EXPECT_LE(offset + length, m.size());
    return ToHex(m.data() + offset, length);
}

// Builds a type 2 message with a 48-byte header, followed by the target name and then the target
// information. The name goes in as raw bytes, so it is only UTF-16 if the caller passes it that
// way, and the flags are not adjusted to match the contents.
std::vector<uint8_t> ChallengeWith(uint32_t flags, const std::string& targetName,
                                   const std::vector<uint8_t>& targetInfo)
{
    std::vector<uint8_t> m = FromHex("4e544c4d535350000200000000000000000000000000000001234567"
                                     "89abcdef00000000000000000000000000000000");
    m.resize(48);
    // Flags go low byte first: 0x00000202 is stored as 02 02 00 00 in bytes 20 to 23.
    for (int i = 0; i < 4; ++i)
        m[20 + i] = static_cast<uint8_t>(flags >> (8 * i));
    // Only the low 16 bits of the offset are written; the upper two bytes stay zero from the
    // template, which suffices for offsets below 65536.
    auto putBuffer = [&m](size_t field, size_t length, size_t offset) {
        m[field] = m[field + 2] = static_cast<uint8_t>(length);
        m[field + 1] = m[field + 3] = static_cast<uint8_t>(length >> 8);
        m[field + 4] = static_cast<uint8_t>(offset);
        m[field + 5] = static_cast<uint8_t>(offset >> 8);
    };
    // The buffer has to be written before the insert, because m.size() is then the offset at which
    // the payload will start. "CORP" gets offset 48, while an empty field gets length and offset
    // 0.
    putBuffer(12, targetName.size(), targetName.empty() ? 0 : m.size());
    m.insert(m.end(), targetName.begin(), targetName.end());
    putBuffer(40, targetInfo.size(), targetInfo.empty() ? 0 : m.size());
    m.insert(m.end(), targetInfo.begin(), targetInfo.end());
    return m;
}

} // namespace

// The header takes 32 bytes and "HOST" 4 more; 36 bytes make 48 Base64 characters. The absent
// domain has a zero offset here, unlike an empty domain in the authenticate message, which keeps
// offset 64.
TEST(NtlmNegotiate, CarriesTheWorkstationBehindTheHeader)
{
    char out[512];
    const int n = CNtlmAuth().GetNegotiateMsg(nullptr, 0, "HOST", 4, out, sizeof(out));
    ASSERT_EQ(n, 48);
    const std::vector<uint8_t> m = FromBase64(std::string(out, static_cast<size_t>(n)));
    ASSERT_EQ(m.size(), 36u);
    EXPECT_EQ(ToHex(m.data(), 16), "4e544c4d53535000" "01000000" "07b20000");
    EXPECT_EQ(ToHex(m.data() + 16, 8), "0000000000000000");
    EXPECT_EQ(ToHex(m.data() + 24, 8), "0400040020000000");
    EXPECT_EQ(std::string(m.begin() + 32, m.end()), "HOST");
}

// The domain's 4 bytes start at 32 (0x20) and the workstation's 3 at 36 (0x24), which gives 39
// bytes in all.
TEST(NtlmNegotiate, PlacesDomainThenWorkstation)
{
    char out[512];
    const int n = CNtlmAuth().GetNegotiateMsg("CORP", 4, "PC1", 3, out, sizeof(out));
    const std::vector<uint8_t> m = FromBase64(std::string(out, static_cast<size_t>(n)));
    ASSERT_EQ(m.size(), 39u);
    EXPECT_EQ(ToHex(m.data() + 16, 16), "0400040020000000" "0300030024000000");
    EXPECT_EQ(std::string(m.begin() + 32, m.end()), "CORPPC1");
}

// Both limits are tested on their edge. 32 + 224 bytes is exactly 256 and passes, one more is
// refused although its text would fit in out. For "HOST" a capacity of 48 is enough, so no room
// for a terminator is demanded.
TEST(NtlmNegotiate, RefusesMessagesBeyondTheirLimits)
{
    char out[512];
    const std::string name(224, 'W');
    EXPECT_GT(CNtlmAuth().GetNegotiateMsg(nullptr, 0, name.data(), 224, out, sizeof(out)), 0);
    EXPECT_EQ(CNtlmAuth().GetNegotiateMsg(nullptr, 0, name.data(), 225, out, sizeof(out)), 0);
    EXPECT_EQ(CNtlmAuth().GetNegotiateMsg(nullptr, 0, "HOST", 4, out, 47), 0);
    EXPECT_EQ(CNtlmAuth().GetNegotiateMsg(nullptr, 0, "HOST", 4, out, 48), 48);
}

TEST(NtlmV2, ResponsesMatchThePublishedExample)
{
    uint8_t key[16];
    // The domain is handed over as UTF-16LE bytes with a byte count of 12, whereas user and
    // password are plain text with character counts.
    const std::vector<uint8_t> domain = FromHex(UnicodeHex("Domain"));
    ASSERT_TRUE(WNET_NETWORK::NtlmV2ResponseKey("User", 4, "Password", 8, domain.data(),
                                                domain.size(), key));
    EXPECT_EQ(ToHex(key, 16), kResponseKey);

    const auto server = FromHex(kServerChallenge);
    const auto client = FromHex("aaaaaaaaaaaaaaaa");
    uint8_t lm[24];
    WNET_NETWORK::NtlmV2LmResponse(key, server.data(), client.data(), lm);
    EXPECT_EQ(ToHex(lm, 24), kLmV2Response);

    const auto info = FromHex(kTargetInfo);
    uint8_t nt[256];
    const size_t n = WNET_NETWORK::NtlmV2NtResponse(key, server.data(), client.data(), 0,
                                                    info.data(), info.size(), nt, sizeof(nt));
    EXPECT_EQ(ToHex(nt, n), kNtProofStr + kBlob);
    // With room for one byte less than the response needs, the function returns 0 instead of a
    // shortened response.
    EXPECT_EQ(WNET_NETWORK::NtlmV2NtResponse(key, server.data(), client.data(), 0, info.data(),
                                             info.size(), nt, n - 1),
              0u);
}

// Either spelling of the user must give the same key, while a lower-case domain must give another.
// The domain therefore has to reach the key calculation with its case unchanged. An empty password
// yields no key at all.
TEST(NtlmV2, UserNameIsCaseInsensitiveButDomainIsNot)
{
    const std::vector<uint8_t> domain = FromHex(UnicodeHex("Domain"));
    const std::vector<uint8_t> lower = FromHex(UnicodeHex("domain"));
    uint8_t a[16], b[16], c[16];
    ASSERT_TRUE(WNET_NETWORK::NtlmV2ResponseKey("user", 4, "Password", 8, domain.data(), 12, a));
    ASSERT_TRUE(WNET_NETWORK::NtlmV2ResponseKey("USER", 4, "Password", 8, domain.data(), 12, b));
    ASSERT_TRUE(WNET_NETWORK::NtlmV2ResponseKey("User", 4, "Password", 8, lower.data(), 12, c));
    EXPECT_EQ(ToHex(a, 16), kResponseKey);
    EXPECT_EQ(ToHex(b, 16), kResponseKey);
    EXPECT_NE(ToHex(c, 16), kResponseKey);
    EXPECT_FALSE(WNET_NETWORK::NtlmV2ResponseKey("User", 4, "", 0, domain.data(), 12, a));
}

// Pins the payload order after the 64-byte header: domain at 64, user at 76, workstation at 84, LM
// response at 100, NT response at 124, end at 208. The reply's flags are 0xa2808205, not an echo
// of the challenge's 0xe28a8233.
TEST(NtlmAuthenticate, AnswersThePublishedChallenge)
{
    const NtlmClientNonce nonce = FixedNonce();
    const auto m = Authenticate(Names(), ToBase64(FromHex(kChallengeMessage)), &nonce);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(ToHex(m.data(), 12), "4e544c4d53535000" "03000000");
    EXPECT_EQ(Le32(m, 60), 0xA2808205u);
    EXPECT_EQ(Le32(m, 32), 64u) << "the domain comes first";
    EXPECT_EQ(Field(m, 28), UnicodeHex("Domain"));
    EXPECT_EQ(Field(m, 36), UnicodeHex("User"));
    EXPECT_EQ(Field(m, 44), UnicodeHex("COMPUTER"));
    EXPECT_EQ(Field(m, 12), kLmV2Response);
    EXPECT_EQ(Field(m, 20), kNtProofStr + kBlob);
    EXPECT_EQ(Le32(m, 24), 64u + 12 + 8 + 16 + 24) << "NT response follows the LM response";
    EXPECT_EQ(Le16(m, 52), 0u);
    EXPECT_EQ(Le32(m, 56), m.size()) << "session key buffer marks the end";
    EXPECT_EQ(m.size(), 64u + 12 + 8 + 16 + 24 + 16 + 28 + 36 + 4);
}

// The target name "Server" replaces the missing domain in the message and in the response key too,
// which is why the proof, the first 32 hex digits, differs from kNtProofStr.
TEST(NtlmAuthenticate, TakesTheTargetNameWhenNoDomainIsGiven)
{
    Names names;
    names.domain.clear();
    const NtlmClientNonce nonce = FixedNonce();
    const auto m = Authenticate(names, ToBase64(FromHex(kChallengeMessage)), &nonce);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(Field(m, 28), UnicodeHex("Server"));
    EXPECT_EQ(Field(m, 20).substr(0, 32), "df5adef74dafe7b167f301c78202b19f");
}

// The Unicode bit (0x1) is clear in these flags, so the 4 name bytes are single-byte characters
// and must grow to 8 before they enter the key and the reply.
TEST(NtlmAuthenticate, WidensAnOemTargetNameToUnicode)
{
    Names names;
    names.domain.clear();
    const NtlmClientNonce nonce = FixedNonce(0x01d0000000000000ULL);
    const auto challenge = ChallengeWith(0x00000202, "CORP", {});
    const auto m = Authenticate(names, ToBase64(challenge), &nonce);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(Field(m, 28), UnicodeHex("CORP"));
    EXPECT_EQ(Field(m, 12), "2db261c8f66a8ae14e75acac8bb70483aaaaaaaaaaaaaaaa");
    EXPECT_EQ(Field(m, 20).substr(0, 32), "a1d60ff065eca5ae14048424d1b1d783");
}

// The pair with id 7 carries the server's time. The nonce holds a different time on purpose, so
// using the wrong one would show. The LM field keeps its 24 bytes, all zero, and the time sits at
// byte 24 of the NT response: 16 of proof plus 8 into the blob.
TEST(NtlmAuthenticate, UsesTheServerTimeAndLeavesLmEmptyWhenTheServerSendsItsTime)
{
    const auto info = FromHex("07000800f6e5d4c3b2a1d501" "00000000");
    const NtlmClientNonce nonce = FixedNonce(0x1111111111111111ULL);
    const auto m =
        Authenticate(Names(), ToBase64(ChallengeWith(0xe2888235, "", info)), &nonce);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(Field(m, 12), std::string(48, '0'));
    const std::string nt = Field(m, 20);
    EXPECT_EQ(nt.substr(0, 32), "30017aafba4e6f207f4f2777928a1259");
    EXPECT_EQ(nt.substr(48, 16), "f6e5d4c3b2a1d501") << "blob time is the server's";
}

// squid's ntlm_fake_auth leaves the target name's offset unset and sends no target information
// (its flag is clear, and the name's bytes lie where that field would be).
TEST(NtlmAuthenticate, AnswersAChallengeWithAnUnusableTargetName)
{
    // The name claims 9 bytes at offset 0xaaaaaaae in a 49-byte message. Such a name is treated as
    // absent and the reply still goes out; the NT response is then 16 + 28 + 4 = 48 bytes.
    const std::string squid = "4e544c4d535350000200000009000900aeaaaaaa07b2000039b9df24637a76db"
                              "0000000000003a00574f524b47524f5550";
    Names names;
    names.domain.clear();
    const NtlmClientNonce nonce = FixedNonce();
    const auto m = Authenticate(names, ToBase64(FromHex(squid)), &nonce);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(Field(m, 28), "");
    EXPECT_EQ(Le16(m, 20), 48u) << "a blob without target information";
}

// Even an empty domain carries the running offset. User and workstation take 2 bytes each at 64
// and 66, the LM response 24 at 68 and the NT response 48 at 92, so the message ends at 140
// (0x8c).
TEST(NtlmAuthenticate, LaysOutAMinimalMessage)
{
    Names names;
    names.user = "u";
    names.domain.clear();
    names.workstation = "w";
    // A 32-byte challenge: no target name, no target information.
    const auto challenge = FromHex("4e544c4d535350000200000000000000000000000102000001234567"
                                   "89abcdef");
    const NtlmClientNonce nonce = FixedNonce();
    const auto m = Authenticate(names, ToBase64(challenge), &nonce);
    ASSERT_EQ(m.size(), 140u);
    EXPECT_EQ(ToHex(m.data() + 28, 8), "0000000040000000") << "empty domain still at 64";
    EXPECT_EQ(ToHex(m.data() + 36, 8), "0200020040000000");
    EXPECT_EQ(ToHex(m.data() + 44, 8), "0200020042000000");
    EXPECT_EQ(ToHex(m.data() + 12, 8), "1800180044000000");
    EXPECT_EQ(ToHex(m.data() + 20, 8), "300030005c000000");
    EXPECT_EQ(ToHex(m.data() + 52, 8), "000000008c000000");
}

TEST(NtlmAuthenticate, DrawsAFreshClientChallengeAndTheClockTime)
{
    const std::string challenge = ToBase64(FromHex(kChallengeMessage));
    const auto first = Authenticate(Names(), challenge, nullptr);
    const auto second = Authenticate(Names(), challenge, nullptr);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const std::string ntFirst = Field(first, 20);
    // Hex digits 64 to 79 are bytes 32 to 39 of the NT response, the client challenge, which has
    // to differ between two calls.
    EXPECT_NE(ntFirst.substr(64, 16), Field(second, 20).substr(64, 16));

    // The proof must verify the blob as sent, as the server will check it.
    const auto nt = FromHex(ntFirst);
    const auto server = FromHex(kServerChallenge);
    const auto key = FromHex(kResponseKey);
    // The proof is an HMAC-MD5 under the response key over the server challenge followed by
    // everything after the first 16 bytes. kResponseKey applies because the names are the
    // published ones.
    WNET_NETWORK::CHmacMd5 hmac(key.data(), key.size());
    hmac.Update(server.data(), server.size());
    hmac.Update(nt.data() + 16, nt.size() - 16);
    uint8_t proof[16];
    hmac.Final(proof);
    EXPECT_EQ(ToHex(proof, 16), ntFirst.substr(0, 32));

    uint64_t time = 0;
    for (int i = 7; i >= 0; --i)
        time = (time << 8) | nt[24 + static_cast<size_t>(i)];
    // Blob time counts 100 ns units from 1601, hence the 11644473600 seconds up to 1970 and the
    // factor of ten million. The difference below is taken from the larger value because both are
    // unsigned.
    const uint64_t now = (static_cast<uint64_t>(std::time(nullptr)) + 11644473600ULL) * 10000000ULL;
    EXPECT_LT(time > now ? time - now : now - time, 600000000ULL) << "within a minute";
}

TEST(NtlmAuthenticate, CarriesLargeTargetInformationBeyondTheOldLimits)
{
    // One computer-name pair of 1896 bytes and the end of the list: 1904 bytes.
    std::vector<uint8_t> info = {0x01, 0x00, 0x68, 0x07};
    info.resize(4 + 1896, 'x');
    info.insert(info.end(), {0, 0, 0, 0});
    const NtlmClientNonce nonce = FixedNonce();
    // The buffer has exactly the announced maximum size, so the test also shows that
    // kMaxMessageChars suffices. The reply is 64 + 2 + 2 + 24 + 1952 = 2044 bytes, or 2728
    // characters.
    std::string out(CNtlmAuth::kMaxMessageChars, '\0');
    const std::string challenge = ToBase64(ChallengeWith(0xe2888235, "", info));
    const std::string user = "u", password = "p";
    const int n = CNtlmAuth().GetAuthenticateMsg(
        user.data(), 1, password.data(), 1, nullptr, 0, "W", 1, challenge.data(),
        static_cast<int>(challenge.size()), out.data(), static_cast<int>(out.size()), nonce);
    EXPECT_GT(n, 1019);
    EXPECT_LE(n, CNtlmAuth::kMaxMessageChars);
}

TEST(NtlmAuthenticate, RefusesAMessageBeyond2048Bytes)
{
    proxytest::LogCapture log;
    // The challenge itself is 48 + 1994 = 2042 bytes and passes; the reply would need 2166. Its
    // text would fit Authenticate's 4096 characters, so the refusal comes from the message limit.
    std::vector<uint8_t> info = {0x01, 0x00, 0xc2, 0x07}; // 1986 bytes
    info.resize(4 + 1986, 'x');
    info.insert(info.end(), {0, 0, 0, 0});
    const NtlmClientNonce nonce = FixedNonce();
    Names names;
    EXPECT_TRUE(Authenticate(names, ToBase64(ChallengeWith(0xe2888235, "", info)), &nonce).empty());
    EXPECT_TRUE(log.Contains("exceed 2048 bytes")) << log.All();
}

TEST(NtlmAuthenticate, RefusesBadChallengesAndMissingPasswords)
{
    proxytest::LogCapture log;
    const NtlmClientNonce nonce = FixedNonce();
    const std::string good = ToBase64(FromHex(kChallengeMessage));

    Names noPassword;
    noPassword.password.clear();
    EXPECT_TRUE(Authenticate(noPassword, good, &nonce).empty());

    auto outside = FromHex(kChallengeMessage);
    // Byte 44 is the low byte of the target information's offset, which moves from 68 to 240 in a
    // message of 104 bytes.
    outside[44] = 0xF0; // target information from 240, past the end
    auto announcedOnly = FromHex(kChallengeMessage);
    announcedOnly.resize(44); // flag set, field cut off
    auto overrun = FromHex(kChallengeMessage);
    overrun[68 + 2] = 0xff; // first pair claims 255 bytes
    const std::vector<std::string> bad = {
        "",
        "not base64!",
        ToBase64(FromHex("4e544c4d5353500002000000000000000000000000000000")), // 24 bytes
        ToBase64(outside),
        ToBase64(announcedOnly),
        ToBase64(overrun),
        std::string(2732, 'A'), // decodes beyond 2048 bytes
    };
    for (const auto& text : bad)
        EXPECT_TRUE(Authenticate(Names(), text, &nonce).empty()) << text.substr(0, 40);
    // 2728 characters decode to 2046 bytes and 2732 to 2049, so the two lengths lie on either side
    // of the 2048-byte limit.
    EXPECT_FALSE(Authenticate(Names(), std::string(2728, 'A'), &nonce).empty())
        << "zeros up to the buffer form a (useless) challenge that still fits";

    const std::string lines = log.All();
    EXPECT_NE(lines.find("no password"), std::string::npos) << lines;
    EXPECT_NE(lines.find("outside the message"), std::string::npos);
    EXPECT_NE(lines.find("runs past its end"), std::string::npos);
    EXPECT_NE(lines.find("too short"), std::string::npos);
    EXPECT_NE(lines.find("too short for it"), std::string::npos);
    EXPECT_NE(lines.find("exceeds 2048 bytes"), std::string::npos);
    // The password must not leak into the log. The search is case-sensitive, so the expected "no
    // password" line does not match.
    EXPECT_EQ(lines.find("Password"), std::string::npos);
}

TEST(NtlmAuthenticate, NeedsRoomForTheWholeText)
{
    const NtlmClientNonce nonce = FixedNonce();
    const std::string challenge = ToBase64(FromHex(kChallengeMessage));
    // Base64 rounds up to whole groups of three: 208 bytes become 70 groups, or 280 characters. A
    // capacity of 280 succeeds and 279 is refused.
    const size_t full = 4 * ((64u + 12 + 8 + 16 + 24 + 16 + 28 + 36 + 4 + 2) / 3);
    EXPECT_FALSE(Authenticate(Names(), challenge, &nonce, static_cast<int>(full)).empty());
    EXPECT_TRUE(Authenticate(Names(), challenge, &nonce, static_cast<int>(full) - 1).empty());
}
