// A colour map: index to 16-bit red, green and blue components.
#pragma once

namespace rfb {

class ColourMap
{
public:
    virtual ~ColourMap() = default;
    // Components in 0..65535; an index the map does not hold leaves the outputs unchanged.
    virtual void lookup(int index, int* r, int* g, int* b) = 0;
};

} // namespace rfb
