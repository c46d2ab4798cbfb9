/*
 * Compares identifiers byte by byte and creates new ones from the system's random source.
 */
#include "framework/FrameGuid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

HRESULT FrameCreateGUID(GUID* id)
{
    if (!id)
        return E_POINTER;
    unsigned char bytes[sizeof(GUID)];
    size_t filled = 0;
    // getrandom may deliver fewer bytes than asked: after 10 of 16, the next round asks for 6.
    while (filled < sizeof(bytes))
    {
        const ssize_t n = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return E_FAIL;
        }
        filled += static_cast<size_t>(n);
    }
    std::memcpy(id, bytes, sizeof(bytes));
    return S_OK;
}
