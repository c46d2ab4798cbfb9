// Board records: defaults, the "Doc" and "Page" form both ways and its edge cases, and item
// path splitting.
#include "WBStandIns.h"
#include "XmlTestUtil.h"

#include "multiwhiteboard/container/WBData.h"
#include "multiwhiteboard/graphics/WBItemPath.h"

#include <gtest/gtest.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

// Keeps the document next to its root, because root points into doc and lives no longer than it.
// The parser copies the text, so a temporary string may be passed. Text that does not parse leaves
// root null, which tests check before use.
struct ParsedElement
{
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = nullptr;
    explicit ParsedElement(const std::string& text)
    {
        if (doc.Parse(text.c_str()) == tinyxml2::XML_SUCCESS)
            root = doc.RootElement();
    }
};

// Gives the document's XML without added line breaks or indentation, so two documents can be
// compared as strings. A failed write yields an empty string, which ParsedElement turns into a
// null root.
std::string DocText(const WBDocData& document)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* element = doc.NewElement("Doc");
    // The document takes over the element, so nothing has to be freed here.
    doc.InsertEndChild(element);
    if (!WriteWBDocData(&document, element))
        return "";
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// Spreads the seed over the first and last fields so that different seeds give different GUIDs.
// Seed 9 gives Data1 0x01020309 and Data4 from 09 to 10 in hex, the GUID written out in the XML of
// the tests below.
GUID SampleGuid(uint8_t seed)
{
    GUID guid{};
    guid.Data1 = 0x01020300u + seed;
    guid.Data2 = 0x0405;
    guid.Data3 = 0x0607;
    for (uint8_t i = 0; i < 8; ++i)
        guid.Data4[i] = static_cast<uint8_t>(seed + i);
    return guid;
}

TEST(WBDataTest, DefaultsMatchTheBoardOfAFreshDocument)
{
    WBData data;
    EXPECT_EQ(data.m_status.m_page, 1);
    EXPECT_EQ(data.m_status.m_zoom, -1);
    EXPECT_EQ(data.m_status.m_rotationangle, 0);
    EXPECT_EQ(data.m_status.m_bkcolor, 0u);
    EXPECT_EQ(data.m_document.m_page_count, 1);
    EXPECT_EQ(data.m_document.m_page_size, (WBSize{800, 1024}));
    EXPECT_EQ(data.m_document.m_doc_type, 1);
    EXPECT_FALSE(data.m_document.m_is_save_stream_in_page);
    EXPECT_TRUE(data.m_document.m_page_vector.empty());

    // The records are moved away from their defaults first, so that the Init functions have
    // something to reset.
    data.m_status.m_zoom = 5;
    data.m_status.m_name = "x";
    InitWBStatusData(&data.m_status);
    EXPECT_EQ(data.m_status.m_zoom, -1);
    EXPECT_TRUE(data.m_status.m_name.empty());
    data.m_document.m_doc_type = 2;
    data.m_document.m_file_name = "a";
    InitWBDocData(&data.m_document);
    EXPECT_EQ(data.m_document.m_doc_type, 1);
    EXPECT_TRUE(data.m_document.m_file_name.empty());
}

TEST(WBDataTest, SetPageBackgroundMakesTheOutlineOfThePage)
{
    // Made with new because FreeWBPageData takes the page back at the end.
    WBPageData* page = new WBPageData;
    const std::string longName(300, 'n'); // kept whole: no picture-name rule here
    SetPageBackground(page, SampleGuid(1), longName, 7, 99, true, 640, 480);
    ASSERT_NE(page->m_bg, nullptr);
    EXPECT_EQ(page->m_bg->m_file_name, longName);
    EXPECT_EQ(page->m_bg->m_file_stream_pos, 7u);
    EXPECT_EQ(page->m_bg->m_file_stream_length, 99u);
    EXPECT_TRUE(page->m_is_save_bgstream);
    // The outline has eight points. It starts at the origin, and point 4 is the opposite corner,
    // so it holds the full width and height.
    ASSERT_EQ(page->m_bg->m_point.size(), 8u);
    EXPECT_EQ(page->m_bg->m_point[0].x, 0);
    EXPECT_EQ(page->m_bg->m_point[4].x, 640);
    EXPECT_EQ(page->m_bg->m_point[4].y, 480);
    WBPictureGraphics* same = page->m_bg;
    // Every argument differs from the first call, so the unchanged pointer shows that the picture
    // was updated in place and not made anew.
    SetPageBackground(page, SampleGuid(2), "b.png", 0, 0, false, 10, 10);
    EXPECT_EQ(page->m_bg, same) << "an existing background is reused";
    EXPECT_FALSE(page->m_is_save_bgstream);
    FreeWBPageData(page);
}

TEST(WBDataTest, DocumentRoundTripsWithPagesBackgroundsAndObjectsOfEveryKind)
{
    WBData source;
    WBDocData& doc = source.m_document;
    doc.m_page_count = 3;
    doc.m_page_size = {1280, 720};
    doc.m_doc_type = 2;
    doc.m_file_guid = SampleGuid(9);
    doc.m_file_name = "Präsentation.pdf";
    doc.m_filext_name = "pdf";
    // Pages count from 1 but the vector from 0, so page 2, the one with a background, is at index
    // 1.
    AppendWBPages(&doc, 3);
    SetPageBackground(doc.m_page_vector[1], SampleGuid(9), "page2.png", 10, 20, true, 1280, 720);
    // Codes 11 to 13 name base classes that the factory never makes: a reader drops them.
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PICTURE; ++type)
        doc.m_page_vector[2]->m_graphicsobj_list.push_back(MakeSample(type).release());

    // The objects were released into the page's list, so the pages own them from here on.
    const std::string text = DocText(doc);
    ParsedElement parsed(text);
    ASSERT_NE(parsed.root, nullptr) << text;
    WBData copy;
    ASSERT_TRUE(ReadWBDocData(&copy.m_document, parsed.root));
    // Reading never sets where a page's picture is kept, so the copy writes page 2 bare.
    copy.m_document.m_page_vector[1]->m_is_save_bgstream = true;
    // Equal text covers each attribute the writer puts out, on every page and object. The checks
    // after it look at fields in the copy itself, which would catch an attribute that is missing
    // from both texts.
    EXPECT_EQ(DocText(copy.m_document), text);
    EXPECT_EQ(copy.m_document.m_page_count, 3);
    EXPECT_EQ(copy.m_document.m_file_name, "Präsentation.pdf");
    EXPECT_EQ(copy.m_document.m_file_guid, SampleGuid(9));
    ASSERT_EQ(copy.m_document.m_page_vector.size(), 3u);
    // One object for each code from WBGT_BEELINE to WBGT_PICTURE.
    EXPECT_EQ(copy.m_document.m_page_vector[2]->m_graphicsobj_list.size(), 10u);
    ASSERT_NE(copy.m_document.m_page_vector[1]->m_bg, nullptr);
    EXPECT_EQ(copy.m_document.m_page_vector[1]->m_bg->m_file_stream_length, 20u);
}

TEST(WBDataTest, WritingACountOfZeroOrLessWritesOne)
{
    for (int32_t count : {0, -4})
    {
        WBDocData doc;
        doc.m_page_count = count;
        ParsedElement parsed(DocText(doc));
        ASSERT_NE(parsed.root, nullptr);
        // The lower bound is applied to the written attribute, so a document with a broken count
        // still has a form that can be read back.
        EXPECT_EQ(parsed.root->IntAttribute("Count"), 1);
    }
}

// One document and what reading it must give. For a failing read the last two fields are not
// looked at.
struct DocCase
{
    const char* name;
    const char* xml;
    bool ok;
    std::vector<int32_t> pagesWithObjects; // pages (from 1) that must hold one object
    // Expected length of the page vector, which follows Count and not the number of Page elements.
    int32_t pages;
};

// A complete line object with both of its points, so a page that reads it holds exactly one object
// more.
constexpr const char* kLine = "<Obj ID=\"5\" Type=\"1\" LS=\"0\" LW=\"1\" LC=\"0\"><Pt Id=\"0\" X=\"1\" Y=\"1\"/>"
                              "<Pt Id=\"1\" X=\"2\" Y=\"2\"/></Obj>";

// Puts the sample line between an opening and a closing piece of XML.
std::string WithObj(const char* head, const char* tail)
{
    return std::string(head) + kLine + tail;
}

TEST(WBDataTest, ReadingDocumentsFollowsTheCountAndStopsAtTheFirstBadPage)
{
    // Count is 3, so Id 4 is out of range and ends the reading. Page 2 comes after it and stays
    // empty, although its own element is valid.
    const std::string gaps = "<Doc Count=\"3\" Width=\"10\" Height=\"10\">" + WithObj("<Page Id=\"1\">", "</Page>") +
                             WithObj("<Page Id=\"3\">", "</Page>") + WithObj("<Page Id=\"4\">", "</Page>") +
                             WithObj("<Page Id=\"2\">", "</Page>") + "</Doc>";
    // The element without an Id stands between two good pages, so page 1 gets its object and page
    // 2 does not.
    const std::string idless = "<Doc Count=\"2\" Width=\"1\" Height=\"1\">" + WithObj("<Page Id=\"1\">", "</Page>") +
                               "<Page/>" + WithObj("<Page Id=\"2\">", "</Page>") + "</Doc>";
    const std::string below = "<Doc Count=\"2\" Width=\"1\" Height=\"1\"><Page Id=\"0\"/>" +
                              WithObj("<Page Id=\"2\">", "</Page>") + "</Doc>";
    // The first three rows point into the strings above, which therefore have to outlive the
    // table.
    const DocCase cases[] = {
        {"gaps: 1 and 3 read, 4 ends the list", gaps.c_str(), true, {1, 3}, 3},
        {"a page without Id ends the list", idless.c_str(), true, {1}, 2},
        {"an Id below 1 ends the list", below.c_str(), true, {}, 2},
        {"Count 0 fails", "<Doc Count=\"0\" Width=\"1\" Height=\"1\"/>", false, {}, 0},
        {"no Count fails", "<Doc Width=\"1\" Height=\"1\"/>", false, {}, 0},
        {"no Height fails", "<Doc Count=\"1\" Width=\"1\"/>", false, {}, 0},
        {"a Count above 65535 fails", "<Doc Count=\"65536\" Width=\"1\" Height=\"1\"/>", false, {}, 0},
        {"a huge Count fails", "<Doc Count=\"2147483647\" Width=\"1\" Height=\"1\"/>", false, {}, 0},
        {"the largest Count reads", "<Doc Count=\"65535\" Width=\"1\" Height=\"1\"/>", true, {}, 65535},
    };
    for (const DocCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ParsedElement parsed(c.xml);
        ASSERT_NE(parsed.root, nullptr);
        WBData data;
        EXPECT_EQ(ReadWBDocData(&data.m_document, parsed.root), c.ok);
        if (!c.ok)
        {
            // The pages must not be made before the attributes have been checked, or a refused
            // document would leave some behind.
            EXPECT_TRUE(data.m_document.m_page_vector.empty()) << "a failed read appends nothing";
            continue;
        }
        ASSERT_EQ(data.m_document.m_page_vector.size(), static_cast<size_t>(c.pages));
        // Looks at four pages at most, which covers every page with an expected object and keeps
        // the row with 65535 pages short.
        for (int32_t p = 1; p <= c.pages && p <= 4; ++p)
        {
            // The list counts pages from 1, while the vector below is indexed by p - 1.
            const bool expected = std::find(c.pagesWithObjects.begin(), c.pagesWithObjects.end(), p) !=
                                  c.pagesWithObjects.end();
            EXPECT_EQ(data.m_document.m_page_vector[p - 1]->m_graphicsobj_list.size(), expected ? 1u : 0u)
                << "page " << p;
        }
    }
}

TEST(WBDataTest, ReadingADocumentAgainReplacesItsPages)
{
    WBData data;
    // Both documents are read into the same record. If pages were added to the old ones, the
    // second read would leave six and not two.
    for (const char* xml : {"<Doc Count=\"4\" Width=\"1\" Height=\"1\"/>", "<Doc Count=\"2\" Width=\"3\" Height=\"4\"/>"})
    {
        ParsedElement parsed(xml);
        ASSERT_TRUE(ReadWBDocData(&data.m_document, parsed.root));
    }
    ASSERT_EQ(data.m_document.m_page_vector.size(), 2u);
    EXPECT_EQ(data.m_document.m_page_vector[1]->m_page_index, 2);
    // The new pages take the Width and Height of the document that was read last.
    EXPECT_EQ(data.m_document.m_page_vector[1]->m_page_size, (WBSize{3, 4}));
}

TEST(WBDataTest, DocumentBackgroundNeedsAllThreeAttributesAndTypeDefaultsToOne)
{
    ParsedElement whole("<Doc Count=\"1\" Width=\"1\" Height=\"1\"><BG Guid=\"{01020309-0405-0607-090a-0b0c0d0e0f10}\" "
                        "Name=\"a.doc\" ExName=\"doc\"/></Doc>");
    WBData data;
    // Set against the expected result, so the false checked below must come from the read.
    data.m_document.m_is_save_stream_in_page = true;
    ASSERT_TRUE(ReadWBDocData(&data.m_document, whole.root));
    // The document names no Type, so this 1 is the default.
    EXPECT_EQ(data.m_document.m_doc_type, 1);
    EXPECT_EQ(data.m_document.m_file_name, "a.doc");
    EXPECT_EQ(data.m_document.m_file_guid, SampleGuid(9));
    EXPECT_FALSE(data.m_document.m_is_save_stream_in_page);

    // ExName is missing, so the background is left out as a whole and even the given name is not
    // stored. The document still reads, and its Type is kept.
    ParsedElement partial("<Doc Count=\"1\" Width=\"1\" Height=\"1\" Type=\"2\"><BG Guid=\"{01020309-0405-0607-090a-"
                          "0b0c0d0e0f10}\" Name=\"a.doc\"/></Doc>");
    WBData other;
    ASSERT_TRUE(ReadWBDocData(&other.m_document, partial.root));
    EXPECT_EQ(other.m_document.m_doc_type, 2);
    EXPECT_TRUE(other.m_document.m_file_name.empty());
}

TEST(WBDataTest, PagesKeepWhatWasReadBeforeABadObjectAndDropObjectsThatDoNotRead)
{
    // In order: a good line, an unknown type, a line without points, a good line, an object
    // without Type, a good line. The second and third are dropped and reading goes on; the fifth
    // stops it, so the last line is not reached and two objects remain.
    const std::string xml = WithObj("<Page Id=\"2\">", "") + "<Obj ID=\"1\" Type=\"99\"/>" +
                            "<Obj ID=\"1\" Type=\"1\"/>" + kLine + "<Obj ID=\"2\"/>" + kLine + "</Page>";
    ParsedElement parsed(xml);
    ASSERT_NE(parsed.root, nullptr);
    WBPageData* page = new WBPageData;
    // The result is false, but what was read before the stop stays in the page.
    EXPECT_FALSE(ReadWBPageData(page, parsed.root));
    EXPECT_EQ(page->m_page_index, 2);
    EXPECT_EQ(page->m_graphicsobj_list.size(), 2u) << "unknown type and unreadable line dropped, stop at no Type";
    FreeWBPageData(page);

    // The first three rows lack Guid, Name and Pos in turn, and the last has a Guid that cannot be
    // parsed. Any one of these fails the page, whereas an incomplete document background is merely
    // skipped.
    const char* backgrounds[] = {
        "<Page Id=\"1\"><BG Name=\"a\" Pos=\"0\" Len=\"0\"/></Page>",
        "<Page Id=\"1\"><BG Guid=\"{01020309-0405-0607-090a-0b0c0d0e0f10}\" Pos=\"0\" Len=\"0\"/></Page>",
        "<Page Id=\"1\"><BG Guid=\"{01020309-0405-0607-090a-0b0c0d0e0f10}\" Name=\"a\" Len=\"0\"/></Page>",
        "<Page Id=\"1\"><BG Guid=\"nonsense\" Name=\"a\" Pos=\"0\" Len=\"0\"/></Page>",
    };
    for (const char* text : backgrounds)
    {
        ParsedElement bad(text);
        // A fresh page for each text, so nothing from an earlier read can hide a failure.
        WBPageData* target = new WBPageData;
        EXPECT_FALSE(ReadWBPageData(target, bad.root)) << text;
        FreeWBPageData(target);
    }
}

TEST(WBDataTest, ReceivedBackgroundNamesStayUtf8)
{
    ParsedElement parsed("<Page Id=\"1\"><BG Guid=\"{01020309-0405-0607-090a-0b0c0d0e0f10}\" "
                         "Name=\"頁面 ünïcödé.png\" Pos=\"1\" Len=\"2\"/></Page>");
    WBPageData* page = new WBPageData;
    ASSERT_TRUE(ReadWBPageData(page, parsed.root));
    ASSERT_NE(page->m_bg, nullptr);
    // Compared as bytes, so a conversion to another encoding on the way in would fail here.
    EXPECT_EQ(page->m_bg->m_file_name, "頁面 ünïcödé.png");
    EXPECT_FALSE(page->m_is_save_bgstream) << "reading never changes where the picture is kept";
    FreeWBPageData(page);
}

// A path and the components expected from it in order. Empty attr and value mean that the
// component has no usable test.
struct PathCase
{
    const char* path;
    std::vector<WBPathComponent> components;
};

TEST(WBItemPathTest, ComponentsSplitAtSlashesAndTestsSkipBlanks)
{
    // Blanks after the name and after the equals sign are skipped, a word without an equals sign
    // is no test, and two slashes in a row give a component with an empty name.
    const PathCase cases[] = {
        {"WBSel", {{"WBSel", "", ""}}},
        {"WBItem ID=5", {{"WBItem", "ID", "5"}}},
        {"WBItem   ID=  -7/Doc/Page Id=2/Obj ID=9",
         {{"WBItem", "ID", "-7"}, {"Doc", "", ""}, {"Page", "Id", "2"}, {"Obj", "ID", "9"}}},
        {"WBItem ID=1/FileList/File Guid={a-b}", {{"WBItem", "ID", "1"}, {"FileList", "", ""}, {"File", "Guid", "{a-b}"}}},
        {"WBItem nothing", {{"WBItem", "", ""}}},
        {"a//b", {{"a", "", ""}, {"", "", ""}, {"b", "", ""}}},
    };
    for (const PathCase& c : cases)
    {
        SCOPED_TRACE(c.path);
        std::string_view rest(c.path);
        std::vector<WBPathComponent> got;
        // Reused for every component, so each call has to clear what the last one left. Without
        // that, Doc in the third path would still carry ID and -7.
        WBPathComponent component;
        // Each call removes one component from the front of rest and returns false once the path
        // is used up, which ends the loop.
        while (TakePathComponent(&rest, &component))
            got.push_back(component);
        // Must hold before the loop below indexes both vectors by the same number.
        ASSERT_EQ(got.size(), c.components.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_EQ(got[i].name, c.components[i].name);
            EXPECT_EQ(got[i].attr, c.components[i].attr);
            EXPECT_EQ(got[i].value, c.components[i].value);
        }
    }
}

TEST(WBItemPathTest, BoardComponentKeepsThirtyTwoBitsOfNegativeIds)
{
    // -294967296 plus 4294967296 is 4000000000, so the negative text and the unsigned id share the
    // same 32 bits. Attribute names are compared with case, which is why Id is refused where ID is
    // taken.
    for (const auto& [path, ok, id] : std::vector<std::tuple<const char*, bool, uint32_t>>{
             {"WBItem ID=-294967296", true, 4000000000u},
             {"WBItem ID=12/Doc", true, 12u},
             {"WBItem Id=12", false, 0u},
             {"WBSel", false, 0u},
             {"", false, 0u},
         })
    {
        std::string_view rest(path);
        uint32_t got = 0;
        EXPECT_EQ(TakeBoardComponent(&rest, &got), ok) << path;
        // The id is compared only after a success; a refused path makes no promise about it here.
        if (ok)
        {
            EXPECT_EQ(got, id) << path;
        }
    }
}

} // namespace
