// The XML form of graphics objects: every kind written and read back, the attribute and child
// layout peers rely on, and what the reader refuses.
#include "XmlTestUtil.h"

#include "multiwhiteboard/graphics/WBGraphicsXml.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <string>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Checks the XML form of the graphics records in both directions, with the type code as the
// parameter of the round-trip suite. Most tests build a record with MakeKind or MakeSample, turn
// it into text with WriteObjText, read text into a second record with ReadObjText and compare the
// two. The reader fills an object that already exists and whose kind must match the element, so
// the target is made with the right type first. Other tests compare literal text, because a round
// trip alone would not notice a change made to writer and reader alike. The rest cover what each
// side refuses and how odd numbers, long names and non-ASCII text are treated.
class RoundTrip : public ::testing::TestWithParam<int32_t>
{
};

TEST_P(RoundTrip, EveryKindReadsBackAsWritten)
{
    const auto original = MakeSample(GetParam());
    const std::string text = WriteObjText(original.get());
    // Asserted rather than expected, since with no text the read below could only fail for a
    // reason that hides the real one.
    ASSERT_FALSE(text.empty()) << "kind " << GetParam();
    auto copy = MakeKind(GetParam());
    ASSERT_TRUE(ReadObjText(text, copy.get())) << text;
    ExpectSameObject(*original, *copy);
}

// Each value from AllKinds becomes a test of its own, so a kind added to that list is covered here
// without further changes.
INSTANTIATE_TEST_SUITE_P(AllKinds, RoundTrip, ::testing::ValuesIn(AllKinds()));

// The exact wire text of each form: attribute order and children as peers parse them.
TEST(GraphicsXmlForm, AttributesAndChildrenPerKind)
{
    struct Case
    {
        int32_t type;
        const char* expected;
    };
    // The kinds differ in what they carry. A pencil has a line style and a point object has none;
    // a rectangle adds its fill attributes and sends two opposite corners instead of eight points;
    // a hand puts its position in attributes and has no children. Text sends font, text and
    // corners in that order. Ids are printed signed: 0x9000000D, the pencil's, becomes
    // -1879048179. Colours are plain decimals, so 0x123456 becomes 1193046.
    const Case cases[] = {
        {WBGT_PENCIL, "<Obj ID=\"-1879048179\" Type=\"3\" LS=\"3\" LW=\"5\" LC=\"1193046\">"
                      "<Pt Id=\"1\" X=\"1\" Y=\"2\"/><Pt Id=\"2\" X=\"-3\" Y=\"4\"/>"
                      "<Pt Id=\"3\" X=\"50\" Y=\"-60\"/></Obj>"},
        {WBGT_POINT, "<Obj ID=\"-1879048171\" Type=\"11\" LW=\"5\" LC=\"1193046\">"
                     "<Pt Id=\"1\" X=\"1\" Y=\"2\"/><Pt Id=\"2\" X=\"-3\" Y=\"4\"/>"
                     "<Pt Id=\"3\" X=\"50\" Y=\"-60\"/></Obj>"},
        {WBGT_RECT, "<Obj ID=\"-1879048177\" Type=\"5\" LS=\"3\" LW=\"5\" LC=\"1193046\" "
                    "BC=\"16702650\" BS=\"6\" FM=\"2\">"
                    "<Pt Id=\"1\" X=\"10\" Y=\"20\"/><Pt Id=\"2\" X=\"110\" Y=\"70\"/></Obj>"},
        {WBGT_HAND, "<Obj ID=\"-1879048173\" Type=\"9\" X=\"-7\" Y=\"12\"/>"},
        {WBGT_TEXT, "<Obj ID=\"-1879048174\" Type=\"8\" TC=\"16711935\">"
                    "<Font Name=\"\xE5\xAE\x8B\xE4\xBD\x93\" Width=\"11\" Height=\"-30\" Weight=\"700\" "
                    "Underline=\"1\" StrikeOut=\"1\" CharSet=\"134\"/>"
                    "<Text>Hello &lt;world&gt; &amp; \"friends\"\nline two</Text>"
                    "<Pt Id=\"1\" X=\"10\" Y=\"20\"/><Pt Id=\"2\" X=\"110\" Y=\"70\"/></Obj>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WriteObjText(MakeSample(c.type).get()), c.expected) << "kind " << c.type;
}

TEST(GraphicsXmlForm, PictureCarriesItsStreamBeforeTheCorners)
{
    auto picture = MakeSample(WBGT_PICTURE);
    auto* p = static_cast<WBPictureGraphics*>(picture.get());
    // The file id is fixed so that the expected text can be a literal. Its hex digits are written
    // in lower case inside braces.
    p->m_file_guid = {0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
    // The stream length is printed signed like the ids, so 3000000000 appears as 3000000000 -
    // 4294967296 = -1294967296.
    EXPECT_EQ(WriteObjText(picture.get()),
              "<Obj ID=\"-1879048172\" Type=\"10\">"
              "<Stream Guid=\"{01234567-89ab-cdef-0123-456789abcdef}\" Name=\"slide 3.png\" Pos=\"4096\" "
              "Len=\"-1294967296\"/>"
              "<Pt Id=\"1\" X=\"10\" Y=\"20\"/><Pt Id=\"2\" X=\"110\" Y=\"70\"/></Obj>");
}

// An id of 2^31 and above travels through a signed decimal.
TEST(GraphicsXmlForm, LargeIdIsWrittenNegativeAndReadBackWhole)
{
    auto pencil = MakeSample(WBGT_PENCIL);
    pencil->m_id = 4000000000u;
    const std::string text = WriteObjText(pencil.get());
    // 4000000000 - 4294967296 = -294967296. The reader takes the low 32 bits of that number, which
    // restores the original id.
    EXPECT_NE(text.find("ID=\"-294967296\""), std::string::npos) << text;
    auto copy = MakeKind(WBGT_PENCIL);
    ASSERT_TRUE(ReadObjText(text, copy.get()));
    EXPECT_EQ(copy->m_id, 4000000000u);
}

TEST(GraphicsXmlForm, RectangleCornersRebuildTheOutline)
{
    auto rect = MakeKind(WBGT_RECT);
    // Only points 0 and 4 of the eight, the top-left and bottom-right corners, go into the text.
    // The reader has to compute the other six again for the comparison below to hold.
    SetRectPoints(rect.get(), {10, 20, 110, 70});
    const std::string text = WriteObjText(rect.get());
    EXPECT_NE(text.find("<Pt Id=\"1\" X=\"10\" Y=\"20\"/><Pt Id=\"2\" X=\"110\" Y=\"70\"/>"), std::string::npos);
    auto copy = MakeKind(WBGT_RECT);
    ASSERT_TRUE(ReadObjText(text, copy.get()));
    ExpectSameObject(*rect, *copy);
}

TEST(GraphicsXmlWrite, RefusedOrUntouched)
{
    // Each of these breaks the rule for its kind: one point where two are needed, seven, none or
    // nine where eight are needed, and no position for the hand.
    auto pencilOnePoint = MakeKind(WBGT_PENCIL);
    static_cast<WBPointGraphics*>(pencilOnePoint.get())->m_point = {{1, 1}};
    auto rectSevenPoints = MakeSample(WBGT_RECT);
    static_cast<WBPointGraphics*>(rectSevenPoints.get())->m_point.resize(7);
    auto textNoPoints = MakeKind(WBGT_TEXT);
    auto pictureNinePoints = MakeSample(WBGT_PICTURE);
    static_cast<WBPointGraphics*>(pictureNinePoints.get())->m_point.resize(9);
    auto handNoPoint = MakeKind(WBGT_HAND);
    // A pencil whose type code says rectangle fails the class test.
    auto pencilAsRect = MakeSample(WBGT_PENCIL);
    pencilAsRect->m_obj_type = WBGT_RECT;

    for (const WBGraphicsObj* obj : {pencilOnePoint.get(), rectSevenPoints.get(), textNoPoints.get(),
                                     pictureNinePoints.get(), handNoPoint.get(), pencilAsRect.get()})
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* element = doc.NewElement("Obj");
        // Null tells the caller that the object was refused. That differs from the case below,
        // where the element itself comes back.
        EXPECT_EQ(WriteWBGraphicsObj(obj, element), nullptr) << "kind " << obj->m_obj_type;
        // The element was never inserted into the document tree, so it is released by hand here.
        doc.DeleteNode(element);
    }

    // A null object or a code outside 1 to 13 leaves the element as it was and returns it.
    auto outOfRange = MakeSample(WBGT_PENCIL);
    outOfRange->m_obj_type = 14;
    // The cast gives both list entries the same pointer type; a plain nullptr would keep the
    // compiler from deducing the type of the braced list.
    for (const WBGraphicsObj* obj : {static_cast<WBGraphicsObj*>(nullptr), outOfRange.get()})
    {
        tinyxml2::XMLDocument doc;
        tinyxml2::XMLElement* element = doc.NewElement("Obj");
        doc.InsertEndChild(element);
        // The returned element doesn't prove that anything was written, so the two checks after
        // this one look for attributes and children.
        EXPECT_EQ(WriteWBGraphicsObj(obj, element), element);
        EXPECT_EQ(element->FirstAttribute(), nullptr);
        EXPECT_EQ(element->FirstChild(), nullptr);
    }
}

// A point object may be written without points, unlike a pencil or rectangle, but the reader
// refuses such an element. The width 8 and colour 65280, which is 0x00FF00, are the defaults.
TEST(GraphicsXmlWrite, PointObjectWithoutPointsWritesOnlyItsAttributes)
{
    auto point = MakeKind(WBGT_POINT);
    point->m_id = 7;
    EXPECT_EQ(WriteObjText(point.get()), "<Obj ID=\"7\" Type=\"11\" LW=\"8\" LC=\"65280\"/>");
}

TEST(GraphicsXmlWrite, EmptyTextWritesAnEmptyElementThatIsRefusedWhenRead)
{
    auto text = MakeSample(WBGT_TEXT);
    static_cast<WBTextGraphics*>(text.get())->m_text.clear();
    const std::string written = WriteObjText(text.get());
    EXPECT_NE(written.find("<Text/>"), std::string::npos) << written;
    auto copy = MakeKind(WBGT_TEXT);
    // The empty element has no text node inside, and the reader requires one. A text object with
    // no characters can therefore be sent but does not survive the round trip.
    EXPECT_FALSE(ReadObjText(written, copy.get()));
}

TEST(GraphicsXmlRead, NumbersKeepTheirLow32Or8Bits)
{
    struct Case
    {
        const char* lw;
        const char* lc;
        uint8_t width;
        uint32_t color;
    };
    // The width keeps 8 bits and the colour 32. 300 is 0x12C, whose low byte 0x2C is 44, and
    // 4294967297 is 2^32 + 1, which leaves 1. Digits are read up to the first other character, so
    // 12abc gives 12, while a leading space or plus sign is accepted.
    const Case cases[] = {
        {"300", "-1", 44, 0xFFFFFFFF},
        {"8", "4294967297", 8, 1},
        {"abc", "12abc", 0, 12}, // text that is not a number reads as 0
        {" 7", "+5", 7, 5},
    };
    for (const Case& c : cases)
    {
        auto pencil = MakeKind(WBGT_PENCIL);
        const std::string xml = std::string("<Obj ID=\"1\" Type=\"3\" LS=\"0\" LW=\"") + c.lw + "\" LC=\"" + c.lc +
                                "\"><Pt Id=\"1\" X=\"0\" Y=\"0\"/><Pt Id=\"2\" X=\"1\" Y=\"1\"/></Obj>";
        ASSERT_TRUE(ReadObjText(xml, pencil.get())) << xml;
        const auto* p = static_cast<WBPointGraphics*>(pencil.get());
        EXPECT_EQ(p->m_point_width, c.width) << c.lw;
        EXPECT_EQ(p->m_point_color, c.color) << c.lc;
    }
}

TEST(GraphicsXmlRead, PointListEndsAtTheFirstElementMissingACoordinate)
{
    auto pencil = MakeKind(WBGT_PENCIL);
    // Sibling elements of any name count as points while they carry Id, X and Y.
    ASSERT_TRUE(ReadObjText("<Obj ID=\"1\" Type=\"3\" LS=\"0\" LW=\"2\" LC=\"0\">"
                            "<Other/><Pt Id=\"1\" X=\"1\" Y=\"1\"/><Q Id=\"9\" X=\"2\" Y=\"2\"/>"
                            "<Pt Id=\"3\" X=\"3\"/><Pt Id=\"4\" X=\"4\" Y=\"4\"/></Obj>",
                            pencil.get()));
    const auto& points = static_cast<WBPointGraphics*>(pencil.get())->m_point;
    // Other stands before the first Pt and does not end the list. The Pt with Id 3 has no Y and
    // ends it, so the complete Pt after it is not read. The two points are the first Pt and the Q
    // element.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].x, 2);
}

TEST(GraphicsXmlRead, RefusesIncompleteOrInconsistentElements)
{
    // Two complete points, enough for the line kinds and for the corners of the others. Using them
    // in most cases leaves the part named beside each case as the reason for refusal.
    const std::string c = "<Pt Id=\"1\" X=\"0\" Y=\"0\"/><Pt Id=\"2\" X=\"9\" Y=\"9\"/>";
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {WBGT_PENCIL, "<Obj Type=\"3\" LS=\"0\" LW=\"2\" LC=\"0\">" + c + "</Obj>"},          // no ID
        {WBGT_PENCIL, "<Obj ID=\"1\" Type=\"3\" LW=\"2\" LC=\"0\">" + c + "</Obj>"},          // no LS
        {WBGT_PENCIL, "<Obj ID=\"1\" Type=\"3\" LS=\"0\" LW=\"2\" LC=\"0\"><Pt Id=\"1\" X=\"0\" Y=\"0\"/></Obj>"},
        {WBGT_PENCIL, "<Obj ID=\"1\" Type=\"5\" LS=\"0\" LW=\"2\" LC=\"0\">" + c + "</Obj>"}, // other kind
        {WBGT_RECT, "<Obj ID=\"1\" Type=\"5\" LS=\"0\" LW=\"2\" LC=\"0\" BC=\"0\" BS=\"0\">" + c + "</Obj>"}, // no FM
        {WBGT_RECT, "<Obj ID=\"1\" Type=\"5\" LS=\"0\" LW=\"2\" LC=\"0\" BC=\"0\" BS=\"0\" FM=\"0\">"
                    "<Pt Id=\"1\" X=\"0\" Y=\"0\"/></Obj>"},                                   // one corner
        {WBGT_TEXT, "<Obj ID=\"1\" Type=\"8\" TC=\"0\">" + c + "</Obj>"},                      // no Text
        {WBGT_TEXT, "<Obj ID=\"1\" Type=\"8\" TC=\"0\"><Text><b/></Text>" + c + "</Obj>"},     // not a text node
        {WBGT_TEXT, "<Obj ID=\"1\" Type=\"8\" TC=\"0\"><Text>x</Text></Obj>"},                 // no corners
        {WBGT_PICTURE, "<Obj ID=\"1\" Type=\"10\">" + c + "</Obj>"},                           // no Stream
        {WBGT_PICTURE, "<Obj ID=\"1\" Type=\"10\"><Stream Guid=\"\" Name=\"a\" Pos=\"0\"/>" + c + "</Obj>"},
        {WBGT_HAND, "<Obj ID=\"1\" Type=\"9\" X=\"1\"/>"},                                     // no Y, no LW
        {WBGT_POINT, "<Obj ID=\"1\" Type=\"11\" LW=\"2\" LC=\"0\"/>"},                         // no point
    };
    for (const auto& [type, xml] : cases)
    {
        auto obj = MakeKind(type);
        EXPECT_FALSE(ReadObjText(xml, obj.get())) << xml;
    }
    // Objects the reader cannot serve.
    tinyxml2::XMLDocument doc;
    // Element and object both say type 0, so the refusal comes from the kind itself and not from a
    // mismatch between them.
    doc.Parse("<Obj ID=\"1\" Type=\"0\"/>");
    WBGraphicsObj bare;
    EXPECT_FALSE(ReadWBGraphicsObj(doc.RootElement(), &bare));
    EXPECT_FALSE(ReadWBGraphicsObj(doc.RootElement(), nullptr));
    EXPECT_FALSE(ReadWBGraphicsObj(nullptr, MakeKind(WBGT_PENCIL).get()));
}

TEST(GraphicsXmlRead, HandAcceptsBothItsWrittenAndThePointForm)
{
    auto hand = MakeKind(WBGT_HAND);
    // The writer gives a hand X and Y attributes and no children, a form the round trip covers.
    // Here the position comes from a Pt child, and the width and colour come along as attributes.
    ASSERT_TRUE(ReadObjText("<Obj ID=\"5\" Type=\"9\" LW=\"3\" LC=\"255\"><Pt Id=\"1\" X=\"4\" Y=\"6\"/></Obj>",
                            hand.get()));
    const auto* p = static_cast<WBPointGraphics*>(hand.get());
    EXPECT_EQ(p->m_point_width, 3);
    EXPECT_EQ(p->m_point_color, 255u);
    ASSERT_EQ(p->m_point.size(), 1u);
    EXPECT_EQ(p->m_point[0].x, 4);
}

// Names and text stay UTF-8 byte for byte; nothing is converted to a legacy code page.
TEST(GraphicsXmlRead, NonAsciiNamesAndTextComeBackByteForByte)
{
    const std::string faces[] = {"\xE5\xBE\xAE\xE8\xBD\xAF\xE9\x9B\x85\xE9\xBB\x91", // 微软雅黑
                                 "Noto \xF0\x9F\x98\x80 Emoji",                       // emoji
                                 "\xED\x95\x9C\xEA\xB8\x80"};                         // 한글
    for (const std::string& face : faces)
    {
        auto text = MakeSample(WBGT_TEXT);
        auto* t = static_cast<WBTextGraphics*>(text.get());
        // Clearing the whole field first removes the rest of the sample's longer or shorter name
        // and supplies the terminator, since memcpy copies none. The faces here have at most 15
        // bytes and fit.
        std::memset(t->m_text_font.lfFaceName, 0, sizeof(t->m_text_font.lfFaceName));
        std::memcpy(t->m_text_font.lfFaceName, face.data(), face.size());
        // The text mixes three-byte and four-byte characters with the face name, so one comparison
        // covers both the Text element's content and the Font attribute.
        t->m_text = "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x8E\x89 " + face;
        auto copy = MakeKind(WBGT_TEXT);
        ASSERT_TRUE(ReadObjText(WriteObjText(text.get()), copy.get()));
        ExpectSameObject(*text, *copy);
    }
    const std::string names[] = {"\xE4\xBC\x9A\xE8\xAE\xAE\xE8\xAE\xB0\xE5\xBD\x95.png",
                                 "\xF0\x9F\x93\xB7 holiday.jpg"};
    for (const std::string& name : names)
    {
        auto picture = MakeSample(WBGT_PICTURE);
        static_cast<WBPictureGraphics*>(picture.get())->m_file_name = name;
        auto copy = MakeKind(WBGT_PICTURE);
        ASSERT_TRUE(ReadObjText(WriteObjText(picture.get()), copy.get()));
        ExpectSameObject(*picture, *copy);
    }
}

TEST(GraphicsXmlRead, LongFaceNameIsCutAtACharacterBoundary)
{
    std::string name;
    for (int i = 0; i < 11; ++i)
        name += "\xE5\xAE\x8B"; // 33 bytes: the eleventh character does not fit in 31
    auto text = MakeKind(WBGT_TEXT);
    ASSERT_TRUE(ReadObjText("<Obj ID=\"1\" Type=\"8\" TC=\"0\"><Font Name=\"" + name +
                                "\"/><Text>t</Text><Pt Id=\"1\" X=\"0\" Y=\"0\"/><Pt Id=\"2\" X=\"2\" Y=\"2\"/></Obj>",
                            text.get()));
    const WBFont& font = static_cast<WBTextGraphics*>(text.get())->m_text_font;
    // Ten characters of three bytes make 30 bytes. The eleventh would need 33 and the field holds
    // 31 plus the terminator, so it is dropped whole and one byte stays unused.
    EXPECT_EQ(std::string(font.lfFaceName), name.substr(0, 30));
    EXPECT_EQ(font.lfFaceName[31], '\0');
    // Absent font fields keep the object's values; the uncarried ones take the senders' values.
    EXPECT_EQ(font.lfHeight, -24);
    EXPECT_EQ(font.lfPitchAndFamily, 0x30);
}

TEST(GraphicsXmlRead, PictureGuidAndLongName)
{
    auto picture = MakeKind(WBGT_PICTURE);
    auto* p = static_cast<WBPictureGraphics*>(picture.get());
    // A copy taken before any read, because the same picture is used for all the refused ids and
    // must still hold this one after each of them.
    const GUID before = p->m_file_guid;
    const std::string corners = "<Pt Id=\"1\" X=\"0\" Y=\"0\"/><Pt Id=\"2\" X=\"9\" Y=\"9\"/>";
    // A file id that is not the braced form names no file: the picture is refused, as one
    // without a file id is, and its file id stays as it was.
    for (const char* text : {"not a guid", "{01234567-89AB-CDEF-0123-456789ABCDEG}", "{01234567-89ab-cdef-0123-456789abcde}x"})
    {
        EXPECT_FALSE(ReadObjText(std::string("<Obj ID=\"1\" Type=\"10\"><Stream Guid=\"") + text +
                                     "\" Name=\"a.png\" Pos=\"1\" Len=\"2\"/>" + corners + "</Obj>",
                                 picture.get()))
            << text;
        EXPECT_EQ(p->m_file_guid, before) << text;
    }

    // A name of any length reaches the picture-name rule.
    const std::string longName(300, 'n');
    // Upper-case hex digits are accepted here although the writer produces lower case.
    ASSERT_TRUE(ReadObjText("<Obj ID=\"1\" Type=\"10\"><Stream Guid=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" Name=\"" +
                                longName + ".gif\" Pos=\"1\" Len=\"2\"/>" + corners + "</Obj>",
                            picture.get()));
    // The 304-byte name is over the limit and is replaced by file id and extension. The id in it
    // is the one from this element, so the reader must store the Guid before it applies the name
    // rule; otherwise the picture's earlier id would appear.
    EXPECT_EQ(p->m_file_name, "{01234567-89ab-cdef-0123-456789abcdef}.gif");
}

} // namespace
