// Security type names and lists, the standard factory, VNC authentication's DES against
// answers of independent implementations, the password file, and the failed-login blacklist.
#include "LogCapture.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/security/Blacklist.h"
#include "WVncMP/rfb/security/Password.h"
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"
#include "WVncMP/rfb/security/SecTypes.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace rfb;

// Each known number is pinned to its exact text, because the two conversions are separate lookups
// and nothing in this test derives one from the other.
TEST(SecTypes, NamesAndNumbers)
{
    EXPECT_STREQ(secTypeToName(1), "None");
    EXPECT_STREQ(secTypeToName(2), "VncAuth");
    EXPECT_STREQ(secTypeToName(5), "RA2");
    EXPECT_STREQ(secTypeToName(6), "RA2ne");
    EXPECT_STREQ(secTypeToName(7), "SSPI");
    EXPECT_STREQ(secTypeToName(8), "SSPIne");
    // 3 and 4 are the gap inside the known range, 0 and 9 lie just outside it and 255 is the
    // largest value a byte holds. They get a printable text, not a null pointer, so a caller can
    // log the result directly.
    for (int n : {0, 3, 4, 9, 255})
        EXPECT_STREQ(secTypeToName(n), "[unknown secType]") << n;
    // Case is ignored when a name is looked up. A name that is not known, the empty one included,
    // answers 0 instead of throwing.
    EXPECT_EQ(secTypeFromName("vncauth"), 2);
    EXPECT_EQ(secTypeFromName("NONE"), 1);
    EXPECT_EQ(secTypeFromName("Tight"), 0);
    EXPECT_EQ(secTypeFromName(""), 0);
}

TEST(SecTypes, ListKeepsOrderAndDropsUnknownNames)
{
    EXPECT_EQ(parseSecTypeList("none,VNCAUTH,Tight"), (std::vector<int>{1, 2}));
    // Empty items, here between two commas and after the last one, vanish just like unknown names,
    // and 2 stays ahead of 1 because the list is not sorted.
    EXPECT_EQ(parseSecTypeList("VncAuth,,None,"), (std::vector<int>{2, 1}));
    EXPECT_TRUE(parseSecTypeList("").empty());
}

TEST(SecurityFactory, OffersWhatItCanCreateInParameterOrder)
{
    SSecurityFactoryStandard* f = SSecurityFactoryStandard::instance();
    struct Case
    {
        const char* text;
        std::vector<uint8_t> offered;
    };
    // RA2 and SSPI have names and numbers but are left out of the offer: "SSPI,None" shrinks to
    // {1}, and "RA2" alone leaves nothing to offer.
    for (const Case& c : {Case{"none,VNCAUTH,Tight", {1, 2}}, Case{"VncAuth,None", {2, 1}},
                          Case{"RA2", {}}, Case{"SSPI,None", {1}}}) {
        ParamGuard g(Server::securityTypes, c.text);
        // A new vector for each case keeps entries of the previous case out of the comparison.
        std::vector<uint8_t> list;
        f->listSecTypes(&list, false);
        EXPECT_EQ(list, c.offered) << c.text;
    }
    // Reverse connections use their own list, None by default.
    ParamGuard g(Server::securityTypes, "VncAuth");
    // With the ordinary list set to VncAuth, an answer of {1} cannot have come from it.
    std::vector<uint8_t> list;
    f->listSecTypes(&list, true);
    EXPECT_EQ(list, std::vector<uint8_t>{1});
}

TEST(SecurityFactory, CreatesNoneAndVncAuthOnly)
{
    SSecurityFactoryStandard* f = SSecurityFactoryStandard::instance();
    EXPECT_EQ(f->createSecurity(1, false)->getType(), 1);
    EXPECT_EQ(f->createSecurity(2, false)->getType(), 2);
    EXPECT_EQ(f->createSecurity(1, false)->getUserName(), nullptr);
    // Type 5 has a name but cannot be created. FAIL() stands right after the call so that a normal
    // return fails the test too.
    try {
        f->createSecurity(5, false);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Security type not supported");
    }
}

// Responses to the challenge 03 14 25 .. f2 computed by libvncclient's own DES.
struct ResponseCase
{
    const char* password;
    // Two DES blocks of 8 bytes, the same length as the challenge.
    uint8_t response[16];
};

// Holds no state; it ties the parameter type to the suite so that one test body runs once for each
// ResponseCase.
class VncAuthResponse : public ::testing::TestWithParam<ResponseCase>
{
};

TEST_P(VncAuthResponse, MatchesAnIndependentImplementation)
{
    uint8_t challenge[16];
    // The bytes rise in steps of 17 from 0x03; the last one is 15 * 17 + 3 = 258, which the cast
    // wraps to 0x02.
    for (int i = 0; i < 16; i++)
        challenge[i] = static_cast<uint8_t>(i * 17 + 3);
    // Encryption happens in place, so after this call the array holds the response.
    vncAuthEncryptChallenge(challenge, GetParam().password);
    EXPECT_EQ(Bytes(challenge, challenge + 16), Bytes(GetParam().response, GetParam().response + 16));
}

INSTANTIATE_TEST_SUITE_P(
    Passwords, VncAuthResponse,
    ::testing::Values(
        ResponseCase{"secret", {0xc9, 0x9f, 0x3a, 0xd0, 0xe4, 0xca, 0x16, 0x90, 0x37, 0x1d, 0x31,
                                0x85, 0xdc, 0x2b, 0xec, 0x24}},
        // Only the first 8 characters count.
        ResponseCase{"password12", {0xe7, 0x6d, 0xa4, 0xff, 0x8e, 0xa6, 0xcc, 0x02, 0x05, 0x5a,
                                    0x30, 0xce, 0x95, 0xd5, 0xe6, 0xaf}},
        ResponseCase{"password", {0xe7, 0x6d, 0xa4, 0xff, 0x8e, 0xa6, 0xcc, 0x02, 0x05, 0x5a,
                                  0x30, 0xce, 0x95, 0xd5, 0xe6, 0xaf}},
        // Short passwords are padded with zeros.
        ResponseCase{"abc", {0x23, 0x5c, 0x3a, 0x4f, 0xfc, 0x46, 0xd7, 0x37, 0x96, 0x3b, 0x0a,
                             0xda, 0xaa, 0x7e, 0xba, 0x11}}));

TEST(Passwords, ObfuscationIsTheVncPasswordFileFormat)
{
    // What x11vnc -storepasswd writes for "secret".
    const Bytes stored = {0x2e, 0x2d, 0xbf, 0x57, 0x6e, 0xb0, 0x6c, 0x9e};
    const ObfuscatedPassword obf{PlainPassword("secret")};
    // Six characters still make 8 stored bytes. The vectors compare by size as well as content, so
    // a shorter result would fail here.
    EXPECT_EQ(Bytes(obf.data(), obf.data() + obf.length()), stored);
    // On the way back the padding must not show: the C string ends after the six characters.
    const PlainPassword back{ObfuscatedPassword(stored.data(), stored.size())};
    EXPECT_STREQ(back.c_str(), "secret");
}

TEST(Passwords, ShortObfuscatedValueIsRefused)
{
    const uint8_t seven[7] = {};
    try {
        // Both constructors run inside the try, so the test holds whichever of them checks the
        // length.
        PlainPassword p{ObfuscatedPassword(seven, sizeof(seven))};
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "bad obfuscated password length");
    }
}

// Gives each test its own temporary directory and a capturing log, and works on the password
// parameter that the factory shares between tests.
class PasswordSource : public ::testing::Test
{
protected:
    PasswordSource()
    {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/rfbpwXXXXXX";
        dir = mkdtemp(tmpl);
        // Members are built before this body runs, so the logger "pw" exists by the time the
        // parameters name it.
        LogWriter::setLogParams("*:pw:100");
    }
    ~PasswordSource() override
    {
        std::filesystem::remove_all(dir);
        // The parameter outlives the fixture. Emptying it keeps a password set by one test from
        // hiding the file in the next.
        SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0);
    }

    // Compares whole lines, so a message with anything added before or after does not count.
    bool logged(const std::string& text) const
    {
        for (const LoggedLine& l : log.lines)
            if (l.text == text)
                return true;
        return false;
    }

    std::string dir;
    CaptureLogger log{"pw"};
    VncAuthPasswdParameter& param = SSecurityFactoryStandard::vncAuthPasswd;
};

TEST_F(PasswordSource, ParameterWinsOverFile)
{
    // This file does not exist, so a lookup that went to it first could not come back with
    // "inparam".
    ParamGuard file(Server::passwordFile, (dir + "/absent").c_str());
    const ObfuscatedPassword obf{PlainPassword("inparam")};
    param.setParam(obf.data(), obf.length());
    auto p = param.getPassword();
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->c_str(), "inparam");
}

TEST_F(PasswordSource, FileIsReadWhenParameterIsEmpty)
{
    const std::string path = dir + "/passwd";
    const ObfuscatedPassword obf{PlainPassword("fromfile")};
    FILE* fp = std::fopen(path.c_str(), "wb");
    std::fwrite(obf.data(), 1, obf.length(), fp);
    // Closing flushes the buffered bytes to disk; getPassword() opens the file by name and would
    // otherwise find it empty.
    std::fclose(fp);
    ParamGuard file(Server::passwordFile, path.c_str());
    auto p = param.getPassword();
    ASSERT_TRUE(p);
    EXPECT_STREQ(p->c_str(), "fromfile");
    EXPECT_TRUE(logged("reading password file"));
}

TEST_F(PasswordSource, MissingSourcesGiveNoPassword)
{
    {
        ParamGuard file(Server::passwordFile, "");
        // The parameter is empty in all three cases, so each one is decided by the file setting.
        // Failure shows as a null result, not as an exception.
        EXPECT_FALSE(param.getPassword());
        EXPECT_TRUE(logged("neither Password nor PasswordFile params set"));
    }
    {
        const std::string path = dir + "/absent";
        ParamGuard file(Server::passwordFile, path.c_str());
        EXPECT_FALSE(param.getPassword());
        EXPECT_TRUE(logged("opening password file '" + path + "' failed"));
    }
    {
        // A truncated file is not a password either.
        const std::string path = dir + "/short";
        FILE* fp = std::fopen(path.c_str(), "wb");
        // Three bytes are fewer than the 8 of a stored password.
        std::fwrite("abc", 1, 3, fp);
        std::fclose(fp);
        ParamGuard file(Server::passwordFile, path.c_str());
        EXPECT_FALSE(param.getPassword());
    }
}

TEST(Blacklist, BlocksAfterThresholdAndDoublesTheBlock)
{
    // Time moves only when the test adds seconds to t. The clock is declared first because the
    // blacklist keeps working with its address.
    FakeClock clock;
    Blacklist bl(&clock);
    // Threshold 5 and timeout 10 are the defaults.
    for (int i = 0; i < 4; i++)
        EXPECT_FALSE(bl.CheckAndMark("10.0.0.1")) << i;
    EXPECT_FALSE(bl.CheckAndMark("10.0.0.1"));  // fifth: passes, starts a 10 s block
    EXPECT_TRUE(bl.CheckAndMark("10.0.0.1"));
    clock.t += 9;
    // Attempts during a block do not prolong it: those at 0 s and 9 s are refused, yet the one at
    // 10 s passes.
    EXPECT_TRUE(bl.CheckAndMark("10.0.0.1"));
    EXPECT_FALSE(bl.CheckAndMark("10.0.0.2"));  // other hosts are unaffected
    clock.t += 1;
    EXPECT_FALSE(bl.CheckAndMark("10.0.0.1"));  // block over: passes, starts a 20 s block
    clock.t += 19;
    // At 29 s the block begun at 10 s has one second left; at 30 s it is over.
    EXPECT_TRUE(bl.CheckAndMark("10.0.0.1"));
    clock.t += 1;
    EXPECT_FALSE(bl.CheckAndMark("10.0.0.1"));

    // Clearing forgets the count, so five attempts pass again as for a new host. Clearing a name
    // that was never marked must do no harm.
    bl.Clear("10.0.0.1");
    bl.Clear("never.seen");
    for (int i = 0; i < 5; i++)
        EXPECT_FALSE(bl.CheckAndMark("10.0.0.1"));
}

TEST(Blacklist, FollowsItsParameters)
{
    ParamGuard threshold(Server::blacklistThreshold, "2");
    ParamGuard timeout(Server::blacklistTimeout, "3");
    FakeClock clock;
    Blacklist bl(&clock);
    EXPECT_FALSE(bl.CheckAndMark("h"));
    EXPECT_FALSE(bl.CheckAndMark("h"));
    EXPECT_TRUE(bl.CheckAndMark("h"));
    clock.t += 3;
    EXPECT_FALSE(bl.CheckAndMark("h"));
    clock.t += 5;
    // The second attempt started a 3 s block and the one at 3 s a 6 s block, which lasts until 9
    // s; this call comes at 8 s.
    EXPECT_TRUE(bl.CheckAndMark("h"));
}
