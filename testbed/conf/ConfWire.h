// The conference command as the servers see it on the wire, written apart from the client: a
// session packet is a flag byte (0 plain, 1 zlib) and the compact XML text of one "cmd"
// element with an "id" and children carrying "val". Also the framing of the update exchange.
#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testbed::conf {

// One command being written: add values, then Pack it.
class Command
{
public:
    explicit Command(uint16_t id, const char* ver = nullptr);
    Command& Add(const char* name, const std::string& value);
    Command& Add(const char* name, int64_t value);
    // A child group (for instance one RoomInfo of a list) to add values to.
    tinyxml2::XMLElement* Group(const char* name);
    static void AddTo(tinyxml2::XMLElement* parent, const char* name, const std::string& value);
    // The "cmd" element itself, for writers that add whole groups.
    tinyxml2::XMLElement* Element() { return m_cmd; }
    std::string Text() const;
    // The session payload; compressed with zlib when asked (the client takes both forms).
    std::vector<uint8_t> Pack(bool compress = false) const;

private:
    tinyxml2::XMLDocument m_doc;
    tinyxml2::XMLElement* m_cmd;
};

// A child group of any element of a command being written.
tinyxml2::XMLElement* AddGroup(tinyxml2::XMLElement* parent, const char* name);

// The client compresses texts above this length; its reader takes both forms either way.
inline constexpr size_t kCompressAbove = 256;

// One received command. Null for a payload that is not a flag byte and a command.
struct ReceivedCommand
{
    uint16_t id = 0;
    std::unique_ptr<tinyxml2::XMLDocument> doc;
    tinyxml2::XMLElement* cmd = nullptr;
    // The "val" of the first child of that name, or nothing.
    std::optional<std::string> Value(const char* name) const;
    // That value read as a 32-bit number (integers travel as signed decimal text, so "-1" is
    // 4294967295); nothing when absent or not wholly a number in the 32-bit range.
    std::optional<uint32_t> Number(const char* name) const;
};
std::optional<ReceivedCommand> UnpackCommand(const uint8_t* payload, size_t length);
// The "val" of an element read as ReceivedCommand::Number reads it.
std::optional<uint32_t> ValNumber(const tinyxml2::XMLElement* element);

// Two payloads that are no command: an unknown flag byte, then plain text that is no XML.
std::vector<std::vector<uint8_t>> MalformedPayloads();

// The update exchange: "UPDT" (or anything: the client does not look), the u32 little-endian
// total length, the XML text.
std::vector<uint8_t> FrameUpdate(const std::string& xml, const char* magic = "UPDT");
// The XML of a whole request once `buffer` holds one; nothing while more is needed. `bad` is
// set for a request that can never be whole (a length below 8 or above the limit).
std::optional<std::string> TakeUpdateRequest(std::vector<uint8_t>& buffer, bool& bad, uint32_t limit = 4096);

} // namespace testbed::conf
