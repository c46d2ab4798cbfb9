// The box walk that finds where a recording's whole fragments end, over any bytes as the file:
// it never reads past the file, and the end it answers lies within it and after a box header.
#include "FuzzCheck.h"

#include "WRecordFile/RecordSalvage.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    const int fd = ::memfd_create("salvage", MFD_CLOEXEC);
    if (fd < 0)
        return 0;
    if (size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size))
    {
        const uint64_t end = wrecordfile::WholeFragmentsEnd(fd);
        // A moov, a moof and an mdat header at the least.
        FUZZ_CHECK(end == 0 || (end >= 24 && end <= size));
    }
    ::close(fd);
    return 0;
}
