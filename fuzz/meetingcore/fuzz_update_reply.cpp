// Arbitrary bytes as an update server's reply stream, fed to the update check's reply parser
// in reads of a size the first byte picks: the parser must decide once, or keep waiting,
// without reading past what it was given or holding more than a reply's limit.
#include "meetingcore/confctrl/ClientUpdate.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t step = (data[0] % 64) + 1;
    UpdateReplyParser parser("2.3.1.0");
    int decided = -1;
    for (size_t at = 1; at < size && decided < 0; at += step)
    {
        const size_t length = size - at < step ? size - at : step;
        decided = parser.Feed(data + at, static_cast<uint32_t>(length));
    }
    if (decided != -1 && decided != 0 && decided != 2 && decided != 3 && decided != 4)
        __builtin_trap();
    return 0;
}
