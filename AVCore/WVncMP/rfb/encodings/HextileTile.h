// Hextile tile coding shared by the encoder and its tests: how a tile is classified and how
// its sub-rectangles are written.
#pragma once

#include <cstdint>

namespace rfb {

// Subencoding bits of a Hextile tile.
enum HextileBits : uint8_t {
    hextileRaw = 1,
    hextileBgSpecified = 2,
    hextileFgSpecified = 4,
    hextileAnySubrects = 8,
    hextileSubrectsColoured = 16,
};

template <typename T>
struct HextileClass
{
    // 0, hextileAnySubrects, or hextileAnySubrects | hextileSubrectsColoured.
    int type;
    T background;
    T foreground;
};

// Scans the tile for its first two colours; a third one makes the sub-rectangles coloured.
// The more frequent of the two is the background, the tile's first colour on a tie.
template <typename T>
HextileClass<T> classifyHextile(const T* pixels, int n)
{
    const T a = pixels[0];
    T b = a;
    int countA = 1;
    int countB = 0;
    int type = 0;
    for (int i = 1; i < n; ++i) {
        if (pixels[i] == a) {
            ++countA;
        } else if (countB == 0) {
            b = pixels[i];
            countB = 1;
            type = hextileAnySubrects;
        } else if (pixels[i] == b) {
            ++countB;
        } else {
            type |= hextileSubrectsColoured;
            break;
        }
    }
    if (countB > countA)
        return {type, b, a};
    return {type, a, b};
}

} // namespace rfb
