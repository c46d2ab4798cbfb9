/*
 * Decodes client payloads in two steps: ReadBody strips the flag byte and inflates if needed, then
 * ReadChange picks a field layout by the type in the first two bytes. Both return an empty
 * optional on malformed input, so a partly filled change is never handed out. Integers are
 * little-endian.
 */
#include "testbed/whiteboard/WBWire.h"

#include <zlib.h>

namespace testbed::whiteboard {

namespace {

// The string fields of a change body from offset on: u16 length with the NUL, then the bytes.
// False when one runs past the end or lacks its NUL.
bool Fields(const uint8_t* body, uint32_t n, uint32_t offset, size_t count, WBChange& change)
{
    for (size_t i = 0; i < count; ++i)
    {
        // offset is compared with n first, because the unsigned n - offset would wrap if offset
        // were larger.
        if (offset > n || n - offset < 2)
            return false;
        const uint32_t length = U16(body + offset);
        offset += 2;
        if (n - offset < length)
            return false;
        // Length 0 has no NUL and means absent; length 1 is the NUL alone, an empty string that is
        // present.
        if (length == 0)
        {
            change.text.emplace_back();
            change.present.push_back(false);
            continue;
        }
        if (body[offset + length - 1] != 0)
            return false;
        change.text.emplace_back(reinterpret_cast<const char*>(body + offset), length - 1);
        change.present.push_back(true);
        offset += length;
    }
    return true;
}

} // namespace

uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t U32(const uint8_t* p)
{
    // Each byte is widened before its shift, since p[3] << 24 as an int could reach the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::optional<std::vector<uint8_t>> ReadBody(const uint8_t* p, uint32_t n)
{
    if (n < 2 || (p[0] != 0 && p[0] != 1))
        return std::nullopt;
    std::vector<uint8_t> body;
    if (p[0] == 0)
        body.assign(p + 1, p + n);
    else
    {
        body.resize(kMaxBody);
        uLongf out = kMaxBody;
        // out goes in as the capacity and comes back as the inflated size; a result that does not
        // fit makes uncompress fail.
        if (uncompress(body.data(), &out, p + 1, n - 1) != Z_OK)
            return std::nullopt;
        body.resize(out);
    }
    if (body.size() < 4)
        return std::nullopt;
    return body;
}

std::optional<WBChange> ReadChange(const uint8_t* body, uint32_t n)
{
    if (n < 2)
        return std::nullopt;
    WBChange change;
    change.type = U16(body);
    bool good = false;
    switch (change.type)
    {
    case kClear: good = n == 4; break;
    // Fields start at 4, past the type and a word that is not read here, so the shortest insert is
    // 4 + 3 * 2 = 10 bytes.
    case kInsert: good = n >= 6 && Fields(body, n, 4, 3, change); break;
    case kModify: good = Fields(body, n, 2, 2, change); break;
    case kDelete: good = Fields(body, n, 2, 1, change); break;
    default: break;
    }
    if (!good)
        return std::nullopt;
    return change;
}

} // namespace testbed::whiteboard
