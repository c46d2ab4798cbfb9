// The viewer's whole input path on a real screen: the host component made through the module
// list shares the display named by DISPLAY through the loopback desktop-share relay with one
// viewer component that draws into a fake toolkit view; the view's events go through the event
// filter (on a clock stepped by hand) and its connection to the viewer window's callbacks, then
// the viewer connection, the relay and the host, which injects them into the X server. The test
// thread is the input (main) thread. Given a frame sink, the viewer runs in memory mode instead
// and hands it its frames, without a view or filter. Given a parent of the application's own
// views, the viewer draws into a view the installed factory makes there, which brings its own
// filter. Given host parts, the host works on them instead of the display (a test host that
// keeps what it is told to inject). Used by the end-to-end tests and the latency benchmarks.
#pragma once

#include "FakeVncView.h"
#include "ViewerOwner.h"

#include "viewerinput/InputTimers.h"
#include "vnchost/HostPlatform.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class IComponentFactory;
class IVncFrameSink;
class ISessionManager2;
class IVncHostMP;
class IVncViewMP;

namespace testbed::share {
class ShareTestServer;
}

namespace e2e {

class ShareInputChain
{
public:
    // The fake view's size; the screen is letterboxed into it.
    static constexpr int kViewWidth = 800;
    static constexpr int kViewHeight = 600;

    // The framework's factory outlives the chain.
    explicit ShareInputChain(IComponentFactory* factory);
    ~ShareInputChain();
    ShareInputChain(const ShareInputChain&) = delete;
    ShareInputChain& operator=(const ShareInputChain&) = delete;

    struct Options
    {
        bool hostAcceptsInput = true;
        // The viewer in memory mode handing this sink its frames, with no view; null for the
        // view and its filter.
        IVncFrameSink* sink = nullptr;
        // How the host reaches the relay: reliable UDP (KCP) or TCP. The viewer takes TCP.
        bool hostOverKcp = true;
        // The parts the host works on; none for the component of the module list, which shares
        // and injects into the display.
        std::function<vnchost::HostPlatform()> hostParts = nullptr;
        // The viewer's parent (kViewWidth x kViewHeight) when the view is the application's own,
        // made by the factory the caller installed; null for the chain's fake view.
        void* viewParent = nullptr;
        // Whether the viewer sends keys and pointer events to the host; the meeting starts it
        // sending neither.
        bool viewerSendsInput = true;
    };
    // The host and the viewer through their handshakes and, with the fake view, the view made
    // and its filter in place. Empty when all is up; else what was not.
    std::string Start(const Options& options);

    // Input goes through the fake view: these need a chain started without a sink or parent.
    // The view point at which the filter's connection aims the screen pixel (x, y). The view
    // shows the screen at 5/8 of its size and events come at whole view points, so only pixels
    // whose coordinates are multiples of 8 are hit exactly.
    vncview::view::ViewPoint ViewPointFor(int x, int y) const;
    // A press and release of the left button over the screen pixel (x, y).
    void Click(int x, int y);
    // A key down and up per character, the shift key held around those typed with it (capitals
    // and the shifted signs of a US keyboard), as a toolkit view reports them.
    void Type(const std::u16string& text);
    // The frames the viewer presented to its view so far.
    size_t PresentedFrames() const;
    // Polls done every few milliseconds until it holds or timeout passed.
    bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) const;

private:
    static bool CountHostEvent(uint32_t, void*, uint64_t, uint32_t event, void* user);
    void Press(uint16_t character, uint32_t flags);

    IComponentFactory* m_factory;
    std::unique_ptr<testbed::share::ShareTestServer> m_server;
    // Before the views: the filter a view owns cancels its timers when the view goes.
    vncview::input::ManualInputTimers m_timers;
    // Installed only for the fake view.
    std::optional<vncviewtest::FakeViewFactory> m_views;
    viewrig::OwnerEvents m_owner;
    ISessionManager2* m_sessions = nullptr;
    IVncHostMP* m_host = nullptr;
    IVncViewMP* m_viewer = nullptr;
    std::atomic<int> m_hostLogins{0};
    std::shared_ptr<vncviewtest::FakeVncView> m_view;
    int m_parent = 0;
};

} // namespace e2e
