/*
 * Holds a whiteboard's XML document and applies edits addressed by slash-separated paths. A path
 * is cut into components, and Resolve walks them down from the root, creating absent elements only
 * for Insert. Insert and Modify parse the incoming XML into a document of their own and deep-clone
 * what they need into m_doc, because tinyxml2 nodes belong to the document that allocated them. A
 * replacement takes the old element's position among its siblings. There is no lock here, so the
 * caller must serialise access.
 */
#include "testbed/whiteboard/WBTree.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace testbed::whiteboard {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

struct Component
{
    std::string name;
    std::string attr;
    std::string value;
};

// Empty parts are dropped, so "" and "/" give no components. "WBItem ID=5/Doc" gives {WBItem, ID,
// 5} and {Doc, "", ""}. Only the first blank and the first "=" after it divide a part: "Obj T=a
// b=c" has the value "a b=c".
std::vector<Component> Split(const std::string& path)
{
    std::vector<Component> out;
    size_t start = 0;
    while (start <= path.size())
    {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos)
            slash = path.size();
        const std::string part = path.substr(start, slash - start);
        if (!part.empty())
        {
            Component c;
            const size_t blank = part.find(' ');
            c.name = part.substr(0, blank);
            if (blank != std::string::npos)
            {
                const std::string test = part.substr(blank + 1);
                const size_t equals = test.find('=');
                c.attr = test.substr(0, equals);
                if (equals != std::string::npos)
                    c.value = test.substr(equals + 1);
            }
            out.push_back(c);
        }
        // After the last part slash equals path.size(), so start lands one past it and the loop
        // ends.
        start = slash + 1;
    }
    return out;
}

// A name the printed tree can carry: what an XML reader takes as an element or attribute name.
bool IsXmlName(const std::string& name)
{
    // Bytes from 0x80 up pass so that UTF-8 names are accepted. A digit may follow but not lead:
    // "Page2" passes, "2Page" does not.
    const auto start = [](unsigned char ch) { return ch >= 0x80 || std::isalpha(ch) || ch == '_' || ch == ':'; };
    if (name.empty() || !start(static_cast<unsigned char>(name[0])))
        return false;
    for (unsigned char ch : name)
        if (!start(ch) && !std::isdigit(ch) && ch != '.' && ch != '-')
            return false;
    return true;
}

bool Matches(const XMLElement* element, const Component& c)
{
    if (c.name != element->Name())
        return false;
    // Without an attribute test the name alone decides, so FindChild takes the first sibling of
    // that name whatever its ID.
    if (c.attr.empty())
        return true;
    const char* value = element->Attribute(c.attr.c_str());
    return value && c.value == value;
}

XMLElement* FindChild(XMLElement* parent, const Component& c)
{
    for (XMLElement* child = parent->FirstChildElement(); child; child = child->NextSiblingElement())
        if (Matches(child, c))
            return child;
    return nullptr;
}

// The attribute that tells one element from its siblings of the same name, if any.
const char* IdentityOf(const XMLElement* element)
{
    for (const char* name : {"ID", "Id", "Guid"})
        if (element->Attribute(name))
            return name;
    return nullptr;
}

} // namespace

WBTree::WBTree()
{
    m_root = m_doc.NewElement("WBDoc");
    m_doc.InsertEndChild(m_root);
}

XMLElement* WBTree::Resolve(const std::string& path, bool make)
{
    const std::vector<Component> components = Split(path);
    // A path that names no element could still be made, but the tree would then print as a
    // document no client can read: it is refused, before any part of it is made.
    for (const Component& c : components)
        if (make && (!IsXmlName(c.name) || (!c.attr.empty() && !IsXmlName(c.attr))))
            return nullptr;
    // With no components the loop does not run and the root itself is returned.
    XMLElement* at = m_root;
    for (const Component& c : components)
    {
        XMLElement* next = FindChild(at, c);
        if (!next)
        {
            if (!make)
                return nullptr;
            // The new element also gets the tested attribute, so the same path finds it next time
            // instead of making a second one.
            next = at->InsertNewChildElement(c.name.c_str());
            if (!c.attr.empty())
                next->SetAttribute(c.attr.c_str(), c.value.c_str());
        }
        at = next;
    }
    return at;
}

void WBTree::Place(XMLElement* parent, const XMLElement* element)
{
    const char* identity = IdentityOf(element);
    Component c{element->Name(), identity ? identity : "", identity ? element->Attribute(identity) : ""};
    XMLElement* copy = element->DeepClone(&m_doc)->ToElement();
    if (XMLElement* old = FindChild(parent, c))
    {
        // The copy goes in first because old marks the position; DeleteChild frees old, which must
        // not be used afterwards.
        parent->InsertAfterChild(old, copy);
        parent->DeleteChild(old);
    }
    else
    {
        parent->InsertEndChild(copy);
    }
}

bool WBTree::Insert(const char* path, const char* xml)
{
    XMLDocument doc;
    // Parsing comes before Resolve, so malformed XML is turned away before any part of the path is
    // made.
    if (!xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return false;
    XMLElement* parent = Resolve(path ? path : "", true);
    if (!parent)
        return false;
    // tinyxml2 accepts several top-level elements in one text, and each of them is placed.
    for (const XMLElement* element = doc.RootElement(); element; element = element->NextSiblingElement())
        Place(parent, element);
    return true;
}

bool WBTree::Modify(const char* path, const char* xml)
{
    XMLDocument doc;
    if (!path || !*path || !xml || doc.Parse(xml) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return false;
    std::vector<Component> parts = Split(path);
    if (parts.empty())
        return false;
    const Component last = parts.back();
    const std::string full = path;
    const size_t slash = full.rfind('/');
    const std::string parentPath = slash == std::string::npos ? std::string() : full.substr(0, slash);
    // Nothing is made on the way to the parent: only the last component may be missing, and a
    // missing parent returns false.
    XMLElement* parent = Resolve(parentPath, false);
    if (!parent)
        return false;
    // The clone goes in as it stands. Its name and attributes are not compared with the last
    // component, so the path finds it again only if they agree.
    XMLElement* copy = doc.RootElement()->DeepClone(&m_doc)->ToElement();
    if (XMLElement* old = FindChild(parent, last))
    {
        parent->InsertAfterChild(old, copy);
        parent->DeleteChild(old);
    }
    else
    {
        parent->InsertEndChild(copy);
    }
    return true;
}

bool WBTree::Delete(const char* path)
{
    if (!path || !*path)
        return false;
    XMLElement* element = Resolve(path, false);
    // A path such as "/" is not empty yet resolves to the root, and deleting that would leave
    // m_root dangling.
    if (!element || element == m_root)
        return false;
    element->Parent()->DeleteChild(element);
    return true;
}

void WBTree::Clear()
{
    // Only the children go: m_root must stay valid, as Resolve starts from it.
    m_root->DeleteChildren();
}

std::string WBTree::Text() const
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    m_doc.Print(&printer);
    // CStr points into the printer's buffer; the returned string copies it before the printer is
    // destroyed.
    return printer.CStr();
}

} // namespace testbed::whiteboard
