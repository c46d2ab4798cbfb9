// Printing of the media processor's XML control commands with the conference command values
// (one `cmd` element with attribute `id` and one child element per field whose value is the
// attribute `val`), in compact form.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace wmultiavmp {

class CMediaCmdXml
{
public:
    explicit CMediaCmdXml(uint16_t cmdId);
    ~CMediaCmdXml();
    CMediaCmdXml(const CMediaCmdXml&) = delete;
    CMediaCmdXml& operator=(const CMediaCmdXml&) = delete;

    // A null text writes an empty value.
    CMediaCmdXml& AddString(const char* name, const char* value);
    CMediaCmdXml& AddInt(const char* name, int32_t value);
    // The element's text without a terminating NUL; empty when printing yields nothing.
    std::string Print() const;

private:
    std::unique_ptr<tinyxml2::XMLDocument> m_doc;
    tinyxml2::XMLElement* m_cmd;
};

} // namespace wmultiavmp
