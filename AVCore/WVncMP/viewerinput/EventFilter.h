// The viewer's input stage: takes the view's mouse, wheel, key and modifier events and turns
// them into RFB pointer and key events for its connection. An ordered queue of held events lets
// it recognise the gestures that stand in for the middle and right buttons on a one-button
// mouse (click while holding a modifier, tapping a modifier several times, tapping a modifier
// and then clicking), and swallow or replace the held events once a gesture is recognised.
// Mouse moves are coalesced. Main (input) thread only; the view owns its filter and the filter
// owns its connection.
#pragma once

#include "viewerinput/InputTimers.h"
#include "viewerinput/QueuedEvent.h"
#include "WVncMP/view/VncView.h"
#include "viewerprefs/KeyEquivalentManager.h"
#include "viewerprefs/Profile.h"

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace vncview::input {

class RFBConnection;

class EventFilter final : public view::IViewEventFilter
{
public:
    // Cursor names the filter shows while a tap-and-click waits for its click.
    static constexpr const char* kCursorNormal = "rfbCursor";
    static constexpr const char* kCursorButton2 = "rfbCursor2";
    static constexpr const char* kCursorButton3 = "rfbCursor3";
    // A move that follows within this many seconds replaces the one before.
    static constexpr double kMouseMoveDelay = 0.05;

    // The timers and the key equivalents (none: no key is bound) outlive the filter. The filter
    // makes its connection with profile (the profile manager's default profile).
    EventFilter(IInputTimers& timers, const viewerprefs::Profile& profile,
                viewerprefs::KeyEquivalentManager* keyEquivalents = nullptr);
    // Releases every button, key and modifier still reported as pressed.
    ~EventFilter() override;
    EventFilter(const EventFilter&) = delete;
    EventFilter& operator=(const EventFilter&) = delete;

    // view::IViewEventFilter
    void MouseDown(const view::ViewEvent& e) override { QueueMouseDownEventFromEvent(e, 1); }
    void MouseUp(const view::ViewEvent& e) override { QueueMouseUpEventFromEvent(e, 1); }
    void RightMouseDown(const view::ViewEvent& e) override { QueueMouseDownEventFromEvent(e, 3); }
    void RightMouseUp(const view::ViewEvent& e) override { QueueMouseUpEventFromEvent(e, 3); }
    void OtherMouseDown(const view::ViewEvent& e) override;
    void OtherMouseUp(const view::ViewEvent& e) override;
    void MouseMoved(const view::ViewEvent& e) override;
    void MouseDragged(const view::ViewEvent& e) override { MouseMoved(e); }
    void RightMouseDragged(const view::ViewEvent& e) override { MouseMoved(e); }
    void OtherMouseDragged(const view::ViewEvent& e) override { MouseMoved(e); }
    void ScrollWheel(const view::ViewEvent& e) override;
    void KeyDown(const view::ViewEvent& e) override;
    void KeyUp(const view::ViewEvent& e) override;
    void FlagsChanged(const view::ViewEvent& e) override;

    // Types the text on the remote side (a line feed as a carriage return).
    void PasteString(const std::u16string& text);
    void ClearAllEmulationStates();
    // Queues releases for everything reported as pressed.
    void SynthesizeRemainingEvents();

    void SendAnyValidEventsToServerNow();
    void SendAllPendingQueueEntriesNow();
    void SendPendingQueueEntriesInRange(size_t start, size_t length);
    void DiscardAllPendingQueueEntries() { m_pending.clear(); }

    void QueueMouseDownEventFromEvent(const view::ViewEvent& e, int button);
    void QueueMouseUpEventFromEvent(const view::ViewEvent& e, int button);
    void QueueModifierPressed(uint32_t modifier, double timestamp);
    void QueueModifierReleased(uint32_t modifier, double timestamp);

    void ClearUnpublishedMouseMove() { m_unsentMouseMove = false; }
    void SendUnpublishedMouseMove();
    void HandleMouseTimer();

    // How many entries at the end of the queue the gesture of button 2 or 3 holds back.
    uint32_t HandleClickWhileHoldingForButton(int button);
    uint32_t HandleMultiTapForButton(int button);
    uint32_t HandleTapModifierAndClickForButton(int button);

    // A scenario: 0 none, 1 click while holding, 2 multi-tap, 3 tap modifier and click.
    void SetButton2EmulationScenario(int32_t scenario);
    void SetButton3EmulationScenario(int32_t scenario);
    void SetClickWhileHoldingModifier(uint32_t modifier, int button) { PerButton(button).clickWhileHoldingModifier = modifier; }
    void SetMultiTapModifier(uint32_t modifier, int button) { PerButton(button).multiTapModifier = modifier; }
    void SetMultiTapDelay(double seconds, int button) { PerButton(button).multiTapDelay = seconds; }
    void SetMultiTapCount(uint32_t count, int button) { PerButton(button).multiTapCount = count; }
    void SetTapAndClickModifier(uint32_t modifier, int button) { PerButton(button).tapAndClickModifier = modifier; }
    void SetTapAndClickButtonSpeed(double seconds, int button) { PerButton(button).tapAndClickButtonSpeed = seconds; }
    void SetTapAndClickTimeout(double seconds, int button) { PerButton(button).tapAndClickTimeout = seconds; }

    RFBConnection& Connection() { return *m_connection; }
    // Called by the connection while it is initialised: takes the profile's two scenarios.
    void SetConnection(RFBConnection* connection);
    view::VncView* GetView() const { return m_view; }
    // The view that owns the filter; not owned.
    void SetView(view::VncView* view);
    // The view as the key equivalents see it: whether its connection is full screen. Lives as
    // long as the filter.
    viewerprefs::IViewerView& KeyEquivalentView() { return m_keyView; }
    // The application became active: the next key handling re-reads caps lock.
    void ApplicationDidBecomeActive() { m_watchEventForCapsLock = true; }

    // State, for the connection and for tests.
    size_t PendingCount() const { return m_pending.size(); }
    uint32_t PressedButtons() const { return m_pressedButtons; }
    uint32_t PressedModifiers() const { return m_pressedModifiers; }
    uint32_t EmulationButton() const { return m_emulationButton; }
    // Puts the process-wide move counter back to its value at process start.
    static void ResetMoveCounter();

private:
    struct ButtonSettings
    {
        int32_t scenario = 0;
        uint32_t clickWhileHoldingModifier = 0;
        bool clickWhileHoldingModifierStillDown = false;
        uint32_t multiTapModifier = 0;
        double multiTapDelay = 0;
        uint32_t multiTapCount = 0;
        uint32_t tapAndClickModifier = 0;
        double tapAndClickButtonSpeed = 0;
        double tapAndClickTimeout = 0;
    };
    // The key-equivalent manager asks the view whether its connection is full screen.
    class KeyView final : public viewerprefs::IViewerView
    {
    public:
        explicit KeyView(EventFilter& filter) : m_filter(filter) {}
        std::optional<bool> ConnectionIsFullscreen() const override;

    private:
        EventFilter& m_filter;
    };

    ButtonSettings& PerButton(int button) { return m_buttons[button == 3 ? 1 : 0]; }
    void QueueKeyEvents(const view::ViewEvent& e, bool down);
    void SendEvent(const QueuedEvent& e);
    void SendMouseEvent(const QueuedEvent& e);
    void SendKeyEvent(const QueuedEvent& e);
    void SendModifierEvent(const QueuedEvent& e);
    uint32_t SendAnyValidEventsToServerForButton(int button, int32_t scenario);
    void QueueEmulatedMouseDownForButton(int button, const QueuedEvent& basedOn);
    void ResetMultiTapTimer(bool fromTimer);
    void ResetTapModifierAndClick(bool fromTimer);
    void UpdateCapsLockStateIfNecessary();
    void UpdateConfigurationForButton(int button);
    void SynthesizeRemainingMouseUpEvents(double t);
    void SynthesizeRemainingKeyUpEvents(double t);
    void SynthesizeRemainingModifierUpEvents(double t);
    view::ViewPoint PointerPosition() const;
    void SetCursor(const char* name);

    IInputTimers& m_timers;
    viewerprefs::KeyEquivalentManager* m_keyEquivalents;
    KeyView m_keyView{*this};
    std::unique_ptr<RFBConnection> m_connection;
    view::VncView* m_view = nullptr;
    std::deque<QueuedEvent> m_pending;
    uint32_t m_queuedModifiers = 0;
    bool m_watchEventForCapsLock = false;
    std::set<uint16_t> m_pressedKeys;
    uint32_t m_pressedButtons = 0;
    uint32_t m_pressedModifiers = 0;
    std::array<ButtonSettings, 2> m_buttons{};
    uint32_t m_emulationButton = 1;
    std::unique_ptr<IInputTimer> m_multiTapTimer;
    std::unique_ptr<IInputTimer> m_tapAndClickTimer;
    std::unique_ptr<IInputTimer> m_mouseTimer;
    view::ViewPoint m_lastMousePoint{-1, -1};
    bool m_unsentMouseMove = false;
};

} // namespace vncview::input
