// Capture of a rectangle of the main screen: a grabber that copies the rectangle once (through
// shared memory where the server offers it, else XGetImage; at any screen depth), and a
// capture that grabs it at a frame rate on a thread of its own. Pictures are handed on as
// tightly packed BGRA rows (width x 4 bytes each), top row first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

struct ScreenRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A picture of the rectangle; valid only during the call that hands it over.
struct ScreenPicture
{
    const uint8_t* bgra = nullptr;
    uint32_t size = 0; // width x height x 4
    int32_t width = 0;
    int32_t height = 0;
};

class IScreenGrabber
{
public:
    virtual ~IScreenGrabber() = default;
    // Copies the rectangle as it is now; none when the server refused the copy.
    virtual std::optional<ScreenPicture> Grab() = 0;
};

// Connects to the display named by DISPLAY (or the one given). None when the display cannot be
// opened, the rectangle is empty or it does not lie wholly on the root window.
std::unique_ptr<IScreenGrabber> CreateX11ScreenGrabber(const ScreenRect& rect, const char* displayName = nullptr);

using ScreenPictureCallback = std::function<void(const ScreenPicture& picture)>;

// Grabs at the frame rate and calls back on its own thread until it is stopped or destroyed.
class IScreenCapture
{
public:
    virtual ~IScreenCapture() = default;
    // Stops and joins the thread: no callback runs once this returns. Never call it from the
    // callback, nor while holding a lock that the callback takes.
    virtual void Stop() = 0;
};

// Starts grabbing with the grabber at framesPerSecond (at least 1).
std::unique_ptr<IScreenCapture> StartScreenCapture(std::unique_ptr<IScreenGrabber> grabber, int32_t framesPerSecond,
                                                   ScreenPictureCallback callback);

} // namespace platform
