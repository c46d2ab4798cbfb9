/*
 * Checks how the AES key and XOR mask travel from configuration text into the session ciphers. The
 * tests set values, call ApplySessionSecuritySettings and encrypt fixed input, so the outcome is
 * judged by the cipher bytes rather than by reading a setting back. Key and mask are shared by the
 * whole process, which is why TearDown puts the defaults back for the next test.
 */
#include "FakeFramework.h"
#include "LogCapture.h"

#include "sessionmanager/security/securitysettings.h"
#include "sessionmanager/security/sessionsecurity.h"

#include "framework/ConfigCenter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

const uint8_t kFipsPlain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
const Bytes kFipsCipher = {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30,
                           0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a};

Bytes AesBlock()
{
    uint8_t wire[17];
    uint32_t used = 0;
    GetSessionSecurity(SECURITY_TYPE_AES_ECB)->Encrypt(kFipsPlain, 16, nullptr, wire, sizeof(wire), &used);
    // The cipher block starts at the second byte of the output, so the first is left out of the
    // comparison.
    return Bytes(wire + 1, wire + 17);
}

Bytes XorOfZeros()
{
    // Zero XOR mask is the mask itself, so the output shows the mask in force, highest byte first:
    // 0x12345678 gives 12 34 56 78.
    const uint8_t zeros[4] = {};
    uint8_t out[4];
    uint32_t used = 0;
    GetSessionSecurity(SECURITY_TYPE_XOR)->Encrypt(zeros, 4, nullptr, out, 4, &used);
    return Bytes(out, out + 4);
}

class SecuritySettingsTest : public ::testing::Test
{
protected:
    // The centre is a counted component: the test holds one reference for its whole run.
    void SetUp() override
    {
        m_pConfig = new CConfigCenter(nullptr);
        m_pConfig->AddRef();
        m_fw.configCenter = m_pConfig;
    }
    void TearDown() override
    {
        m_pConfig->Release();
        SetSessionAesKey(kDefaultSessionAesKey);
        SetSessionXorMask(kDefaultSessionXorMask);
    }

    FakeFramework m_fw;
    CConfigCenter* m_pConfig = nullptr;
};

TEST_F(SecuritySettingsTest, ValuesFromTheConfigurationCentre)
{
    // The digits mix upper and lower case on purpose: both have to be read as hex.
    m_pConfig->Set(kSessionAesKeySetting, "000102030405060708090A0B0c0d0e0f");
    m_pConfig->Set(kSessionXorMaskSetting, "305419896"); // 0x12345678
    ApplySessionSecuritySettings(&m_fw);
    EXPECT_EQ(AesBlock(), kFipsCipher);
    EXPECT_EQ(XorOfZeros(), (Bytes{0x12, 0x34, 0x56, 0x78}));
}

TEST_F(SecuritySettingsTest, AbsentSettingsGiveTheDefaults)
{
    // A mask other than the default goes in first, so the test can tell putting the default back
    // from merely keeping the current value.
    SetSessionXorMask(1);
    const Bytes defaultBlock = AesBlock();
    ApplySessionSecuritySettings(&m_fw);
    EXPECT_EQ(XorOfZeros(), (Bytes{0x5a, 0x3c, 0x96, 0xe1}));
    EXPECT_EQ(AesBlock(), defaultBlock);
}

TEST_F(SecuritySettingsTest, MalformedValuesAreRefusedWithoutLoggingThem)
{
    struct Case
    {
        const char* key;
        const char* mask;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0", "-1"},         // 31 digits; negative
        {"000102030405060708090a0b0c0d0e0f00", "4294967296"}, // 34 digits; 33 bits
        {"00010203040506070809za0b0c0d0e0f", "0x10"},       // not hex; not decimal
        // Too long for the reading buffer: present, so said, not taken for absent.
        {"000102030405060708090a0b0c0d0e0f000102030405060708090a0b0c0d0e0f0001", "1234567890123456789012345678901234"},
    };
    const Bytes defaultBlock = AesBlock();
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the expected count at one line, whatever the earlier
        // cases logged.
        LogCapture log;
        m_pConfig->Set(kSessionAesKeySetting, c.key);
        m_pConfig->Set(kSessionXorMaskSetting, c.mask);
        ApplySessionSecuritySettings(&m_fw);
        EXPECT_EQ(AesBlock(), defaultBlock) << c.key;
        EXPECT_EQ(XorOfZeros(), (Bytes{0x5a, 0x3c, 0x96, 0xe1})) << c.mask;
        EXPECT_EQ(log.Count("session.security.aeskey"), 1u);
        EXPECT_EQ(log.Count(c.key), 0u) << "a key never reaches the log";
    }
    // The largest mask is accepted.
    m_pConfig->Set(kSessionXorMaskSetting, "4294967295");
    ApplySessionSecuritySettings(&m_fw);
    EXPECT_EQ(XorOfZeros(), (Bytes{0xff, 0xff, 0xff, 0xff}));
}

TEST_F(SecuritySettingsTest, NoConfigurationCentreKeepsTheCurrentKeys)
{
    // Without a centre, or without a framework at all, nothing is reset, unlike with absent
    // settings: the mask 0x01020304 outlives both calls.
    m_fw.configCenter = nullptr;
    SetSessionXorMask(0x01020304);
    ApplySessionSecuritySettings(&m_fw);
    ApplySessionSecuritySettings(nullptr);
    EXPECT_EQ(XorOfZeros(), (Bytes{1, 2, 3, 4}));
}

} // namespace
