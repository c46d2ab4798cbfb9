// Splits an Annex B byte stream into its NAL units (start codes removed), for the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace wvideo_test {

// (pointer, length) of each NAL unit, header byte first.
inline std::vector<std::pair<const uint8_t*, int32_t>> SplitAnnexB(const uint8_t* p, std::size_t n)
{
    std::vector<std::pair<const uint8_t*, int32_t>> units;
    std::size_t start = static_cast<std::size_t>(-1);
    std::size_t i = 0;
    while (i + 3 <= n) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1) {
            if (start != static_cast<std::size_t>(-1)) {
                std::size_t end = i;
                while (end > start && p[end - 1] == 0)
                    --end; // the zero of a four-byte start code
                units.emplace_back(p + start, static_cast<int32_t>(end - start));
            }
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start != static_cast<std::size_t>(-1) && start < n)
        units.emplace_back(p + start, static_cast<int32_t>(n - start));
    return units;
}

inline std::vector<int> NalTypes(const std::vector<uint8_t>& stream)
{
    std::vector<int> types;
    for (const auto& [p, len] : SplitAnnexB(stream.data(), stream.size()))
        if (len > 0)
            types.push_back(p[0] & 0x1F);
    return types;
}

} // namespace wvideo_test
