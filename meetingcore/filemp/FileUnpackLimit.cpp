#include "filemp/FileUnpackLimit.h"

#include "framework/IConfigCenter.h"

#include <algorithm>

FileUnpackLimit FileUnpackLimit::FromConfig(IConfigCenter* config)
{
    FileUnpackLimit limit;
    int64_t value = 0;
    if (config && config->GetInt(kRatioKey, &value) && value > 0)
        limit.ratio = std::min(static_cast<uint64_t>(value), kMaxRatio);
    value = 0;
    if (config && config->GetInt(kMaxBytesKey, &value) && value > 0)
        limit.maxBytes = static_cast<uint64_t>(value);
    return limit;
}

uint64_t FileUnpackLimit::BoundFor(uint32_t packedSize) const
{
    const uint64_t byRatio = std::min(ratio, kMaxRatio) * std::max<uint64_t>(packedSize, 1);
    return std::min(byRatio, maxBytes);
}
