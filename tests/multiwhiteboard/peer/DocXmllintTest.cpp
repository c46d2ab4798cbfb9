// Every element text the document processor sends is checked by xmllint: well-formed, and the
// board name, file link and document names read back byte for byte.
#include "WBStandIns.h"
#include "XmlTestUtil.h"
#include "XmllintFixture.h"

#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

TEST_F(Xmllint, EveryDocumentMessageIsWellFormed)
{
    // Declared before the processor, whose writer records through this pointer, so the vector
    // outlives both.
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
    // Three-byte and four-byte UTF-8 sequences stand beside <, >, & and quotes, so one string
    // tests both the encoding and the attribute escaping.
    const std::string name = "\xE7\x99\xBD\xE6\x9D\xBF <1> & \"2\" \xF0\x9F\x98\x80";
    const std::string link = "tcp:h\xC3\xB6st:1&2";

    WBData data;
    data.m_status.m_name = name;
    data.m_document.m_file_name = "Pr\xC3\xA4sentation \"1\".pdf";
    data.m_document.m_filext_name = "pdf";
    AppendWBPages(&data.m_document, 2);
    GUID guid{};
    guid.Data1 = 0xDEADBEEF;
    SetPageBackground(data.m_document.m_page_vector[0], guid, "s\xC3\xA9ite <1>.png", 0, 10, true, 800, 1024);
    // release() gives up the unique_ptr's ownership, because the page's list holds plain pointers
    // that must outlive this statement.
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PICTURE; ++type)
        data.m_document.m_page_vector[1]->m_graphicsobj_list.push_back(MakeSample(type).release());

    ASSERT_TRUE(processor.OnDocOpened(5, 1, &data));
    // Copied at once: each later message is appended to sent, so back() would soon name another
    // one.
    const std::string board = sent.back().xml;
    processor.InitSel(3);
    const uint32_t ids[] = {5};
    processor.OnCloseAll(ids, 1);
    processor.OnActive(5);
    processor.OnFileAdded(5, guid, 1, 2, link.c_str());
    const std::string file = sent.back().xml;
    for (int32_t type = WBGT_BEELINE; type <= WBGT_PICTURE; ++type)
    {
        auto obj = MakeSample(type);
        processor.OnObjectAdded(5, 1, obj.get());
        processor.OnObjectModified(5, 1, obj.get());
    }
    processor.OnToolChanged(5, 1, 2);
    processor.OnIndicatorChanged(5, 1, 2);
    processor.OnScrollChanged(5, 0, {1, 2});
    processor.OnAction(5, "<&>");
    processor.OnRotateChanged(5, 90);
    processor.OnBkColorChanged(5, 1);

    size_t checked = 0;
    for (const WrittenMsg& m : sent)
    {
        // An empty text is no XML document and xmllint would reject it, so it is passed over here
        // and left out of the count.
        if (m.xml.empty())
            continue;
        auto [status, output] = Run(m.xml, "--noout");
        EXPECT_EQ(status, 0) << output << "\n" << m.xml;
        ++checked;
    }
    // Guards against a loop that passes because texts were missing or empty. The object loop above
    // makes 20 calls, ten kinds each added and modified, and the 11 calls outside it bring the
    // total to 31.
    EXPECT_EQ(checked, 31u);
    EXPECT_EQ(XPath(board, "string(/WBItem/@Name)"), name);
    EXPECT_EQ(XPath(board, "string(/WBItem/Doc/BG/@Name)"), data.m_document.m_file_name);
    EXPECT_EQ(XPath(board, "string(/WBItem/Doc/Page[1]/BG/@Name)"), "s\xC3\xA9ite <1>.png");
    // XPath counts from 1, so Page[2] is m_page_vector[1], the page that was given one object of
    // each kind.
    EXPECT_EQ(XPath(board, "count(/WBItem/Doc/Page[2]/Obj)"), "10");
    // Checks the order of the children too: five other elements come before Doc.
    EXPECT_EQ(XPath(board, "name(/WBItem/*[6])"), "Doc");
    EXPECT_EQ(XPath(file, "string(/File/@Link)"), link);
}

} // namespace
