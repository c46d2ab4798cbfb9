// Every written "Obj" element is checked by libxml2's xmllint, an independent parser: it must
// be well-formed, and the values xmllint reads out must be the ones we meant.
#include "XmlTestUtil.h"
#include "XmllintFixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// For each kind, checks that the text parses and that its Type attribute is the kind's number in
// decimal.
TEST_F(Xmllint, EveryKindIsWellFormed)
{
    for (int32_t type : AllKinds())
    {
        const std::string xml = WriteObjText(MakeSample(type).get());
        // An empty text means the writer refused the object. The assertion ends the whole test
        // there, so the kinds after it are not tried.
        ASSERT_FALSE(xml.empty()) << type;
        auto [status, output] = Run(xml, "--noout");
        EXPECT_EQ(status, 0) << "kind " << type << ": " << output << "\n" << xml;
        EXPECT_EQ(XPath(xml, "string(/Obj/@Type)"), std::to_string(type));
    }
}

TEST_F(Xmllint, ReadsTheValuesWeMeant)
{
    auto pencil = MakeSample(WBGT_PENCIL);
    // Above the signed 32-bit maximum on purpose. The ID is written as a signed number, so
    // 4000000000 - 4294967296 gives the -294967296 expected below.
    pencil->m_id = 4000000000u;
    const std::string pencilXml = WriteObjText(pencil.get());
    EXPECT_EQ(XPath(pencilXml, "string(/Obj/@ID)"), "-294967296");
    EXPECT_EQ(XPath(pencilXml, "count(/Obj/Pt)"), "3");
    // XPath positions start at 1, so this is the third and last of the pencil's points.
    EXPECT_EQ(XPath(pencilXml, "string(/Obj/Pt[3]/@Y)"), "-60");

    // Markup characters and non-ASCII text survive as text, not markup.
    auto text = MakeSample(WBGT_TEXT);
    auto* t = static_cast<WBTextGraphics*>(text.get());
    const std::string face = "\xE5\xBE\xAE\xE8\xBD\xAF \xF0\x9F\x98\x80";
    // Clearing the whole array matters: the copy below brings 11 bytes and no terminator, so the
    // zeros left here end the name and no byte of the sample's own name stays behind it.
    std::memset(t->m_text_font.lfFaceName, 0, sizeof(t->m_text_font.lfFaceName));
    std::memcpy(t->m_text_font.lfFaceName, face.data(), face.size());
    t->m_text = "a<b & c>\"d' \xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x8E\x89";
    const std::string textXml = WriteObjText(text.get());
    auto [status, output] = Run(textXml, "--noout");
    EXPECT_EQ(status, 0) << output;
    // string() gives the text with its entities resolved, so it is compared with the original and
    // not with the escaped form.
    EXPECT_EQ(XPath(textXml, "string(/Obj/Text)"), t->m_text);
    EXPECT_EQ(XPath(textXml, "string(/Obj/Font/@Name)"), face);

    auto picture = MakeSample(WBGT_PICTURE);
    static_cast<WBPictureGraphics*>(picture.get())->m_file_name = "\xE5\x9B\xBE \"1\" & <2>.png";
    const std::string pictureXml = WriteObjText(picture.get());
    EXPECT_EQ(XPath(pictureXml, "string(/Obj/Stream/@Name)"), "\xE5\x9B\xBE \"1\" & <2>.png");
    // The length is written as a signed 32-bit number as well: 3000000000 - 4294967296 =
    // -1294967296.
    EXPECT_EQ(XPath(pictureXml, "string(/Obj/Stream/@Len)"), "-1294967296");
}

} // namespace
