// The pixel size of a JPEG file, read from its header only.
#pragma once

#include <cstdint>
#include <string>

namespace filemanager {

// False (and 0 x 0) for a file that cannot be opened or is no readable JPEG.
bool ReadJpegSize(const std::string& path, uint32_t* width, uint32_t* height);

} // namespace filemanager
