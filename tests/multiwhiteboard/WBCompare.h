// Comparing two boards' records field by field, pages and objects through their XML form.
#pragma once

#include "multiwhiteboard/container/WBData.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>

namespace wbtest {

inline std::string DocumentText(const multiwhiteboard::WBDocData& document)
{
    tinyxml2::XMLDocument doc;
    tinyxml2::XMLElement* element = doc.NewElement("Doc");
    doc.InsertEndChild(element);
    multiwhiteboard::WriteWBDocData(&document, element);
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    return printer.CStr();
}

// The background index and the pointer position are the room's to set: a board's own changes
// announce them without storing them, so they are not compared.
inline void ExpectSameBoard(const multiwhiteboard::WBData& a, const multiwhiteboard::WBData& b)
{
    EXPECT_EQ(a.m_status.m_page, b.m_status.m_page);
    EXPECT_EQ(a.m_status.m_zoom, b.m_status.m_zoom);
    EXPECT_EQ(a.m_status.m_rotationangle, b.m_status.m_rotationangle);
    EXPECT_EQ(a.m_status.m_bkcolor, b.m_status.m_bkcolor);
    EXPECT_EQ(a.m_status.m_lefttop_position.x, b.m_status.m_lefttop_position.x);
    EXPECT_EQ(a.m_status.m_lefttop_position.y, b.m_status.m_lefttop_position.y);
    EXPECT_EQ(a.m_status.m_name, b.m_status.m_name);
    EXPECT_EQ(a.m_document.m_page_count, b.m_document.m_page_count);
    EXPECT_EQ(a.m_document.m_file_guid, b.m_document.m_file_guid);
    EXPECT_EQ(DocumentText(a.m_document), DocumentText(b.m_document));
}

} // namespace wbtest
