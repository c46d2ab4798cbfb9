/*
 * Walks the text item by item, matching the first three letters without regard to case, and copies
 * the wanted items whole.
 */
#include "wmultiavmp/session/AddrLinkFilter.h"

#include <strings.h>

#include <cstring>

namespace wmultiavmp {

namespace {

constexpr size_t kMinItemLength = 6;

bool StartsWith(const char* item, size_t length, const char* kind)
{
    return length >= 3 && strncasecmp(item, kind, 3) == 0;
}

} // namespace

std::string CAddrLinkFilter::Filter(const char* text, bool keepTcp, bool keepKcp, bool keepUdp)
{
    if (!text)
        return {};
    if (!keepTcp && !keepUdp)
        return text;
    std::string result;
    const char* pos = text;
    while (*pos)
    {
        const char* separator = std::strchr(pos, ';');
        // The length takes in the ";", so the step at the loop's end lands on the next item; a
        // last item without ";" runs to the NUL. "TCP:a;" is 6 long and just passes the minimum.
        const size_t length = separator ? static_cast<size_t>(separator - pos) + 1 : std::strlen(pos);
        if (length >= kMinItemLength)
        {
            const bool keep = (keepTcp && StartsWith(pos, length, "TCP")) ||
                              (keepUdp && StartsWith(pos, length, "UDP")) ||
                              (keepKcp && StartsWith(pos, length, "KCP"));
            if (keep)
                result.append(pos, length);
        }
        pos += length;
    }
    return result;
}

} // namespace wmultiavmp
