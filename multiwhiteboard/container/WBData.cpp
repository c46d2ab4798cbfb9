/*
 * Keeps the page records of a board's document and turns them into XML and back. The document owns
 * its pages through raw pointers, and each page owns its drawn objects and its background picture.
 * Writing nests objects in pages and pages in the document. Reading checks the document's count
 * and size, builds that many blank pages and then fills them by Id, so a page absent from the XML
 * still exists, empty.
 */
#include "multiwhiteboard/container/WBData.h"

#include "multiwhiteboard/graphics/WBGraphicsXml.h"
#include "multiwhiteboard/graphics/WBXmlValue.h"

namespace multiwhiteboard {

using tinyxml2::XMLElement;

WBData::~WBData()
{
    FreeWBDocPages(&m_document);
    m_document.m_page_vector.clear();
}

void InitWBStatusData(WBStatusData* status)
{
    *status = WBStatusData{};
}

void InitWBDocData(WBDocData* document)
{
    // Sets the count only: m_page_vector is not touched, so page 1 exists only once AppendWBPages
    // has run.
    document->m_page_count = 1;
    document->m_page_size = {800, 1024};
    document->m_doc_type = 1;
    document->m_is_save_stream_in_page = false;
    document->m_file_guid = GUID{};
    document->m_file_path.clear();
    document->m_file_name.clear();
    document->m_filext_name.clear();
}

void FreeWBPageData(WBPageData* page)
{
    if (!page)
        return;
    for (WBGraphicsObj* obj : page->m_graphicsobj_list)
        DestroyWBGraphicsObj(obj);
    page->m_graphicsobj_list.clear();
    DestroyWBGraphicsObj(page->m_bg);
    delete page;
}

// Leaves the freed pointers in the vector, so the caller must clear it before anything looks up a
// page again.
void FreeWBDocPages(WBDocData* document)
{
    for (WBPageData* page : document->m_page_vector)
        FreeWBPageData(page);
}

WBPageData* GetWBPage(WBDocData* document, int32_t page)
{
    // Page numbers start at 1: with three pages, 1 to 3 map to indexes 0 to 2, and 4 gives null.
    // The lower bound matters for 0, which would pass the size test and then index before the
    // start.
    if (page < 1 || static_cast<size_t>(page) > document->m_page_vector.size())
        return nullptr;
    return document->m_page_vector[static_cast<size_t>(page) - 1];
}

void AppendWBPages(WBDocData* document, int32_t count)
{
    // Numbering goes on from the pages already there: with two pages, a count of 3 adds pages 3, 4
    // and 5. New pages copy the document's size as it is now, so set that first; m_page_count is
    // left to the caller.
    const auto first = static_cast<int32_t>(document->m_page_vector.size());
    for (int32_t i = 1; i <= count; ++i)
    {
        auto* page = new WBPageData;
        page->m_page_index = first + i;
        page->m_page_size = document->m_page_size;
        document->m_page_vector.push_back(page);
    }
}

void SetPageBackground(WBPageData* page, const GUID& guid, const std::string& name, uint32_t pos,
                       uint32_t length, bool keepInXml, int32_t width, int32_t height)
{
    if (!page)
        return;
    if (!page->m_bg)
        page->m_bg = new WBPictureGraphics;
    page->m_bg->m_file_guid = guid;
    page->m_bg->m_file_name = name;
    page->m_bg->m_file_stream_pos = pos;
    page->m_bg->m_file_stream_length = length;
    // Decides whether WriteWBPageData puts this background into the page's XML.
    page->m_is_save_bgstream = keepInXml;
    SetRectPoints(page->m_bg, {0, 0, width, height});
}

bool WriteWBPageData(const WBPageData* page, XMLElement* element)
{
    if (!page || !element)
        return false;
    WriteNumber(element, "Id", page->m_page_index);
    if (page->m_is_save_bgstream && page->m_bg)
    {
        std::string guid;
        // Unlike an unwritable object, a background without a GUID text fails the whole page, and
        // WriteWBDocData then drops its element.
        if (!FileGuidText(page->m_bg->m_file_guid, &guid))
            return false;
        XMLElement* bg = element->InsertNewChildElement("BG");
        bg->SetAttribute("Guid", guid.c_str());
        bg->SetAttribute("Name", page->m_bg->m_file_name.c_str());
        WriteNumber(bg, "Pos", page->m_bg->m_file_stream_pos);
        WriteNumber(bg, "Len", page->m_bg->m_file_stream_length);
    }
    for (const WBGraphicsObj* obj : page->m_graphicsobj_list)
    {
        XMLElement* child = element->InsertNewChildElement("Obj");
        // An object that cannot be written is left out, not the whole page.
        if (!WriteWBGraphicsObj(obj, child))
            element->DeleteChild(child);
    }
    return true;
}

bool WriteWBDocData(const WBDocData* document, XMLElement* element)
{
    if (!document || !element)
        return false;
    // A count below 1 goes out as 1, because ReadWBDocData rejects anything smaller.
    WriteNumber(element, "Count", document->m_page_count > 0 ? document->m_page_count : 1);
    WriteNumber(element, "Width", document->m_page_size.cx);
    WriteNumber(element, "Height", document->m_page_size.cy);
    WriteNumber(element, "Type", document->m_doc_type);
    // One document-level background names the file here, unless the pages carry their own. On
    // failure the element is already partly filled, so the caller should not use it.
    if (!document->m_is_save_stream_in_page)
    {
        std::string guid;
        if (!FileGuidText(document->m_file_guid, &guid))
            return false;
        XMLElement* bg = element->InsertNewChildElement("BG");
        bg->SetAttribute("Guid", guid.c_str());
        bg->SetAttribute("Name", document->m_file_name.c_str());
        bg->SetAttribute("ExName", document->m_filext_name.c_str());
    }
    for (const WBPageData* page : document->m_page_vector)
    {
        if (!page)
            continue;
        XMLElement* child = element->InsertNewChildElement("Page");
        if (!WriteWBPageData(page, child))
            element->DeleteChild(child);
    }
    return true;
}

namespace {

bool ReadPageBackground(WBPageData* page, const XMLElement* bg)
{
    std::string name;
    uint32_t pos = 0;
    uint32_t length = 0;
    GUID guid{};
    // Everything is read into locals first, so an incomplete element leaves the page's present
    // background unchanged.
    if (!ParseGuidText(bg->Attribute("Guid"), &guid) || !ReadText(bg, "Name", &name) ||
        !ReadU32(bg, "Pos", &pos) || !ReadU32(bg, "Len", &length))
        return false;
    if (!page->m_bg)
        page->m_bg = new WBPictureGraphics;
    page->m_bg->m_file_guid = guid;
    // The name stays UTF-8, as every text of this vocabulary.
    SetPictureFileName(name, page->m_bg);
    page->m_bg->m_file_stream_pos = pos;
    page->m_bg->m_file_stream_length = length;
    return true;
}

} // namespace

bool ReadWBPageData(WBPageData* page, const XMLElement* element)
{
    if (!page || !element || !ReadI32(element, "Id", &page->m_page_index))
        return false;
    if (const XMLElement* bg = element->FirstChildElement("BG"))
    {
        if (!ReadPageBackground(page, bg))
            return false;
    }
    // An object that cannot be created or read is skipped, but an element without a Type ends the
    // read with false; objects stored before it stay on the page.
    for (const XMLElement* child = element->FirstChildElement("Obj"); child; child = child->NextSiblingElement())
    {
        int32_t type = 0;
        if (!ReadI32(child, "Type", &type))
            return false;
        WBGraphicsObj* obj = CreateWBGraphicsObj(type);
        if (obj && ReadWBGraphicsObj(child, obj))
            page->m_graphicsobj_list.push_back(obj);
        else
            DestroyWBGraphicsObj(obj);
    }
    return true;
}

bool ReadWBDocData(WBDocData* document, const XMLElement* element)
{
    int32_t count = 0;
    WBSize size{};
    // These checks come before any page is freed, so a rejected element leaves the document as it
    // was. The upper limit also bounds how many pages AppendWBPages allocates.
    if (!document || !element || !ReadI32(element, "Count", &count) || count < 1 ||
        count > kMaxDocPageCount || !ReadI32(element, "Width", &size.cx) || !ReadI32(element, "Height", &size.cy))
        return false;
    int32_t type = 1;
    ReadI32(element, "Type", &type);

    // A document read again (a "Doc" inserted into an open board) replaces the pages rather
    // than piling new ones behind the old, which would leave page n pointing at stale content.
    FreeWBDocPages(document);
    document->m_page_vector.clear();
    document->m_page_count = count;
    document->m_page_size = size;
    document->m_doc_type = type;
    AppendWBPages(document, count);

    for (const XMLElement* child = element->FirstChildElement("Page"); child; child = child->NextSiblingElement())
    {
        int32_t id = 0;
        // An Id that is missing or outside 1 to count ends the loop, not the read: pages filled so
        // far stay and the result is still true.
        if (!ReadI32(child, "Id", &id) || id < 1 || id > count)
            break;
        WBPageData* page = document->m_page_vector[static_cast<size_t>(id) - 1];
        ReadWBPageData(page, child);
        // The last page read that has a background gives the document its GUID, until a complete
        // document-level background below replaces it.
        if (page->m_bg)
            document->m_file_guid = page->m_bg->m_file_guid;
    }
    if (const XMLElement* bg = element->FirstChildElement("BG"))
    {
        GUID guid{};
        std::string name;
        std::string ext;
        if (ParseGuidText(bg->Attribute("Guid"), &guid) && ReadText(bg, "Name", &name) && ReadText(bg, "ExName", &ext))
        {
            document->m_file_guid = guid;
            document->m_file_name = name;
            document->m_filext_name = ext;
            document->m_is_save_stream_in_page = false;
        }
    }
    return true;
}

} // namespace multiwhiteboard
