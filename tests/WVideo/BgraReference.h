// swscale's BGRA picture (bytes B, G, R, A, top row first) of an I420 picture: the independent
// reference of what the view renderer presents.
#pragma once

#include <cstdint>
#include <vector>

namespace wvideo_test {

std::vector<uint8_t> SwscaleI420ToBgra(const std::vector<uint8_t>& i420, int width, int height);

} // namespace wvideo_test
