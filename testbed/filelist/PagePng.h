// The page image the test file-list server's conversion makes every page from: a valid 8 x 6
// RGB PNG, small enough to keep in the source.
#pragma once

#include <array>
#include <cstdint>

namespace testbed::filelist {

inline constexpr int32_t kPagePngWidth = 8;
inline constexpr int32_t kPagePngHeight = 6;
extern const std::array<uint8_t, 152> kPagePng;

} // namespace testbed::filelist
