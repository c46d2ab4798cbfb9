// The value functions: integer, text, wide text and GUID values, their absent and malformed
// forms, and the cut of texts at a character boundary.
#include "confproto/ConfXmlMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks how values are written into and read from the child elements of an XML command. A test
// either parses a literal command through Load or builds one with XmlMsg_NewCmd, then reads values
// by element name and compares both the returned pointer and the output variable. Outputs are
// filled beforehand with a recognisable value, so that an unwanted write shows. The fixture's
// document owns the elements the tests hold by pointer. The cut test needs no document and stands
// outside the fixture.
class XmlMsgTest : public ::testing::Test
{
protected:
    tinyxml2::XMLElement* Load(const char* text)
    {
        tinyxml2::XMLElement* cmd = XmlMsg_LoadCmd(&doc, text, std::strlen(text));
        // EXPECT does not stop the test, so a null pointer still goes back to the caller.
        EXPECT_NE(cmd, nullptr) << text;
        return cmd;
    }
    tinyxml2::XMLDocument doc;
};

TEST_F(XmlMsgTest, IntegersKeepTheirLow32Bits)
{
    tinyxml2::XMLElement* cmd = Load(R"(<cmd id="71001"><A val="-1"/><B val="4294967295"/>)"
                                     R"(<C/><D val="12abc"/><E val="99999999999"/><F val=""/></cmd>)");
    uint16_t id = 0;
    ASSERT_NE(XmlMsg_GetCmdID(cmd, &id), nullptr);
    // The id is cut to 16 bits: 71001 - 65536 = 5465.
    EXPECT_EQ(id, 71001 & 0xFFFF);

    struct Case
    {
        const char* name;
        bool present;
        uint32_t value;
    } cases[] = {
        {"A", true, 0xFFFFFFFFu},   {"B", true, 0xFFFFFFFFu},
        {"C", false, 0u},           // no val: reads as absent, but the value becomes 0
        {"D", true, 12u},           {"E", true, static_cast<uint32_t>(99999999999ull)},
        {"F", true, 0u},            {"Missing", false, 7u}, // absent: untouched
    };
    for (const Case& c : cases)
    {
        // Starts at 7, not 0, to tell a value that was set to 0 from one left alone.
        uint32_t value = 7;
        EXPECT_EQ(XmlMsg_GetValInt(cmd, c.name, &value) != nullptr, c.present) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    int32_t signedValue = 5;
    XmlMsg_GetValInt(cmd, "A", &signedValue);
    // The same val gave 0xFFFFFFFF as unsigned above.
    EXPECT_EQ(signedValue, -1);
}

TEST_F(XmlMsgTest, TextsAreCopiedOnlyWhenTheyFit)
{
    tinyxml2::XMLElement* cmd = Load(R"(<cmd id="1"><Name val="abcd"/><Empty val=""/></cmd>)");
    char buffer[8] = "zzzzzzz";
    // Five bytes are just enough: four characters and the terminator.
    EXPECT_STREQ(XmlMsg_GetValString(cmd, "Name", buffer, 5), "abcd");
    EXPECT_STREQ(buffer, "abcd");
    // Refilled, so that even a partial copy by the refused call below would be seen.
    std::strcpy(buffer, "zzzzzzz");
    EXPECT_EQ(XmlMsg_GetValString(cmd, "Name", buffer, 4), nullptr);
    EXPECT_STREQ(buffer, "zzzzzzz");
    EXPECT_EQ(XmlMsg_GetValString(cmd, "Other", buffer, 8), nullptr);
    // With no buffer the text is only returned, not copied. A present but empty val gives "", not
    // null.
    EXPECT_STREQ(XmlMsg_GetValString(cmd, "Empty", nullptr, 0), "");
    EXPECT_EQ(XmlMsg_GetValString(nullptr, "Name", buffer, 8), nullptr);
}

TEST_F(XmlMsgTest, WideTextsTravelAsUtf8)
{
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 6700);
    EXPECT_TRUE(XmlMsg_AddValWString(cmd, "Name", L"Kamera \u00e9\u4e2d\U0001F600"));
    // An empty text answers false, yet the element is still added, without a val; reading it back
    // further down gives null.
    EXPECT_FALSE(XmlMsg_AddValWString(cmd, "Empty", L""));
    EXPECT_NE(cmd->FirstChildElement("Empty"), nullptr);
    EXPECT_EQ(cmd->FirstChildElement("Empty")->Attribute("val"), nullptr);

    wchar_t wide[64] = {};
    ASSERT_NE(XmlMsg_GetValWString(cmd, "Name", wide, 64), nullptr);
    EXPECT_EQ(std::wstring(wide), L"Kamera \u00e9\u4e2d\U0001F600");
    // The three characters after the space take 2, 3 and 4 bytes in UTF-8.
    EXPECT_STREQ(XmlMsg_GetValString(cmd, "Name", nullptr, 0), "Kamera \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    wchar_t small[4] = {};
    ASSERT_NE(XmlMsg_GetValWString(cmd, "Name", small, 4), nullptr);
    // Unlike the narrow reader, which refuses a text that does not fit, the wide one cuts it:
    // three characters and the terminator fill the four places.
    EXPECT_EQ(std::wstring(small), L"Kam");
    EXPECT_EQ(XmlMsg_GetValWString(cmd, "Empty", wide, 64), nullptr);
}

TEST_F(XmlMsgTest, GuidsReadBackOnlyFromTheBracedForm)
{
    const GUID guid = {0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 6516);
    ASSERT_TRUE(XmlMsg_AddValGuid(cmd, "Guid", &guid));
    // Written in lower case. The first two bytes of Data4 (FE DC) form the fourth group, the other
    // six the last.
    EXPECT_STREQ(XmlMsg_GetValString(cmd, "Guid", nullptr, 0), "{0123abcd-4567-89ef-fedc-ba9876543210}");
    GUID back{};
    ASSERT_NE(XmlMsg_GetValGuid(cmd, "Guid", &back), nullptr);
    EXPECT_EQ(back, guid);

    tinyxml2::XMLDocument other;
    // Short has 10 digits in its last group instead of 12; Garbage has the right length but ends
    // in two characters that are not hex digits.
    const char* text = R"(<cmd id="1"><Short val="{0123abcd-4567-89ef-fedc-ba98765432}"/>)"
                       R"(<Garbage val="{0123abcd-4567-89ef-fedc-ba98765432zz}"/>)"
                       R"(<Unbraced val="0123abcd-4567-89ef-fedc-ba9876543210"/>)"
                       R"(<Upper val="{0123ABCD-4567-89EF-FEDC-BA9876543210}"/></cmd>)";
    tinyxml2::XMLElement* in = XmlMsg_LoadCmd(&other, text, std::strlen(text));
    GUID untouched = guid;
    // Makes the start value differ from the GUID in the texts, so a reader that stores the first
    // group before it finds the error is caught.
    untouched.Data1 = 1;
    // A value that is not a GUID reads as a missing one: null, and the GUID keeps its value.
    for (const char* name : {"Short", "Garbage", "Unbraced", "Missing"})
    {
        GUID value = untouched;
        EXPECT_EQ(XmlMsg_GetValGuid(in, name, &value), nullptr) << name;
        EXPECT_EQ(value, untouched) << name;
    }
    GUID value = untouched;
    // Upper-case digits are accepted on reading, though writing gives lower case.
    EXPECT_NE(XmlMsg_GetValGuid(in, "Upper", &value), nullptr);
    EXPECT_EQ(value, guid);
}

TEST_F(XmlMsgTest, NullArgumentsAnswerFalse)
{
    tinyxml2::XMLElement* cmd = XmlMsg_NewCmd(&doc, 1);
    int32_t value = 0;
    GUID guid{};
    EXPECT_FALSE(XmlMsg_AddValString(cmd, nullptr, "x"));
    EXPECT_FALSE(XmlMsg_AddValString(cmd, "x", nullptr));
    EXPECT_FALSE(XmlMsg_AddValInt(nullptr, "x", 1));
    EXPECT_FALSE(XmlMsg_AddValGuid(cmd, "x", nullptr));
    EXPECT_EQ(XmlMsg_GetValInt(cmd, nullptr, &value), nullptr);
    EXPECT_EQ(XmlMsg_GetValGuid(nullptr, "x", &guid), nullptr);
    // The given length bounds the text, not its terminator, so length 0 leaves nothing to load.
    EXPECT_EQ(XmlMsg_LoadCmd(&doc, "<cmd/>", 0), nullptr);
    EXPECT_EQ(XmlMsg_GetCmdVer(cmd), nullptr);
}

// The maximum counts bytes, not characters. Two characters of 3 bytes cut at 5 keep only the
// first, and a 4-byte character cut at 3 leaves an empty text.
TEST(XmlMsgCutTest, CutsAtACharacterBoundary)
{
    struct Case
    {
        const char* text;
        size_t max;
        const char* expected;
    } cases[] = {
        {"abcdef", 10, "abcdef"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xA9", 3, "ab"},            // é would be split
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"\xE4\xB8\xAD\xE4\xB8\xAD", 5, "\xE4\xB8\xAD"},
        {"\xF0\x9F\x98\x80x", 3, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlMsg_CutText(c.text, c.max), c.expected) << c.text << " " << c.max;
}

} // namespace
