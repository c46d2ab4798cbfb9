// What a recording keeps when a write of its file failed (a full disk). The writer makes
// fragmented MP4: the index of the tracks first, then fragments of about a second, each an index
// of its samples ("moof") followed by the samples ("mdat"). Every whole fragment after the index
// plays; a write that failed leaves at most the last one cut off. The salvage cuts the file back
// to the end of its last whole fragment and reads it back with the demuxer, so that a file is
// kept only when what is left of it plays.
#pragma once

#include <cstdint>
#include <string>

namespace wrecordfile {

// The end of the last whole fragment (a "moof" box followed by its "mdat" box) after the file's
// "moov" box, from the top-level box headers of the open file; 0 when there is none. Reads only
// box headers and checks every size against the file's length, so that any bytes are safe.
uint64_t WholeFragmentsEnd(int fd);

// Cuts the regular file at path back to WholeFragmentsEnd and answers the milliseconds of
// recording that the demuxer reads in what is left; 0 when nothing playable is left (the file
// is then as it was cut, for the caller to remove).
uint32_t SalvageFragments(const std::string& path);

} // namespace wrecordfile
