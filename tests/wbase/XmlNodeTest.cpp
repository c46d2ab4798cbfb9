/*
 * Checks the helpers that read and write an element's children by name. Doc parses a short text
 * and exposes its root; the tests call the helpers on that root and compare the returned text and
 * value, or the whole tree printed back.
 */
#include "wbase/WXmlNode.h"

#include <gtest/gtest.h>

#include <cstring>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {
struct Doc
{
    // Owns the elements, so root is valid only while this object lives.
    XMLDocument doc;
    XMLElement* root = nullptr;
    explicit Doc(const char* xml)
    {
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        root = doc.RootElement();
    }
    std::string Print()
    {
        // A null file prints to memory, and compact mode leaves out line breaks and indents, so a
        // tree compares as one string.
        tinyxml2::XMLPrinter printer(nullptr, true);
        doc.Print(&printer);
        return printer.CStr();
    }
};
} // namespace

TEST(WXmlNode, GettersOnPresentEmptyMissingAndNonNumericChildren)
{
    Doc d("<r><Size>12</Size><Empty/><Word>abc</Word><F>2.5</F></r>");
    int value = -1;
    EXPECT_STREQ(WXmlNode_GetChildInt(d.root, "Size", &value), "12");
    EXPECT_EQ(value, 12);

    value = -1;
    EXPECT_EQ(WXmlNode_GetChildInt(d.root, "Empty", &value), nullptr);
    EXPECT_EQ(value, -1) << "missing text leaves the value";
    EXPECT_EQ(WXmlNode_GetChildInt(d.root, "Missing", &value), nullptr);
    EXPECT_EQ(value, -1);

    // Text that is no number is still returned, and the value becomes 0 instead of staying at -1.
    EXPECT_STREQ(WXmlNode_GetChildInt(d.root, "Word", &value), "abc");
    EXPECT_EQ(value, 0);

    double f = 0;
    EXPECT_STREQ(WXmlNode_GetChildFloat(d.root, "F", &f), "2.5");
    EXPECT_DOUBLE_EQ(f, 2.5);

    EXPECT_EQ(WXmlNode_GetChildText(nullptr, "Size"), nullptr);
}

TEST(WXmlNode, GetChildStringCutsALongTextAndAlwaysTerminates)
{
    Doc d("<r><Name>abcdef</Name></r>");
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // The size includes the terminator: 4 holds abc and the zero, and the four bytes behind stay
    // untouched. The returned text is not cut.
    EXPECT_STREQ(WXmlNode_GetChildString(d.root, "Name", buffer, 4), "abcdef");
    EXPECT_EQ(std::memcmp(buffer, "abc\0xxxx", 8), 0);
    EXPECT_STREQ(WXmlNode_GetChildString(d.root, "Name", buffer, 7), "abcdef");
    EXPECT_STREQ(buffer, "abcdef");
    buffer[0] = 'x';
    WXmlNode_GetChildString(d.root, "Name", buffer, 0);
    EXPECT_EQ(buffer[0], 'x') << "no room, nothing written";
}

TEST(WXmlNode, FirstOfDuplicateChildrenWinsAndAddAppends)
{
    Doc d("<r><Name>one</Name><Name>two</Name></r>");
    EXPECT_STREQ(WXmlNode_GetChildText(d.root, "Name"), "one");
    WXmlNode_SetChildText(d.root, "Name", "uno");
    WXmlNode_AddChildText(d.root, "Name", "three");
    EXPECT_EQ(d.Print(), "<r><Name>uno</Name><Name>two</Name><Name>three</Name></r>");
}

TEST(WXmlNode, SetOnAnElementWhoseFirstChildIsNotText)
{
    Doc d("<r><Name><b/></Name></r>");
    // The new text goes behind the b element and does not replace it. Reading takes the first
    // child's value, which for an element is its name, hence "b".
    WXmlNode_SetChildText(d.root, "Name", "v");
    EXPECT_EQ(d.Print(), "<r><Name><b/>v</Name></r>");
    EXPECT_STREQ(WXmlNode_GetChildText(d.root, "Name"), "b");
}

TEST(WXmlNode, SetCreatesMissingChildrenAndFormatsInts)
{
    Doc d("<r/>");
    WXmlNode_SetChildInt(d.root, "Count", -5);
    WXmlNode_SetChildText(d.root, "Empty", "x");
    // A null name or a null text adds no child, so neither call shows in the printed tree.
    WXmlNode_SetChildText(d.root, nullptr, "ignored");
    WXmlNode_SetChildText(d.root, "Null", nullptr);
    WXmlNode_AddChildInt(d.root, "Count", 7);
    EXPECT_EQ(d.Print(), "<r><Count>-5</Count><Empty>x</Empty><Count>7</Count></r>");
}

TEST(WXmlNode, MalformedDocumentGivesNoTree)
{
    XMLDocument doc;
    EXPECT_NE(doc.Parse("<r><Size>12</r>"), tinyxml2::XML_SUCCESS);
    // A failed parse leaves no root, so the helper gets a null parent here and must answer null.
    EXPECT_EQ(WXmlNode_GetChildText(doc.RootElement(), "Size"), nullptr);
}
