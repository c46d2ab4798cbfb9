// How large a received packed sub-file may grow when it is unpacked, and how much one download
// may write in all. The download protocol announces only the packed size, so the bound is that
// size times a ratio, and never more than an absolute ceiling; all are settings of the
// configuration centre. The default ratio lets through whatever this client's own packing
// (gzip level 1, about 230 to 1 at the most) makes, and the default ceiling is the largest
// sub-file a sender can announce. Downloads the user did not start (whiteboard pictures and page
// backgrounds, fetched on every client as soon as someone shares them) have a far lower ceiling,
// a total, and a total for all of them in one meeting: they are pictures, and a sender must not
// fill every participant's disk.
#pragma once

#include <cstdint>

class IConfigCenter;

struct FileUnpackLimit
{
    static constexpr const char* kRatioKey = "filemp.unpack.ratio";
    static constexpr const char* kMaxBytesKey = "filemp.unpack.max.bytes";
    static constexpr const char* kUnattendedMaxBytesKey = "filemp.unattended.unpack.max.bytes";
    static constexpr const char* kUnattendedTotalBytesKey = "filemp.unattended.total.max.bytes";
    static constexpr const char* kUnattendedMeetingBytesKey = "filemp.unattended.meeting.max.bytes";
    static constexpr uint64_t kDefaultRatio = 256;
    static constexpr uint64_t kDefaultMaxBytes = UINT32_MAX;
    static constexpr uint64_t kDefaultUnattendedMaxBytes = uint64_t{64} << 20;
    static constexpr uint64_t kDefaultUnattendedTotalBytes = uint64_t{512} << 20;
    // Four downloads at their total: far more pictures than any meeting shows.
    static constexpr uint64_t kDefaultUnattendedMeetingBytes = uint64_t{2} << 30;
    // Larger ratios are held here, so that ratio times a 32-bit size cannot overflow.
    static constexpr uint64_t kMaxRatio = uint64_t{1} << 20;

    uint64_t ratio = kDefaultRatio;
    uint64_t maxBytes = kDefaultMaxBytes;
    // What one download may write in all, its sub-files as received and as unpacked.
    uint64_t totalBytes = UINT64_MAX;
    // What all such downloads of one meeting may write together.
    uint64_t meetingBytes = UINT64_MAX;

    // The defaults, with each setting that holds a positive integer in its place. unattended:
    // the limits of a download the user did not start.
    static FileUnpackLimit FromConfig(IConfigCenter* config, bool unattended = false);
    // The most bytes a sub-file announced with this packed size may unpack to.
    uint64_t BoundFor(uint32_t packedSize) const;
};
