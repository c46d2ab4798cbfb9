/*
 * Gets the width and height of a JPEG by letting libjpeg parse its header and nothing more.
 * ReadJpegSize owns the open file and zeroes the results on failure, while ReadHeader owns the
 * libjpeg state. A libjpeg error leaves through longjmp back into ReadHeader, which turns it into
 * false.
 */
#include "filemanager/JpegSize.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace filemanager {

namespace {

struct ErrorJump
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's default would exit the process on a malformed file.
[[noreturn]] void OnJpegError(j_common_ptr info)
{
    // info->err points at mgr, so the cast back to ErrorJump holds only while mgr stays its first
    // member.
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void Silence(j_common_ptr) {}

// Kept apart so that no object with a destructor lives across the setjmp.
bool ReadHeader(FILE* file, uint32_t* width, uint32_t* height)
{
    jpeg_decompress_struct info{};
    ErrorJump error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = &OnJpegError;
    error.mgr.output_message = &Silence;
    if (setjmp(error.jump))
    {
        // info starts zeroed, so this also works when the error struck before the decompressor was
        // complete.
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    const bool ok = jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
    if (ok)
    {
        *width = info.image_width;
        *height = info.image_height;
    }
    jpeg_destroy_decompress(&info);
    return ok;
}

} // namespace

bool ReadJpegSize(const std::string& path, uint32_t* width, uint32_t* height)
{
    *width = *height = 0;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file)
        return false;
    if (ReadHeader(file.get(), width, height))
        return true;
    *width = *height = 0;
    return false;
}

} // namespace filemanager
