// The solid sub-rectangle search shared by the RRE and Hextile encoders. Both walk the pixels
// in row order, skip the background, and cover each other pixel with the larger of a
// horizontal and a vertical block of its colour.
#pragma once

namespace rfb {

struct SubrectSize
{
    int w;
    int h;
};

// The block of colour pixels[y * width + x] that starts at (x, y): the horizontal run with
// every full-width row below it, or, when strictly larger, the vertical run in column x with
// every full-height column to its right (never wider than the horizontal run).
template <typename T>
SubrectSize findSolidSubrect(const T* pixels, int width, int height, int x, int y)
{
    const T c = pixels[y * width + x];
    const T* row = pixels + y * width;

    int sw = 1;
    while (x + sw < width && row[x + sw] == c)
        ++sw;

    int sh = 1;
    for (int j = y + 1; j < height; ++j) {
        const T* r = pixels + j * width + x;
        int i = 0;
        while (i < sw && r[i] == c)
            ++i;
        if (i < sw)
            break;
        ++sh;
    }

    int vh = sh;
    while (y + vh < height && pixels[(y + vh) * width + x] == c)
        ++vh;
    if (vh == sh)
        return {sw, sh};

    int vw = 1;
    for (int i = x + 1; i < x + sw; ++i) {
        int j = y;
        while (j < y + vh && pixels[j * width + i] == c)
            ++j;
        if (j < y + vh)
            break;
        ++vw;
    }
    if (sw * sh < vw * vh)
        return {vw, vh};
    return {sw, sh};
}

// Paints the rows of a found block below its first one with the background, so that the row
// scan does not cover them again; the first row is skipped by the scan itself.
template <typename T>
void clearSubrectBelow(T* pixels, int width, int x, int y, SubrectSize s, T background)
{
    for (int j = y + 1; j < y + s.h; ++j) {
        T* r = pixels + j * width + x;
        for (int i = 0; i < s.w; ++i)
            r[i] = background;
    }
}

} // namespace rfb
