// Draws a BGRA picture on the root window of the display named by DISPLAY, at (x, y), so that
// a capture of the screen has known content. For tests under Xvfb (24-bit screens). Xlib's
// macros stay in the source file, away from GoogleTest's names.
#pragma once

#include <cstdint>
#include <vector>

namespace x11_test {

bool DrawRootPicture(const std::vector<uint8_t>& bgra, int width, int height, int x = 0, int y = 0);

} // namespace x11_test
