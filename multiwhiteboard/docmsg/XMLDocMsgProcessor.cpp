/*
 * Builds the outgoing message for a local change of a board: the item path of the node and, except
 * for deletes, the node itself as a one-element XML text, both handed to m_writer. OnDocOpened
 * inserts the board's tree and the later calls address nodes inside it, so a board has to be
 * opened before its parts are changed. The bool results tell whether a message could be built;
 * what the writer answers is not passed on. The session calls reach the same writer through a
 * second, typed pointer.
 */
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include "multiwhiteboard/graphics/WBGraphicsXml.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/graphics/WBXmlValue.h"

#include <tinyxml2.h>

#include <string>

namespace multiwhiteboard {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

constexpr uint8_t kInsertOperation = 2;

// One element in a document of its own; printed compact, as the room's other texts are.
class ElementText
{
public:
    explicit ElementText(const char* name) : m_element(m_doc.NewElement(name)) { m_doc.InsertEndChild(m_element); }

    XMLElement* Element() { return m_element; }

    std::string Text()
    {
        tinyxml2::XMLPrinter printer(nullptr, true);
        m_doc.Print(&printer);
        // CStr points into the printer, so the return copies the text into a string before the
        // printer goes.
        return printer.CStr();
    }

private:
    // Must stay declared before m_element: members are built in this order, and the constructor
    // makes the element from the document, which also owns it.
    XMLDocument m_doc;
    XMLElement* m_element;
};

std::string SelText(uint32_t selected)
{
    ElementText sel("WBSel");
    WriteNumber(sel.Element(), "Sel", selected);
    return sel.Text();
}

} // namespace

std::string BoardPath(uint32_t id)
{
    // The id is printed signed: 5 gives "WBItem ID=5", 4294967295 gives "WBItem ID=-1".
    return "WBItem ID=" + std::to_string(static_cast<int32_t>(id));
}

std::string PagePath(uint32_t id, int32_t page)
{
    return BoardPath(id) + "/Doc/Page Id=" + std::to_string(page);
}

std::string ObjectPath(uint32_t id, int32_t page, uint32_t objId)
{
    // Board 5, page 2 and object 7 give "WBItem ID=5/Doc/Page Id=2/Obj ID=7"; the page's key is
    // spelled Id, the others ID.
    return PagePath(id, page) + "/Obj ID=" + std::to_string(static_cast<int32_t>(objId));
}

std::string FilePath(uint32_t id, const std::string& guidText)
{
    // guidText must be the text FileGuidText gives, the same that OnFileAdded writes as the Guid
    // attribute, or the path names no node.
    return BoardPath(id) + "/FileList/File Guid=" + guidText;
}

XMLDocMsgProcessor::XMLDocMsgProcessor()
{
    auto writer = std::make_unique<XMLDocMsgWriter>();
    // The plain pointer is taken before the move; the object stays where it is, so both pointers
    // name one writer and m_writer alone owns it.
    m_session_writer = writer.get();
    m_writer = std::move(writer);
}

// The writer must not be null, since the node operations use it unchecked.
XMLDocMsgProcessor::XMLDocMsgProcessor(std::unique_ptr<IXMLDocMsgWriter> writer) : m_writer(std::move(writer)) {}

bool XMLDocMsgProcessor::Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, uint16_t sessionId)
{
    return m_session_writer && m_session_writer->Init(sessionManager, allocator, sessionId);
}

void XMLDocMsgProcessor::SetLogin(bool loggedIn)
{
    if (m_session_writer)
        m_session_writer->SetLogin(loggedIn);
}

size_t XMLDocMsgProcessor::OnSendReady()
{
    return m_session_writer ? m_session_writer->OnSendReady() : 0;
}

// Inserts the WBSel node without a path; OnActive and OnCloseAll later modify it by the path
// "WBSel".
void XMLDocMsgProcessor::InitSel(uint32_t selected)
{
    m_writer->WriteInsertNode(kInsertOperation, 1, nullptr, nullptr, SelText(selected).c_str());
}

void XMLDocMsgProcessor::OnCloseAll(const uint32_t* ids, uint32_t count)
{
    // The selection goes to 0 first, so it names none of the boards whose deletes follow. With
    // null ids this is the one message sent.
    m_writer->WriteModifyNode("WBSel", SelText(0).c_str());
    for (uint32_t i = 0; ids && i < count; ++i)
        m_writer->WriteDeleteNode(BoardPath(ids[i]).c_str());
}

void XMLDocMsgProcessor::OnActive(uint32_t id)
{
    m_writer->WriteModifyNode("WBSel", SelText(id).c_str());
}

void XMLDocMsgProcessor::OnDocClosed(uint32_t id)
{
    m_writer->WriteDeleteNode(BoardPath(id).c_str());
}

bool XMLDocMsgProcessor::OnDocOpened(uint32_t id, uint32_t /*ignored*/, const WBData* data)
{
    if (!data || data->m_status.m_name.empty())
        return false;
    const WBStatusData& status = data->m_status;
    ElementText item("WBItem");
    XMLElement* root = item.Element();
    WriteNumber(root, "ID", id);
    // The name goes whole: a longer one fails the send as too large, never arrives cut.
    root->SetAttribute("Name", status.m_name.c_str());
    // Sent empty: OnFileAdded inserts the File nodes below this one by path.
    root->InsertNewChildElement("FileList");
    // Tool, Rotate, BkColor, Indicator, Scroll and Action are put in now, because their later
    // changes go out as modifies of these paths.
    XMLElement* tool = root->InsertNewChildElement("Tool");
    WriteNumber(tool, "Sel", status.m_page);
    WriteNumber(tool, "Zoom", status.m_zoom);
    WriteNumber(root->InsertNewChildElement("Rotate"), "Angle", status.m_rotationangle);
    WriteNumber(root->InsertNewChildElement("BkColor"), "color", status.m_bkcolor_index);
    XMLElement* indicator = root->InsertNewChildElement("Indicator");
    WriteNumber(indicator, "X", status.m_indicator_point.x);
    WriteNumber(indicator, "Y", status.m_indicator_point.y);
    XMLElement* doc = root->InsertNewChildElement("Doc");
    // A document that cannot be written is taken out whole, so no half-filled Doc goes out; the
    // rest of the board is still sent.
    if (!WriteWBDocData(&data->m_document, doc))
        root->DeleteChild(doc);
    XMLElement* scroll = root->InsertNewChildElement("Scroll");
    WriteNumber(scroll, "ptX", status.m_lefttop_position.x);
    WriteNumber(scroll, "ptY", status.m_lefttop_position.y);
    root->InsertNewChildElement("Action")->SetAttribute("Name", "");
    const std::string text = item.Text();
    WBLog("XMLDocMsgProcessor::OnDocOpened:%s.", text.c_str());
    m_writer->WriteInsertNode(kInsertOperation, 0, nullptr, nullptr, text.c_str());
    return true;
}

// False, with nothing sent, when the GUID gives no text. A null link is written as an empty one.
bool XMLDocMsgProcessor::OnFileAdded(uint32_t id, const GUID& file, uint32_t checkCode, uint16_t appId,
                                     const char* link)
{
    std::string guid;
    if (!FileGuidText(file, &guid))
        return false;
    ElementText element("File");
    element.Element()->SetAttribute("Guid", guid.c_str());
    element.Element()->SetAttribute("Link", link ? link : "");
    WriteNumber(element.Element(), "AppID", static_cast<int32_t>(appId));
    WriteNumber(element.Element(), "CheckCode", checkCode);
    m_writer->WriteInsertNode(kInsertOperation, 0, (BoardPath(id) + "/FileList").c_str(), nullptr,
                              element.Text().c_str());
    return true;
}

bool XMLDocMsgProcessor::OnFileRemoved(uint32_t id, const GUID& file)
{
    std::string guid;
    if (!FileGuidText(file, &guid))
        return false;
    m_writer->WriteDeleteNode(FilePath(id, guid).c_str());
    return true;
}

bool XMLDocMsgProcessor::OnObjectAdded(uint32_t id, int32_t page, const WBGraphicsObj* obj)
{
    if (!obj)
        return false;
    ElementText element("Obj");
    if (!WriteWBGraphicsObj(obj, element.Element()))
        return false;
    m_writer->WriteInsertNode(kInsertOperation, 0, PagePath(id, page).c_str(), nullptr, element.Text().c_str());
    return true;
}

// Sends one delete, or two for a picture: the object, then its file's node. The result is true
// even if the second could not be built, as OnFileRemoved's answer is not used.
bool XMLDocMsgProcessor::OnObjectRemoved(uint32_t id, int32_t page, const WBGraphicsObj* obj)
{
    if (!obj)
        return false;
    m_writer->WriteDeleteNode(ObjectPath(id, page, obj->m_id).c_str());
    // The picture's file goes with it, so late joiners do not fetch a file nothing shows.
    if (obj->m_obj_type == WBGT_PICTURE)
        if (const auto* picture = dynamic_cast<const WBPictureGraphics*>(obj))
            OnFileRemoved(id, picture->m_file_guid);
    return true;
}

// Carries the whole object, not just the changed part. The path uses m_id, which must still be the
// one the object was added with.
bool XMLDocMsgProcessor::OnObjectModified(uint32_t id, int32_t page, const WBGraphicsObj* obj)
{
    if (!obj)
        return false;
    ElementText element("Obj");
    if (!WriteWBGraphicsObj(obj, element.Element()))
        return false;
    m_writer->WriteModifyNode(ObjectPath(id, page, obj->m_id).c_str(), element.Text().c_str());
    return true;
}

// The arguments come zoom first, then page; in the node the page is Sel. Both go in the message,
// so the caller gives the current value of the one that did not change.
bool XMLDocMsgProcessor::OnToolChanged(uint32_t id, int32_t zoom, int32_t page)
{
    ElementText element("Tool");
    WriteNumber(element.Element(), "Sel", page);
    WriteNumber(element.Element(), "Zoom", zoom);
    m_writer->WriteModifyNode((BoardPath(id) + "/Tool").c_str(), element.Text().c_str());
    return true;
}

bool XMLDocMsgProcessor::OnIndicatorChanged(uint32_t id, int32_t x, int32_t y)
{
    ElementText element("Indicator");
    WriteNumber(element.Element(), "X", x);
    WriteNumber(element.Element(), "Y", y);
    m_writer->WriteModifyNode((BoardPath(id) + "/Indicator").c_str(), element.Text().c_str());
    return true;
}

bool XMLDocMsgProcessor::OnScrollChanged(uint32_t id, int32_t /*ignored*/, const WBPoint& point)
{
    ElementText element("Scroll");
    WriteNumber(element.Element(), "ptX", point.x);
    WriteNumber(element.Element(), "ptY", point.y);
    m_writer->WriteModifyNode((BoardPath(id) + "/Scroll").c_str(), element.Text().c_str());
    return true;
}

// A null name is sent as an empty one, the value OnDocOpened starts with.
bool XMLDocMsgProcessor::OnAction(uint32_t id, const char* name)
{
    ElementText element("Action");
    element.Element()->SetAttribute("Name", name ? name : "");
    m_writer->WriteModifyNode((BoardPath(id) + "/Action").c_str(), element.Text().c_str());
    return true;
}

bool XMLDocMsgProcessor::OnRotateChanged(uint32_t id, int32_t angle)
{
    ElementText element("Rotate");
    WriteNumber(element.Element(), "Angle", angle);
    m_writer->WriteModifyNode((BoardPath(id) + "/Rotate").c_str(), element.Text().c_str());
    return true;
}

bool XMLDocMsgProcessor::OnBkColorChanged(uint32_t id, int32_t index)
{
    ElementText element("BkColor");
    WriteNumber(element.Element(), "color", index);
    m_writer->WriteModifyNode((BoardPath(id) + "/BkColor").c_str(), element.Text().c_str());
    return true;
}

} // namespace multiwhiteboard
