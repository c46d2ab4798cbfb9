// What a peer sends first in most messages: pixel formats, strings and plain integers. Every
// reader must stop at the end of the bytes with rdr::EndOfStream.
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"

#include <cstddef>
#include <cstdint>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> copy(data, data + size); // exact size: an over-read is a heap overflow
    rdr::MemInStream in(copy.data(), copy.size());
    try
    {
        while (true)
        {
            const uint8_t op = in.readU8();
            switch (op % 4)
            {
            case 0:
            {
                rfb::PixelFormat pf;
                pf.read(in);
                break;
            }
            case 1:
                (void)in.readString();
                break;
            case 2:
                (void)in.readU32();
                break;
            default:
                (void)in.readU16();
                break;
            }
        }
    }
    catch (const rdr::Exception&)
    {
    }
    return 0;
}
