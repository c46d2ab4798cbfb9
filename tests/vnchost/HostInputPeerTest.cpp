// The host's input path into a real X server: Xvfb at 2560 x 1440, a window over the whole screen
// that records what XTest delivers. What must not arrive is checked by a marker event injected
// behind it: the marker must be the next event.
#include "platform/x11/InputInjector.h"
#include "vnchost/HostInput.h"
#include "vnchost/ShareGeometry.h"

#include <gtest/gtest.h>

// After gtest: Xlib's macros (None, Bool) break gtest's headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <memory>
#include <string>
#include <vector>

namespace vnchost
{
namespace
{

// Events injected through HostInput travel through the X server and come back to this window, so
// the tests read what was delivered and not merely what was called. SetUp has to finish mapping
// and focusing the window before the first injection.
class HostInputPeer : public testing::Test
{
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        const int screen = DefaultScreen(m_display);
        // The expected positions depend on this screen width, so another display must stop the
        // test here.
        ASSERT_EQ(DisplayWidth(m_display, screen), 2560);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
        m_window = XCreateWindow(m_display, RootWindow(m_display, screen), 0, 0, 2560, 1440, 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XEvent event;
        // Setting the focus on a window that is not yet viewable is an X error, so MapNotify is
        // awaited first. It arrives only because StructureNotifyMask was selected.
        do
            XNextEvent(m_display, &event);
        while (event.type != MapNotify);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        // Waits until the server has processed the focus change, so that the first injected key
        // goes to this window. False keeps events that are already queued.
        XSync(m_display, False);

        m_injector = platform::CreateX11InputInjector();
        ASSERT_NE(m_injector, nullptr);
        m_input = std::make_unique<HostInput>(*m_injector);
        const int32_t step = ScaleStep(2560, 1440);
        m_input->SetMapping(0, 0, step);
    }

    void TearDown() override
    {
        // HostInput was built on a reference to the injector, so it goes first.
        m_input.reset();
        m_injector.reset();
        // TearDown also runs when SetUp stopped early, and then the display may be null.
        if (m_display)
            XCloseDisplay(m_display);
    }

    // The next key or button event, as text; motion events are skipped unless asked for.
    std::string NextEvent(bool withMotion = false)
    {
        // XNextEvent blocks until something arrives, so this may be called only when an event is
        // due. That is why absence is tested with a marker and not by waiting.
        for (;;)
        {
            XEvent event;
            XNextEvent(m_display, &event);
            switch (event.type)
            {
            case KeyPress:
            case KeyRelease:
            {
                // Index 0 is the key's unshifted symbol, so the text names the physical key: '%'
                // reads as "5".
                const KeySym sym = XLookupKeysym(&event.xkey, 0);
                return std::string(event.type == KeyPress ? "press " : "release ") +
                       XKeysymToString(sym);
            }
            case ButtonPress:
            case ButtonRelease:
                return std::string(event.type == ButtonPress ? "button down " : "button up ") +
                       std::to_string(event.xbutton.button);
            case MotionNotify:
                if (withMotion)
                    return "move " + std::to_string(event.xmotion.x_root) + "," +
                           std::to_string(event.xmotion.y_root);
                break;
            default:
                break;
            }
        }
    }

    void ExpectKey(uint32_t keysym, const char* keyName)
    {
        SCOPED_TRACE(testing::Message() << std::hex << keysym);
        m_input->InjectKey(keysym, true);
        m_input->InjectKey(keysym, false);
        EXPECT_EQ(NextEvent(), std::string("press ") + keyName);
        EXPECT_EQ(NextEvent(), std::string("release ") + keyName);
    }

    void InjectMarker()
    {
        // Goes straight to the injector, past HostInput, so the marker doesn't depend on the
        // mapping under test.
        m_injector->Key(XK_z, true);
        m_injector->Key(XK_z, false);
    }

    void ExpectMarker()
    {
        EXPECT_EQ(NextEvent(), "press z");
        EXPECT_EQ(NextEvent(), "release z");
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    std::unique_ptr<platform::IInputInjector> m_injector;
    std::unique_ptr<HostInput> m_input;
};

TEST_F(HostInputPeer, KeyTable)
{
    // Shifted characters must press the same key as their unshifted partner, with no Shift added.
    // Some keys change on the way: the right-hand Shift 0xFFE2 arrives as Shift_L, Meta 0xFFE7 as
    // Alt_L and Alt 0xFFE9 as Super_L. The keypad 7, 0xFFB7, reads KP_Home because that is the
    // key's unshifted symbol.
    const struct
    {
        uint32_t keysym;
        const char* key;
    } cases[] = {
        {'a', "a"},
        {'A', "a"},
        {'q', "q"},
        {'Q', "q"},
        {'5', "5"},
        {'%', "5"},
        {')', "0"},
        {'?', "slash"},
        {'"', "apostrophe"},
        {'{', "bracketleft"},
        {' ', "space"},
        {0xFF0D, "Return"},
        {0xFF08, "BackSpace"},
        {0xFF52, "Up"},
        {0xFFB7, "KP_Home"},
        {0xFF8D, "KP_Enter"},
        {0xFFAB, "KP_Add"},
        {0xFFBE, "F1"},
        {0xFFC9, "F12"},
        {0xFFE2, "Shift_L"},
        {0xFFE4, "Control_L"},
        {0xFFE7, "Alt_L"},
        {0xFFE9, "Super_L"},
    };
    for (const auto& c : cases)
        ExpectKey(c.keysym, c.key);

    // This symbol has no key in the mapping. Had it produced an event, that event would arrive
    // before the marker.
    m_input->InjectKey(0x00E9, true);
    m_input->InjectKey(0x00E9, false);
    InjectMarker();
    ExpectMarker();
}

TEST_F(HostInputPeer, FrameBufferPositionLandsWhereItWasAimed)
{
    m_input->InjectPointer(0, 640, 360);
    // Motion has to be asked for, since NextEvent otherwise skips it. The step of 2 turns 640,360
    // into 1280,720.
    EXPECT_EQ(NextEvent(true), "move 1280,720");
}

TEST_F(HostInputPeer, ButtonMasks)
{
    m_input->InjectPointer(0x04, 10, 10);
    EXPECT_EQ(NextEvent(), "button down 3");
    // The mask is the state of all buttons, so a bit that was set before and is now clear means a
    // release.
    m_input->InjectPointer(0x00, 10, 10);
    EXPECT_EQ(NextEvent(), "button up 3");
    // Bit 3 is a wheel step, so a single message gives both press and release.
    m_input->InjectPointer(0x08, 10, 10);
    EXPECT_EQ(NextEvent(), "button down 4");
    EXPECT_EQ(NextEvent(), "button up 4");
    // Bits 3 and 4 together. Button 4 clicks again although its bit was already set in the
    // previous mask: wheel bits count in each message, not only when they change.
    m_input->InjectPointer(0x18, 10, 10);
    EXPECT_EQ(NextEvent(), "button down 4");
    EXPECT_EQ(NextEvent(), "button up 4");
    EXPECT_EQ(NextEvent(), "button down 5");
    EXPECT_EQ(NextEvent(), "button up 5");
}

} // namespace
} // namespace vnchost
