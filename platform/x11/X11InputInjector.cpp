/*
 * Replays key, pointer and button events on the display through XTest, on a connection that the
 * injector owns. The factory hands over the connection only once the extension is found, and
 * closes it otherwise. Each method sends its request at once and does not check the outcome.
 */
#include "platform/x11/InputInjector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace platform
{

namespace
{

class X11InputInjector final : public IInputInjector
{
public:
    explicit X11InputInjector(Display* display) : m_display(display) {}
    ~X11InputInjector() override { XCloseDisplay(m_display); }
    X11InputInjector(const X11InputInjector&) = delete;
    X11InputInjector& operator=(const X11InputInjector&) = delete;

    void Key(uint32_t keysym, bool down) override
    {
        // Only the key is looked up, not the Shift state it would need, so modifiers have to
        // arrive as key events of their own. Zero means that no key carries the keysym.
        const KeyCode code = XKeysymToKeycode(m_display, keysym);
        if (code == 0)
            return;
        XTestFakeKeyEvent(m_display, code, down ? True : False, CurrentTime);
        // Xlib buffers requests, and nothing here waits for events or replies that would push them
        // out; without the flush the input could sit in the buffer.
        XFlush(m_display);
    }

    void Motion(int32_t x, int32_t y) override
    {
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), x, y, CurrentTime);
        XFlush(m_display);
    }

    void Button(uint32_t button, bool down) override
    {
        XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
        XFlush(m_display);
    }

    void NudgeDisplayAwake() override
    {
        XResetScreenSaver(m_display);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

} // namespace

std::unique_ptr<IInputInjector> CreateX11InputInjector(const char* displayName)
{
    Display* display = XOpenDisplay(displayName);
    if (!display)
        return nullptr;
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor))
    {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11InputInjector>(display);
}

} // namespace platform
