// The geometry of the user's screens, as the recording and desktop-sharing code asks for it.
// On Linux the main screen is the X11 root window of the default screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

struct ScreenSize
{
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const ScreenSize&) const = default;
};

class IScreenGeometry
{
public:
    virtual ~IScreenGeometry() = default;
    // The main screen's size in pixels; none when no display can be reached.
    virtual std::optional<ScreenSize> MainScreenSize() = 0;
};

// Reads the display named by DISPLAY (or the one given) each time it is asked, so a screen
// resized between two recordings is seen.
std::unique_ptr<IScreenGeometry> CreateX11ScreenGeometry(const char* displayName = nullptr);

// For a caller that asks on every frame, from one thread: keeps one connection and follows the
// screen's size through XRandR's screen-change events, so a question costs no round trip.
// Without RandR it asks the server each time. None without a display.
std::unique_ptr<IScreenGeometry> CreateX11WatchedScreenGeometry(const char* displayName = nullptr);

// A fixed answer, for tests of the code that asks.
class FixedScreenGeometry final : public IScreenGeometry
{
public:
    explicit FixedScreenGeometry(std::optional<ScreenSize> size) : m_size(size) {}
    std::optional<ScreenSize> MainScreenSize() override { return m_size; }
    void Set(std::optional<ScreenSize> size) { m_size = size; }

private:
    std::optional<ScreenSize> m_size;
};

} // namespace platform
