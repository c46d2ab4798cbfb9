/*
 * Builds one command element through chained Add calls and prints that element alone, not the
 * whole document.
 */
#include "wmultiavmp/commands/MediaCmdXml.h"

#include "confproto/ConfXmlMsg.h"

#include <tinyxml2.h>

namespace wmultiavmp {

// The document owns the element, and m_doc is declared first so that it exists when m_cmd is
// created from it.
CMediaCmdXml::CMediaCmdXml(uint16_t cmdId)
    : m_doc(std::make_unique<tinyxml2::XMLDocument>()), m_cmd(XmlMsg_NewCmd(m_doc.get(), cmdId))
{
}

// Defined here because the header only forward-declares XMLDocument, and unique_ptr needs the
// complete type to delete it.
CMediaCmdXml::~CMediaCmdXml() = default;

CMediaCmdXml& CMediaCmdXml::AddString(const char* name, const char* value)
{
    XmlMsg_AddValString(m_cmd, name, value ? value : "");
    return *this;
}

CMediaCmdXml& CMediaCmdXml::AddInt(const char* name, int32_t value)
{
    XmlMsg_AddValInt(m_cmd, name, value);
    return *this;
}

std::string CMediaCmdXml::Print() const
{
    if (!m_cmd)
        return {};
    tinyxml2::XMLPrinter printer(nullptr, true);
    m_cmd->Accept(&printer);
    // The printer's size counts its terminating NUL, which is not sent.
    return printer.CStrSize() > 1 ? std::string(printer.CStr(), printer.CStrSize() - 1) : std::string();
}

} // namespace wmultiavmp
