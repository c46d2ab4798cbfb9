// A window on the display named by DISPLAY that records the key and button events the X server
// delivers to it: an override-redirect window on top of everything, holding the input focus, so
// that what a remote desktop host injects through XTest lands in it. It can also repaint itself
// in one colour, so that the screen changes at a known place. Xlib stays in the source file,
// away from GoogleTest's names.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace x11_test {

struct WindowEvent
{
    enum class Kind
    {
        KeyDown,
        KeyUp,
        ButtonDown,
        ButtonUp,
    };
    Kind kind = Kind::KeyDown;
    // Of a button event, in the window's coordinates.
    int x = 0;
    int y = 0;
    unsigned button = 0;
    // Of a key press: the text the key makes with the modifiers held (XLookupString).
    std::string text;
    // When the event was read from the server.
    std::chrono::steady_clock::time_point at;
};

class InputWindow
{
public:
    InputWindow();
    ~InputWindow();
    InputWindow(const InputWindow&) = delete;
    InputWindow& operator=(const InputWindow&) = delete;

    // Maps the window at (x, y) on the screen, raised, with the input focus; false without a
    // display.
    bool Open(int x, int y, int width, int height);
    // The next key or button event, waiting up to timeout; pointer motion is passed over.
    std::optional<WindowEvent> Next(std::chrono::milliseconds timeout);
    // Throws away every event received so far.
    void Drain();
    // Paints the whole window in one colour (0xRRGGBB) and waits until the server did it.
    void Fill(uint32_t rgb);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace x11_test
