/*
 * Packs typed items into one byte run and splits such a run back into a map; PutItem and ReadTlv
 * agree on a five-byte head, whose length part ReadTlv takes through ReadU32Be.
 */
#include "testbed/media/StreamWire.h"

namespace testbed::media {

uint32_t ReadU32Be(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

void PutItem(std::vector<uint8_t>& out, uint8_t type, const std::vector<uint8_t>& value)
{
    const uint32_t n = static_cast<uint32_t>(value.size());
    out.push_back(type);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), value.begin(), value.end());
}

bool ReadTlv(const uint8_t* p, uint32_t n, std::map<uint8_t, std::vector<uint8_t>>& items)
{
    uint32_t pos = 0;
    while (pos < n)
    {
        if (n - pos < 5)
            return false;
        const uint32_t length = ReadU32Be(p + pos + 1);
        // Written as a subtraction because pos + 5 + length could wrap in 32 bits; n - pos is at
        // least 5 here, so the right side cannot drop below zero.
        if (length > n - pos - 5)
            return false;
        items[p[pos]].assign(p + pos + 5, p + pos + 5 + length);
        pos += 5 + length;
    }
    return true;
}

std::string TextOf(const std::vector<uint8_t>& value)
{
    if (value.empty() || value.back() != 0)
        return {};
    return std::string(value.begin(), value.end() - 1);
}

} // namespace testbed::media
