// The whiteboard server's reading of what a client sends: the session payload (a flag byte,
// 0 plain or 1 zlib, then the message body) and the bodies of the changes to a board (a u16
// type, then string fields of a u16 length that counts their NUL). Every length is checked
// before a byte is read; a malformed payload or body reads as nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testbed::whiteboard {

enum : uint16_t
{
    kLogin = 5376,
    kBye = 5377,
    kGetDoc = 5379,
    kClear = 5380,
    kInsert = 5381,
    kModify = 5382,
    kDelete = 5383,
    kLoginRep = 5392,
    kFragment = 5395,
};

inline constexpr uint32_t kMaxBody = 65535;

uint16_t U16(const uint8_t* p);
uint32_t U32(const uint8_t* p);

// The body of a payload, inflated when it says so; nothing for an unknown flag, a body that
// does not inflate within kMaxBody, or one shorter than a type and its word.
std::optional<std::vector<uint8_t>> ReadBody(const uint8_t* p, uint32_t n);

// A change to a board: Clear, Insert (path, a name field, xml), Modify (path, xml) or
// Delete (path). An empty field (length 0) is absent.
struct WBChange
{
    uint16_t type = 0;
    std::vector<std::string> text;
    std::vector<bool> present;
};
std::optional<WBChange> ReadChange(const uint8_t* body, uint32_t n);

} // namespace testbed::whiteboard
