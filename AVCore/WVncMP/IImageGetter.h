// A component that can hand out a picture of what it shows or shares.
#pragma once

#include "framework/IUnknown.h"

// {3DB4DF30-4513-416A-A523-8878C82A72F6}
inline constexpr IID IID_IImageGetter = {0x3DB4DF30, 0x4513, 0x416A, {0xA5, 0x23, 0x88, 0x78, 0xC8, 0x2A, 0x72, 0xF6}};

class IImageGetter : public IUnknown
{
public:
    // The picture's bytes, owned by the component; null when it has none.
    virtual void* GetImage() = 0;

protected:
    ~IImageGetter() = default;
};
