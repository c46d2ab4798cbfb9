// The host's second interface: a picture of the whole main screen, for the caller's preview.
#pragma once

#include "framework/IUnknown.h"

#include <cstdint>

// {3DB4DF30-4513-416A-A523-8878C82A72F6}
inline constexpr IID IID_IImageGetter = {0x3DB4DF30, 0x4513, 0x416A, {0xA5, 0x23, 0x88, 0x78, 0xC8, 0x2A, 0x72, 0xF6}};

class IImageGetter : public IUnknown
{
public:
    // The main screen as packed 32-bit B, G, R, X rows, width x 4 bytes each; none when no
    // picture can be had. The pixels stay owned by the host and are valid until the next call
    // or StopHost; width and height, when asked for, receive the picture's size.
    virtual const uint8_t* GetImage(int32_t* width = nullptr, int32_t* height = nullptr) = 0;

protected:
    ~IImageGetter() = default;
};
