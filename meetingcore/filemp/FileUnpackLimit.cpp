/*
 * Turns configuration settings into unpacking limits and computes the bound for one sub-file. A
 * missing, zero or negative setting leaves the default, and the attended and unattended ceilings
 * are read from separate keys, so neither changes the other.
 */
#include "filemp/FileUnpackLimit.h"

#include "framework/IConfigCenter.h"

#include <algorithm>

namespace {

// The setting's value when it holds a positive integer.
bool PositiveSetting(IConfigCenter* config, const char* key, uint64_t* value)
{
    int64_t read = 0;
    if (!config || !config->GetInt(key, &read) || read <= 0)
        return false;
    *value = static_cast<uint64_t>(read);
    return true;
}

} // namespace

FileUnpackLimit FileUnpackLimit::FromConfig(IConfigCenter* config, bool unattended)
{
    FileUnpackLimit limit;
    uint64_t value = 0;
    if (PositiveSetting(config, kRatioKey, &value))
        limit.ratio = std::min(value, kMaxRatio);
    if (unattended)
    {
        limit.maxBytes = kDefaultUnattendedMaxBytes;
        limit.totalBytes = kDefaultUnattendedTotalBytes;
        limit.meetingBytes = kDefaultUnattendedMeetingBytes;
        if (PositiveSetting(config, kUnattendedMaxBytesKey, &value))
            limit.maxBytes = value;
        if (PositiveSetting(config, kUnattendedTotalBytesKey, &value))
            limit.totalBytes = value;
        if (PositiveSetting(config, kUnattendedMeetingBytesKey, &value))
            limit.meetingBytes = value;
    }
    else if (PositiveSetting(config, kMaxBytesKey, &value))
    {
        limit.maxBytes = value;
    }
    return limit;
}

// With the default ratio 256, a packed size of 1000 gives 256000 bytes, and size 0 counts as 1 and
// gives 256. The ratio is clamped again because the field is public and can be set without
// FromConfig.
uint64_t FileUnpackLimit::BoundFor(uint32_t packedSize) const
{
    const uint64_t byRatio = std::min(ratio, kMaxRatio) * std::max<uint64_t>(packedSize, 1);
    return std::min(byRatio, maxBytes);
}
