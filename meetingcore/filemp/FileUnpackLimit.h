// How large a received packed sub-file may grow when it is unpacked. The download protocol
// announces only the packed size, so the bound is that size times a ratio, and never more than
// an absolute ceiling; both are settings of the configuration centre. The default ratio lets
// through whatever this client's own packing (gzip level 1, about 230 to 1 at the most) makes,
// and the default ceiling is the largest sub-file a sender can announce.
#pragma once

#include <cstdint>

class IConfigCenter;

struct FileUnpackLimit
{
    static constexpr const char* kRatioKey = "filemp.unpack.ratio";
    static constexpr const char* kMaxBytesKey = "filemp.unpack.max.bytes";
    static constexpr uint64_t kDefaultRatio = 256;
    static constexpr uint64_t kDefaultMaxBytes = UINT32_MAX;
    // Larger ratios are held here, so that ratio times a 32-bit size cannot overflow.
    static constexpr uint64_t kMaxRatio = uint64_t{1} << 20;

    uint64_t ratio = kDefaultRatio;
    uint64_t maxBytes = kDefaultMaxBytes;

    // The defaults, with each setting that holds a positive integer in its place.
    static FileUnpackLimit FromConfig(IConfigCenter* config);
    // The most bytes a sub-file announced with this packed size may unpack to.
    uint64_t BoundFor(uint32_t packedSize) const;
};
