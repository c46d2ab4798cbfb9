// Run inside xvfb-run at 1280 x 720 (see CMakeLists.txt): a click and a typed text given to the
// viewer's fake view travel through the event filter, its connection, the viewer component,
// the loopback desktop-share relay and the host component into a window on the real screen,
// or, when the host refuses remote input, nowhere.
#include "InputWindow.h"
#include "ShareInputChain.h"

#include "sessionmanager/FrameworkHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using x11_test::WindowEvent;
using namespace std::chrono_literals;

// The test window, well inside the screen and away from its letterbox edges. The click lands on
// a pixel the view's scale reaches exactly (see ShareInputChain::ViewPointFor).
constexpr int kWindowX = 200, kWindowY = 150, kWindowW = 640, kWindowH = 360;
constexpr int kClickX = 120, kClickY = 90;
const std::u16string kText = u"Hi there, X 42!";

class ViewerInputEndToEndPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
        ASSERT_TRUE(window.Open(kWindowX, kWindowY, kWindowW, kWindowH));
        ASSERT_TRUE(home.Start("kes-input-e2e"));
        chain = std::make_unique<e2e::ShareInputChain>(home.Factory());
    }

    void TearDown() override { chain.reset(); }

    // What arrives in the window, the first event within first and each next one within quiet
    // of the one before: button events as "[down 1 (x, y)]" and "[up 1 (x, y)]", key presses as
    // their text; key releases left out.
    std::string Arrivals(std::chrono::milliseconds first, std::chrono::milliseconds quiet)
    {
        std::string out;
        for (auto wait = first; const auto e = window.Next(wait); wait = quiet) {
            switch (e->kind) {
            case WindowEvent::Kind::ButtonDown:
            case WindowEvent::Kind::ButtonUp:
                out += std::string(e->kind == WindowEvent::Kind::ButtonDown ? "[down " : "[up ") +
                       std::to_string(e->button) + " (" + std::to_string(e->x) + ", " + std::to_string(e->y) + ")]";
                break;
            case WindowEvent::Kind::KeyDown:
                out += e->text;
                break;
            case WindowEvent::Kind::KeyUp:
                break;
            }
        }
        return out;
    }

    // Returns once the host has read everything the viewer sent before the call: the host
    // answers update requests in the order they come, behind the input before them, and the
    // viewer asks for the next update only when one arrived. So the second update after a
    // change of the screen answers a request sent after the call.
    void WaitUntilHostReadInput()
    {
        const size_t before = chain->PresentedFrames();
        uint32_t colour = 0x204060;
        bool shown = false;
        for (int i = 0; i < 300 && !shown; ++i) {
            window.Fill(colour += 0x010101);
            shown = chain->WaitFor([&] { return chain->PresentedFrames() >= before + 2; }, 100ms);
        }
        ASSERT_TRUE(shown) << "the viewer was shown no new pictures";
    }

    x11_test::InputWindow window;
    FrameworkHome home;
    std::unique_ptr<e2e::ShareInputChain> chain;
};

TEST_F(ViewerInputEndToEndPeer, AClickAndATypedTextArriveWhenTheHostTakesInput)
{
    ASSERT_EQ(chain->Start({.hostAcceptsInput = true}), "");
    window.Drain();
    chain->Click(kWindowX + kClickX, kWindowY + kClickY);
    chain->Type(kText);
    EXPECT_EQ(Arrivals(20s, 1s), "[down 1 (120, 90)][up 1 (120, 90)]Hi there, X 42!");
}

TEST_F(ViewerInputEndToEndPeer, NothingArrivesWhenTheHostRefusesInput)
{
    ASSERT_EQ(chain->Start({.hostAcceptsInput = false}), "");
    window.Drain();
    chain->Click(kWindowX + kClickX, kWindowY + kClickY);
    chain->Type(kText);
    WaitUntilHostReadInput();
    EXPECT_EQ(Arrivals(300ms, 300ms), "");
}

} // namespace
