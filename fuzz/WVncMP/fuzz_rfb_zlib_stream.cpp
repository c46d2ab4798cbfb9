// A compressed block as a peer may send it: the first two bytes give the block's length, the
// rest is the compressed data. Inflation must end cleanly on any input.
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rdr/ZlibInStream.h"

#include <cstddef>
#include <cstdint>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    std::vector<uint8_t> copy(data + 2, data + size);
    const size_t claimed = static_cast<size_t>(data[0]) << 8 | data[1];
    rdr::MemInStream under(copy.data(), copy.size());
    rdr::ZlibInStream zis;
    try
    {
        zis.setUnderlying(&under, claimed);
        for (int i = 0; i < 1 << 16; ++i)
            (void)zis.readU8();
    }
    catch (const rdr::Exception&)
    {
    }
    try
    {
        zis.reset();
    }
    catch (const rdr::Exception&)
    {
    }
    return 0;
}
