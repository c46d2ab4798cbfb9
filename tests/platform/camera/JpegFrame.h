// A Motion JPEG frame for the fake device, made with libjpeg: one colour all over.
#pragma once

#include <cstdint>
#include <vector>

namespace camera_test {

std::vector<uint8_t> SolidJpeg(int width, int height, uint8_t r, uint8_t g, uint8_t b);

} // namespace camera_test
