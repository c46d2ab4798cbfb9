// Where the memory viewer delivers the shared desktop: one call per presented frame, as an
// I420 (planar 4:2:0) picture.
#pragma once

#include <cstdint>

class IVncFrameSink
{
public:
    // bytes holds length bytes of a width x height I420 picture, valid only during the call.
    // The result is handed back to whoever asked for the frame to be presented.
    virtual intptr_t OnFrame(uint32_t width, uint32_t height, uint32_t length,
                             const uint8_t* bytes) = 0;

protected:
    ~IVncFrameSink() = default;
};
