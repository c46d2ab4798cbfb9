/*
 * Applies the room's messages to the boards held by the container. ParseDoc loads a whole tree: it
 * creates or fetches a board for each "WBItem", activates the one named by "WBSel", then reports
 * the end of the document request. InsertWBFileNode, ModifyNode and DeleteNode follow a path
 * instead: its first component picks the board, the rest picks a board node, file, page or object,
 * and the XML supplies the content. Both routes end in the same Apply helpers, which use
 * m_container unchecked, so the public entry points test it first.
 */
#include "multiwhiteboard/docmsg/XMLDocMsgParser.h"

#include "multiwhiteboard/container/WBContainer.h"
#include "multiwhiteboard/graphics/WBGraphicsXml.h"
#include "multiwhiteboard/graphics/WBItemPath.h"
#include "multiwhiteboard/WBLog.h"
#include "multiwhiteboard/graphics/WBXmlValue.h"

#include <cstring>
#include <memory>
#include <string_view>

namespace multiwhiteboard {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Objects of the room, owned until a board takes them.
struct GraphicsDeleter
{
    // Objects come from CreateWBGraphicsObj, so they are given back through its counterpart and
    // not by a plain delete.
    void operator()(WBGraphicsObj* obj) const { DestroyWBGraphicsObj(obj); }
};
using GraphicsPtr = std::unique_ptr<WBGraphicsObj, GraphicsDeleter>;

// The object an "Obj" element describes, read; null when it has no "Type" or does not read.
GraphicsPtr ReadObject(const XMLElement* element)
{
    // The type decides which object is created, so it is read before the remaining attributes. If
    // the object then fails to read, the smart pointer frees it on return.
    int32_t type = 0;
    if (!ReadI32(element, "Type", &type))
        return nullptr;
    GraphicsPtr obj(CreateWBGraphicsObj(type));
    if (!obj || !ReadWBGraphicsObj(element, obj.get()))
        return nullptr;
    return obj;
}

bool ParseText(XMLDocument* doc, const char* xml)
{
    // The root is tested separately because text holding only a comment parses successfully yet
    // has no element. Callers may use RootElement() without a null test after this returns true.
    return xml && doc->Parse(xml) == tinyxml2::XML_SUCCESS && doc->RootElement();
}

bool IsName(const XMLElement* element, const char* name)
{
    return element && std::strcmp(element->Name(), name) == 0;
}

} // namespace

bool XMLDocMsgParser::OnLoginRep(uint16_t result)
{
    if (!m_container)
        return false;
    m_container->OnLoginRep(result);
    return true;
}

bool XMLDocMsgParser::OnBye()
{
    if (!m_container)
        return false;
    m_container->OnBye();
    return true;
}

bool XMLDocMsgParser::OnClearDoc()
{
    if (!m_container)
        return false;
    m_container->OnClearDoc();
    return true;
}

bool XMLDocMsgParser::ParseDoc(const char* text, uint32_t length)
{
    if (!m_container)
        return false;
    bool applied = false;
    if (text && length > 0)
    {
        XMLDocument doc;
        if (doc.Parse(text, length) == tinyxml2::XML_SUCCESS && doc.RootElement())
        {
            const XMLElement* root = doc.RootElement();
            // Boards come before the selection, because ApplySel finds its board by id and would
            // fail on one not yet created. A board that is refused does not stop the ones after
            // it.
            for (const XMLElement* item = root->FirstChildElement("WBItem"); item;
                 item = item->NextSiblingElement("WBItem"))
                ApplyBoard(item);
            if (const XMLElement* sel = root->FirstChildElement("WBSel"))
                ApplySel(sel);
            // Set once the tree has parsed, even if single boards or the selection were refused.
            applied = true;
        }
    }
    // Told even for a tree that did not parse: the login sequence ends here either way.
    m_container->OnGetDocRep();
    return applied;
}

bool XMLDocMsgParser::ApplySel(const XMLElement* sel)
{
    uint32_t selected = 0;
    if (!ReadU32(sel, "Sel", &selected))
        return false;
    // An unknown id changes nothing, so the board active before stays so.
    WBContainer* board = m_container->FindWBContainer(selected);
    if (!board)
        return false;
    board->OnNetActive(true);
    return true;
}

bool XMLDocMsgParser::ApplyBoard(const XMLElement* item)
{
    uint32_t id = 0;
    std::string name;
    const XMLElement* fileList = item->FirstChildElement("FileList");
    const XMLElement* tool = item->FirstChildElement("Tool");
    const XMLElement* doc = item->FirstChildElement("Doc");
    // Everything required is checked before a board is allocated, so a malformed item leaves no
    // half-made board behind. "FileList", "Tool" and "Doc" must be present but may lack content;
    // their own helpers judge that.
    if (!ReadU32(item, "ID", &id) || !ReadText(item, "Name", &name) || !fileList || !tool || !doc)
        return false;
    WBContainer* board = m_container->AllocWBContainer(id);
    if (!board)
        return false;
    board->SetOpentMode(WB_OPENMODE_NETSHARE);
    // "Type" is optional: the read result is ignored and the value starts at 1, a paged document
    // or picture.
    int32_t type = 1;
    ReadI32(doc, "Type", &type);
    board->SetDocType(type);
    board->SetName(name.c_str());
    // The document goes first because it builds the pages, and "Tool" then selects one of them. A
    // "Doc" that fails to read does not undo the board; the remaining nodes are still applied.
    ApplyDoc(board, doc);
    ApplyFiles(board, fileList->FirstChildElement("File"));
    ApplyTool(board, tool);
    // These nodes are optional and applied in this fixed order, whatever their order in the XML.
    // "Indicator" is not among them; it arrives through ModifyNode.
    for (const char* node : {"BkColor", "Scroll", "Action", "Rotate"})
        if (const XMLElement* element = item->FirstChildElement(node))
            ApplyBoardNode(board, node, element);
    return true;
}

bool XMLDocMsgParser::ApplyDoc(WBContainer* board, const XMLElement* doc)
{
    // This replaces the pages of the live document, so a "Doc" sent to an existing board drops the
    // objects it held unless the element describes them again. The board is told it is open only
    // after a successful read.
    if (!ReadWBDocData(&board->GetWBData()->m_document, doc))
        return false;
    board->OnNetOpen();
    return true;
}

bool XMLDocMsgParser::ApplyFile(WBContainer* board, const XMLElement* file)
{
    GUID guid{};
    std::string link;
    uint32_t appId = 0;
    uint32_t checkCode = 0;
    // All four attributes are needed; if one is missing the file is skipped and the board hears
    // nothing of it.
    if (!ParseGuidText(file->Attribute("Guid"), &guid) || !ReadText(file, "Link", &link) ||
        !ReadU32(file, "AppID", &appId) || !ReadU32(file, "CheckCode", &checkCode))
        return false;
    board->OnNetRecvWBFile(guid, link.c_str(), static_cast<uint16_t>(appId), checkCode);
    return true;
}

bool XMLDocMsgParser::ApplyFiles(WBContainer* board, const XMLElement* first)
{
    // The name is tested for each element because InsertWBFileNode passes a root it has not
    // checked. Other elements are skipped, and the result is true even when no file was taken.
    for (const XMLElement* file = first; file; file = file->NextSiblingElement())
        if (IsName(file, "File"))
            ApplyFile(board, file);
    return true;
}

bool XMLDocMsgParser::ApplyTool(WBContainer* board, const XMLElement* tool)
{
    int32_t page = 0;
    int32_t zoom = 0;
    // Both values are read before either is applied, so an incomplete "Tool" changes neither page
    // nor zoom.
    if (!ReadI32(tool, "Sel", &page) || !ReadI32(tool, "Zoom", &zoom))
        return false;
    board->OnSetCurPage(page);
    board->OnNetSetCurZoom(zoom);
    return true;
}

// The name parameter, not the element's own tag, picks the branch: ModifyNode takes it from the
// path, while ParseDoc and InsertWBFileNode take it from the XML.
bool XMLDocMsgParser::ApplyBoardNode(WBContainer* board, const std::string& name, const XMLElement* element)
{
    if (name == "Tool")
        return ApplyTool(board, element);
    if (name == "FileList")
        return ApplyFiles(board, element->FirstChildElement("File"));
    if (name == "Doc")
        return ApplyDoc(board, element);
    if (name == "Rotate")
    {
        int32_t angle = 0;
        if (!ReadI32(element, "Angle", &angle))
            return false;
        board->OnNetSetRotateAngle(angle);
        return true;
    }
    if (name == "BkColor")
    {
        int32_t index = 0;
        // "color" holds an index here, not a colour value, and is passed on as such.
        if (!ReadI32(element, "color", &index))
            return false;
        board->OnNetSetBkColorIndex(index);
        return true;
    }
    if (name == "Indicator" || name == "Scroll")
    {
        // The two nodes share this branch but not their attribute names: an indicator has "X" and
        // "Y", a scroll position "ptX" and "ptY". Both coordinates must read before the board is
        // told.
        const bool indicator = name == "Indicator";
        WBPoint point{};
        if (!ReadI32(element, indicator ? "X" : "ptX", &point.x) || !ReadI32(element, indicator ? "Y" : "ptY", &point.y))
            return false;
        if (indicator)
            board->OnNetSetIndicator(point);
        else
            board->OnNetSetScroll(point);
        return true;
    }
    if (name == "Action")
    {
        std::string action;
        if (!ReadText(element, "Name", &action))
            return false;
        board->OnNetAction(action.c_str());
        return true;
    }
    return false;
}

// The path's depth decides what is inserted: no path adds or activates a board, a board alone
// takes one of its nodes, and a longer path takes files or a page's objects.
bool XMLDocMsgParser::InsertWBFileNode(uint8_t /*operation*/, uint8_t /*flag*/, const char* path,
                                       const char* /*reserved*/, const char* xml)
{
    if (!m_container || !xml)
        return false;
    if (!path || !*path)
    {
        WBLog("XMLDocMsgParser::InsertWBFileNode, cur to  add new wb or active wb.");
        XMLDocument doc;
        if (!ParseText(&doc, xml))
            return false;
        const XMLElement* root = doc.RootElement();
        if (IsName(root, "WBSel"))
            return ApplySel(root);
        if (IsName(root, "WBItem"))
            return ApplyBoard(root);
        return false;
    }

    std::string_view rest(path);
    uint32_t id = 0;
    // This cuts the board component off the front of rest, so an empty rest below means that the
    // path named the board itself.
    if (!TakeBoardComponent(&rest, &id))
        return false;
    WBContainer* board = m_container->FindWBContainer(id);
    if (!board)
        return false;
    if (rest.empty())
    {
        XMLDocument doc;
        if (!ParseText(&doc, xml))
            return false;
        const XMLElement* root = doc.RootElement();
        const std::string name = root->Name();
        // A narrower list than ApplyBoardNode accepts: "Indicator", "Scroll" and "Action" are
        // taken only as modifications.
        if (name != "FileList" && name != "Tool" && name != "Rotate" && name != "BkColor" && name != "Doc")
            return false;
        return ApplyBoardNode(board, name, root);
    }

    WBPathComponent component;
    TakePathComponent(&rest, &component);
    if (component.name == "FileList" && component.attr.empty() && rest.empty())
    {
        XMLDocument doc;
        if (!ParseText(&doc, xml))
            return false;
        // Here the XML is a run of "File" elements without an enclosing "FileList", so the root
        // itself is the first file. ApplyBoardNode gets the enclosing element and starts from its
        // child.
        return ApplyFiles(board, doc.RootElement());
    }
    // The order of these tests matters: component holds "Doc" until TakePathComponent overwrites
    // it with the page. A path that goes on past the page is refused.
    if (component.name != "Doc" || !component.attr.empty() || !TakePathComponent(&rest, &component) ||
        component.name != "Page" || component.attr != "Id" || !rest.empty())
        return false;
    return AddObjects(board, PathI32(component.value), xml);
}

bool XMLDocMsgParser::AddObjects(WBContainer* board, int32_t page, const char* xml)
{
    XMLDocument doc;
    if (!ParseText(&doc, xml))
    {
        // The whole run is refused: the parser keeps no partial tree to take objects from.
        WBLog("XMLDocMsgParser::InsertWBDocNode after call element.Parse szData = null, break.");
        return false;
    }
    // The text may hold several top-level "Obj" elements; RootElement() is merely the first, and
    // the siblings follow it.
    for (const XMLElement* element = doc.RootElement(); element; element = element->NextSiblingElement())
    {
        if (!IsName(element, "Obj"))
            continue;
        // An object that does not read is skipped and the rest of the run still goes in. release()
        // hands ownership to the board, so the object must not be used afterwards.
        if (GraphicsPtr obj = ReadObject(element))
            board->OnNetAddObject(page, obj.release());
    }
    return true;
}

bool XMLDocMsgParser::ModifyObject(WBContainer* board, int32_t page, const XMLElement* element)
{
    // In contrast to AddObjects, the object is only lent to the board and is freed when this
    // returns.
    GraphicsPtr obj = ReadObject(element);
    if (!obj)
        return false;
    // The board copies what it needs; the object's own "ID" picks the stored one.
    board->OnNetModifyObject(page, obj.get());
    return true;
}

bool XMLDocMsgParser::ModifyNode(const char* path, const char* xml)
{
    if (!m_container || !path || !xml)
        return false;
    XMLDocument doc;
    // The text is parsed before the path is examined, so malformed XML is refused for any path.
    if (!ParseText(&doc, xml))
        return false;
    const XMLElement* root = doc.RootElement();
    // The selection belongs to the room and not to a board, so it is matched before the path is
    // read as one starting with a board.
    if (std::strcmp(path, "WBSel") == 0)
        return ApplySel(root);

    std::string_view rest(path);
    uint32_t id = 0;
    WBPathComponent component;
    if (!TakeBoardComponent(&rest, &id) || !TakePathComponent(&rest, &component))
        return false;
    WBContainer* board = m_container->FindWBContainer(id);
    if (!board)
        return false;
    if (rest.empty())
    {
        const std::string& name = component.name;
        // "Doc" and "FileList" are missing on purpose of the protocol's split seen here: they are
        // replaced or extended by an insert, not modified.
        if (name != "Tool" && name != "Rotate" && name != "BkColor" && name != "Indicator" && name != "Scroll" &&
            name != "Action")
            return false;
        return ApplyBoardNode(board, name, root);
    }
    WBPathComponent page;
    WBPathComponent obj;
    // The path must have exactly the form document, page, object. Its object id only has to be
    // non-empty, since the XML's "ID" does the selecting.
    if (component.name != "Doc" || !TakePathComponent(&rest, &page) || page.name != "Page" || page.attr != "Id" ||
        !TakePathComponent(&rest, &obj) || obj.name != "Obj" || obj.attr != "ID" || obj.value.empty() || !rest.empty())
        return false;
    return ModifyObject(board, PathI32(page.value), root);
}

bool XMLDocMsgParser::DeleteNode(const char* path)
{
    if (!m_container || !path)
        return false;
    std::string_view rest(path);
    uint32_t id = 0;
    if (!TakeBoardComponent(&rest, &id))
        return false;
    WBContainer* board = m_container->FindWBContainer(id);
    if (!board)
        return false;
    if (rest.empty())
    {
        // The close notice must come first: board is not to be used once the container has freed
        // it.
        board->OnNetClose();
        m_container->FreeWBContainer(board);
        return true;
    }
    WBPathComponent first;
    WBPathComponent second;
    TakePathComponent(&rest, &first);
    // A board's direct children, such as its whole document or file list, cannot be deleted; at
    // least two components must follow the board.
    if (!TakePathComponent(&rest, &second))
        return false;
    if (first.name == "FileList" && second.name == "File" && second.attr == "Guid" && rest.empty())
    {
        GUID guid{};
        if (!ParseGuidText(second.value.c_str(), &guid))
            return false;
        board->OnNetRemoveWBFile(guid);
        return true;
    }
    WBPathComponent obj;
    // A path that stops at the page fails on the third TakePathComponent, so pages cannot be
    // deleted one by one either, only the objects on them.
    if (first.name != "Doc" || second.name != "Page" || second.attr != "Id" || !TakePathComponent(&rest, &obj) ||
        obj.name != "Obj" || obj.attr != "ID" || !rest.empty())
        return false;
    board->OnNetDelObject(PathI32(second.value), PathU32(obj.value));
    return true;
}

} // namespace multiwhiteboard
