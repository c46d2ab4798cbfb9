/*
 * Builds one command as an XML cmd element in memory, where each Add call appends a child with its
 * value in a val attribute, so the output keeps the order of the calls, and Print turns the
 * element into text.
 */
#include "wmultiavmp/MediaCmdXml.h"

#include <tinyxml2.h>

namespace wmultiavmp {

CMediaCmdXml::CMediaCmdXml(uint16_t cmdId) : m_doc(std::make_unique<tinyxml2::XMLDocument>())
{
    // The document owns the nodes it creates, so m_cmd is never deleted here and lives as long as
    // m_doc.
    m_cmd = m_doc->NewElement("cmd");
    m_cmd->SetAttribute("id", static_cast<unsigned>(cmdId));
    m_doc->InsertEndChild(m_cmd);
}

CMediaCmdXml::~CMediaCmdXml() = default;

CMediaCmdXml& CMediaCmdXml::AddString(const char* name, const char* value)
{
    tinyxml2::XMLElement* child = m_doc->NewElement(name);
    // A null value still produces the child, with an empty val.
    child->SetAttribute("val", value ? value : "");
    m_cmd->InsertEndChild(child);
    return *this;
}

CMediaCmdXml& CMediaCmdXml::AddInt(const char* name, int64_t value)
{
    tinyxml2::XMLElement* child = m_doc->NewElement(name);
    child->SetAttribute("val", value);
    m_cmd->InsertEndChild(child);
    return *this;
}

std::string CMediaCmdXml::Print() const
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    m_cmd->Accept(&printer);
    // The printer's size counts its terminating NUL, which is not sent.
    return printer.CStrSize() > 1 ? std::string(printer.CStr(), printer.CStrSize() - 1) : std::string();
}

} // namespace wmultiavmp
