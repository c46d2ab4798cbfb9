// What pixel translation needs of the server's message writer: sending colour-map entries to
// the client. The server-side message writer implements it.
#pragma once

namespace rfb {

class ColourMap;

class ColourMapWriter
{
public:
    virtual ~ColourMapWriter() = default;
    // Sends entries firstColour .. firstColour + nColours - 1 of the map as one
    // SetColourMapEntries message.
    virtual void writeSetColourMapEntries(int firstColour, int nColours, ColourMap* colourMap) = 0;
};

} // namespace rfb
