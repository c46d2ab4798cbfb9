/*
 * Turns commands into session payloads and back, and does the same for the length-prefixed update
 * messages. Writing goes through a tinyxml2 document that Command owns, printed by Text and
 * wrapped by Pack; reading goes through UnpackCommand, which rejects bad input step by step and
 * hands out a parsed document for Value and Number to query. Update requests are cut from a buffer
 * that the caller keeps filling between calls.
 */
#include "testbed/conf/ConfWire.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace testbed::conf {

// The document owns each element, so m_cmd and the pointers from Group and Element are valid only
// as long as this Command lives.
Command::Command(uint16_t id, const char* ver)
{
    m_cmd = m_doc.NewElement("cmd");
    m_cmd->SetAttribute("id", static_cast<unsigned>(id));
    if (ver)
        m_cmd->SetAttribute("ver", ver);
    m_doc.InsertEndChild(m_cmd);
}

Command& Command::Add(const char* name, const std::string& value)
{
    AddTo(m_cmd, name, value);
    return *this;
}

// The cast keeps the low 32 bits: 4294967295 is written as "-1", which ValNumber reads back as
// 4294967295.
Command& Command::Add(const char* name, int64_t value)
{
    // Integers travel as signed 32-bit decimal text.
    AddTo(m_cmd, name, std::to_string(static_cast<int32_t>(value)));
    return *this;
}

tinyxml2::XMLElement* Command::Group(const char* name)
{
    tinyxml2::XMLElement* group = m_doc.NewElement(name);
    m_cmd->InsertEndChild(group);
    return group;
}

void Command::AddTo(tinyxml2::XMLElement* parent, const char* name, const std::string& value)
{
    // tinyxml2 links only nodes made by the same document, so the child is created through its
    // parent's.
    tinyxml2::XMLElement* child = parent->GetDocument()->NewElement(name);
    child->SetAttribute("val", value.c_str());
    parent->InsertEndChild(child);
}

tinyxml2::XMLElement* AddGroup(tinyxml2::XMLElement* parent, const char* name)
{
    tinyxml2::XMLElement* group = parent->GetDocument()->NewElement(name);
    parent->InsertEndChild(group);
    return group;
}

std::string Command::Text() const
{
    tinyxml2::XMLPrinter printer(nullptr, true);
    m_doc.Print(&printer);
    return printer.CStr();
}

std::vector<uint8_t> Command::Pack(bool compress) const
{
    const std::string text = Text();
    std::vector<uint8_t> payload{compress ? uint8_t{1} : uint8_t{0}};
    if (!compress)
    {
        // Room made first: growing a one-byte vector inside insert makes GCC 12 at -O2 warn of
        // a copy past its end (-Warray-bounds, a false positive).
        payload.reserve(1 + text.size());
        payload.insert(payload.end(), text.begin(), text.end());
        return payload;
    }
    // compressBound gives the worst case, so the output fits. compress2 then overwrites size with
    // the length really used, and the second resize trims the payload to that plus the flag byte.
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    payload.resize(1 + size);
    compress2(payload.data() + 1, &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
              Z_DEFAULT_COMPRESSION);
    payload.resize(1 + size);
    return payload;
}

std::optional<std::string> ReceivedCommand::Value(const char* name) const
{
    const tinyxml2::XMLElement* child = cmd ? cmd->FirstChildElement(name) : nullptr;
    const char* value = child ? child->Attribute("val") : nullptr;
    if (!value)
        return std::nullopt;
    return std::string(value);
}

std::optional<uint32_t> ReceivedCommand::Number(const char* name) const
{
    return ValNumber(cmd ? cmd->FirstChildElement(name) : nullptr);
}

std::optional<uint32_t> ValNumber(const tinyxml2::XMLElement* element)
{
    const char* first = element ? element->Attribute("val") : nullptr;
    if (!first)
        return std::nullopt;
    const size_t size = std::strlen(first);
    // Eleven characters is the length of "-2147483648", the longest value in range written without
    // leading zeros.
    if (size == 0 || size > 11)
        return std::nullopt;
    if (first[0] != '-' && (first[0] < '0' || first[0] > '9')) // strtoll would skip spaces and take '+'
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(first, &end, 10);
    // The end test refuses trailing characters such as "12x" and a lone "-", where no digit is
    // read. Both signed and unsigned forms pass: "-1" and "4294967295" give the same result, while
    // "4294967296" gives nothing.
    if (errno != 0 || end != first + size || value < INT32_MIN || value > UINT32_MAX)
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

std::optional<ReceivedCommand> UnpackCommand(const uint8_t* payload, size_t length)
{
    constexpr size_t kMaxText = 65535;
    // The shortest payload that can go on is the flag byte and one byte of content.
    if (!payload || length < 2)
        return std::nullopt;
    std::string text;
    if (payload[0] == 0)
    {
        if (length - 1 > kMaxText)
            return std::nullopt;
        text.assign(reinterpret_cast<const char*>(payload + 1), length - 1);
    }
    else if (payload[0] == 1)
    {
        // The buffer is sized to the limit, not to the input: a packet that would expand past
        // 65535 bytes makes uncompress fail, so a small packet cannot claim more memory than that.
        text.resize(kMaxText);
        uLongf size = kMaxText;
        if (uncompress(reinterpret_cast<Bytef*>(text.data()), &size, payload + 1, static_cast<uLong>(length - 1)) != Z_OK)
            return std::nullopt;
        text.resize(size);
    }
    else
        return std::nullopt;
    ReceivedCommand received;
    received.doc = std::make_unique<tinyxml2::XMLDocument>();
    if (received.doc->Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return std::nullopt;
    // This points into the document, which sits on the heap behind a unique_ptr, so it stays valid
    // when the ReceivedCommand is moved. It dies with doc.
    received.cmd = received.doc->RootElement();
    if (!received.cmd || std::strcmp(received.cmd->Name(), "cmd") != 0)
        return std::nullopt;
    unsigned id = 0;
    if (received.cmd->QueryUnsignedAttribute("id", &id) != tinyxml2::XML_SUCCESS || id > 0xFFFF)
        return std::nullopt;
    received.id = static_cast<uint16_t>(id);
    return received;
}

std::vector<std::vector<uint8_t>> MalformedPayloads()
{
    // The zero flag is built as a counted string because a literal starting with a zero byte would
    // convert to an empty one. The text stops inside an attribute, so it passes the flag test and
    // fails only in the XML parser.
    const std::string notXml = std::string(1, '\0') + "<cmd id=\"1100\"><PlatformType val=";
    return {{7, '<', 'c', 'm', 'd'}, std::vector<uint8_t>(notXml.begin(), notXml.end())};
}

std::vector<uint8_t> FrameUpdate(const std::string& xml, const char* magic)
{
    // The length counts its own 8-byte header: 10 bytes of XML give 18, sent as the bytes 18, 0,
    // 0, 0. The magic must have at least 4 readable bytes.
    const uint32_t total = static_cast<uint32_t>(8 + xml.size());
    std::vector<uint8_t> framed(total);
    std::memcpy(framed.data(), magic, 4);
    for (int i = 0; i < 4; ++i)
        framed[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    std::memcpy(framed.data() + 8, xml.data(), xml.size());
    return framed;
}

std::optional<std::string> TakeUpdateRequest(std::vector<uint8_t>& buffer, bool& bad, uint32_t limit)
{
    bad = false;
    if (buffer.size() < 8)
        return std::nullopt;
    const uint32_t total = static_cast<uint32_t>(buffer[4]) | static_cast<uint32_t>(buffer[5]) << 8 |
                           static_cast<uint32_t>(buffer[6]) << 16 | static_cast<uint32_t>(buffer[7]) << 24;
    // Judged from the header alone, before the body arrives, so a huge length is refused at once
    // instead of being waited for. A total below 8 would also put the end of the XML range before
    // its start. The buffer is left as it was.
    if (total < 8 || total > limit)
    {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < total)
        return std::nullopt;
    std::string xml(buffer.begin() + 8, buffer.begin() + total);
    // Only this request is removed; bytes of a following one stay at the front, so a caller can
    // call again until nothing is returned.
    buffer.erase(buffer.begin(), buffer.begin() + total);
    return xml;
}

} // namespace testbed::conf
