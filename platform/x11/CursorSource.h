// The pointer's cursor as the screen shows it: its image, hotspot and position (XFixes), for
// drawing it into a grabbed picture.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform
{

// Premultiplied ARGB pixels, the screen position of the hotspot and the hotspot in the image.
struct CursorImage
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t xhot = 0;
    int32_t yhot = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> argb;
};

class ICursorSource
{
public:
    virtual ~ICursorSource() = default;
    // The cursor now; none when the server cannot tell.
    virtual std::optional<CursorImage> Current() = 0;
};

// Asks the display named by DISPLAY (or the one given); none without a display or XFIXES.
std::unique_ptr<ICursorSource> CreateX11CursorSource(const char* displayName = nullptr);

} // namespace platform
