// The size reader of JPEG files that are about to be shared: libjpeg reports a malformed file
// through its error exit, which here jumps back instead of ending the process. Whatever the
// bytes, the reader answers, and a size only with success.
#include "FuzzCheck.h"
#include "ScratchFolder.h"

#include "filemanager/JpegSize.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string file = fuzzscratch::Folder("kes-fuzz-jpeg") + "picture.jpg";
    fuzzscratch::WriteFile(file, data, size);
    uint32_t width = 7;
    uint32_t height = 7;
    if (!filemanager::ReadJpegSize(file, &width, &height))
        FUZZ_CHECK(width == 0 && height == 0);
    return 0;
}
