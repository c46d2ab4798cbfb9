/*
 * Turns the view's input events into queue entries and passes them to the connection, holding back
 * those that may begin an emulated press of button 2 or 3. Handlers append to m_pending and call
 * SendAnyValidEventsToServerNow, which asks one recogniser per button how many entries to hold. A
 * recogniser may also replace the entries with an emulated press. Sending updates
 * m_pressedButtons, m_pressedKeys and m_pressedModifiers, which filter out unmatched releases and
 * tell the destructor what is still down. Pointer moves bypass the queue: the latest one waits in
 * m_lastMousePoint until a timer, a forced move or a key sends it.
 */
#include "viewerinput/EventFilter.h"

#include "viewerinput/RFBConnection.h"
#include "viewerinput/Utf16.h"
#include "log/Log.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <vector>

namespace vncview::input {

namespace {

// Shared by every filter of the process: the first move is sent at once, then every eleventh.
constexpr int kMoveCounterStart = 10;
std::atomic<int> g_moveCounter{kMoveCounterStart};

bool IsModifierPress(const QueuedEvent& e, uint32_t modifier)
{
    return e.Type() == kQueuedModifierDownEvent && e.Modifier() == modifier;
}

bool IsModifierRelease(const QueuedEvent& e, uint32_t modifier)
{
    return e.Type() == kQueuedModifierUpEvent && e.Modifier() == modifier;
}

} // namespace

void EventFilter::ResetMoveCounter()
{
    g_moveCounter = kMoveCounterStart;
}

std::optional<bool> EventFilter::KeyView::ConnectionIsFullscreen() const
{
    // nullopt means there is no connection to ask, which a caller can tell apart from a connection
    // in a window.
    return m_filter.m_connection ? std::optional<bool>(m_filter.m_connection->ConnectionIsFullscreen()) : std::nullopt;
}

EventFilter::EventFilter(IInputTimers& timers, const viewerprefs::Profile& profile,
                         viewerprefs::KeyEquivalentManager* keyEquivalents)
    : m_timers(timers), m_keyEquivalents(keyEquivalents)
{
    if (m_keyEquivalents)
        m_keyEquivalents->LoadScenarios();
    // m_connection is still null while the RFBConnection constructor runs and is set by the time
    // InitWithServer is called.
    m_connection = std::make_unique<RFBConnection>(*this, timers);
    m_connection->InitWithServer(nullptr, profile, nullptr);
}

EventFilter::~EventFilter()
{
    // The order matters. Held entries go out first, because the pressed sets change on sending and
    // the synthesised releases are built from them; a press still in the queue would otherwise get
    // no release. The releases are then sent directly, so no recogniser can hold them back.
    ResetMultiTapTimer(false);
    ResetTapModifierAndClick(false);
    SendAllPendingQueueEntriesNow();
    SynthesizeRemainingEvents();
    SendAllPendingQueueEntriesNow();
    m_mouseTimer.reset();
    // The manager may by now point to another filter's key view, which must stay in place.
    if (m_keyEquivalents && m_keyEquivalents->KeyRfbView() == &m_keyView)
        m_keyEquivalents->SetView(nullptr);
}

void EventFilter::SetConnection(RFBConnection* connection)
{
    // Takes just the two scenarios from the profile and does not store the connection. A null
    // connection or a missing profile leaves the current scenarios as they are.
    if (const viewerprefs::Profile* profile = connection ? connection->GetProfile() : nullptr) {
        SetButton2EmulationScenario(profile->Button2EmulationScenario());
        SetButton3EmulationScenario(profile->Button3EmulationScenario());
    }
}

void EventFilter::SetView(view::VncView* view)
{
    // A plain pointer, not owned. With null, PointerPosition answers a default point and SetCursor
    // does nothing.
    m_view = view;
    if (m_keyEquivalents)
        m_keyEquivalents->SetView(view ? &m_keyView : nullptr);
}

void EventFilter::SetButton2EmulationScenario(int32_t scenario)
{
    // Slot 0 of m_buttons belongs to button 2 and slot 1 to button 3.
    m_buttons[0].scenario = scenario;
    UpdateConfigurationForButton(2);
}

void EventFilter::SetButton3EmulationScenario(int32_t scenario)
{
    m_buttons[1].scenario = scenario;
    UpdateConfigurationForButton(3);
}

void EventFilter::UpdateConfigurationForButton(int button)
{
    // A scenario comes from the stored profile, which the user may have edited: an unknown one
    // turns the emulation off instead of ending the program.
    ButtonSettings& b = PerButton(button);
    if (b.scenario < 0 || b.scenario > 3) {
        KES_LOGT("unsupported emulation scenario for button %d", button);
        b.scenario = 0;
    }
}

view::ViewPoint EventFilter::PointerPosition() const
{
    return m_view ? m_view->CurrentPointerPosition() : view::ViewPoint{};
}

void EventFilter::SetCursor(const char* name)
{
    if (m_view)
        m_view->SetCursorTo(name);
}

// ---- mouse buttons ----

void EventFilter::OtherMouseDown(const view::ViewEvent& e)
{
    if (e.buttonNumber == 2)
        QueueMouseDownEventFromEvent(e, 2);
}

void EventFilter::OtherMouseUp(const view::ViewEvent& e)
{
    if (e.buttonNumber == 2)
        QueueMouseUpEventFromEvent(e, 2);
}

void EventFilter::QueueMouseDownEventFromEvent(const view::ViewEvent& e, int button)
{
    // An emulated press ends before any other press.
    if (m_emulationButton != 1)
        QueueMouseUpEventFromEvent(e, static_cast<int>(m_emulationButton));
    // The press may not go out as queued: a recogniser can swap a button 1 press for an emulated
    // one during the call below.
    m_pending.push_back(QueuedEvent::MouseDownEventForButton(button, e.location, e.timestamp));
    SendAnyValidEventsToServerNow();
}

void EventFilter::QueueMouseUpEventFromEvent(const view::ViewEvent& e, int button)
{
    // The value 1 means no emulation is running. After an emulated press of button 3, the physical
    // release of button 1 arrives here, is queued as a release of button 3, and the value returns
    // to 1.
    if (m_emulationButton != 1) {
        button = static_cast<int>(m_emulationButton);
        m_emulationButton = 1;
    }
    m_pending.push_back(QueuedEvent::MouseUpEventForButton(button, e.location, e.timestamp));
    SendAnyValidEventsToServerNow();
}

void EventFilter::QueueEmulatedMouseDownForButton(int button, const QueuedEvent& basedOn)
{
    // Queues without sending, because recognisers call this from inside
    // SendAnyValidEventsToServerNow; they then return 0 and that pass sends the entry. Remembering
    // the button lets the next release be rewritten to match.
    m_emulationButton = static_cast<uint32_t>(button);
    m_pending.push_back(QueuedEvent::MouseDownEventForButton(button, basedOn.LocationInWindow(), basedOn.Timestamp()));
}

// ---- modifiers ----

void EventFilter::FlagsChanged(const view::ViewEvent& e)
{
    const uint32_t now = e.modifierFlags & view::kDeviceIndependentModifierFlagsMask;
    // XOR leaves the flags that differ from the last queued state: shift before and shift plus
    // control now leave control, queued as a press. m_queuedModifiers follows what was queued,
    // while m_pressedModifiers follows what was sent, and the two differ while a gesture holds
    // entries.
    const uint32_t changed = m_queuedModifiers ^ now;
    m_queuedModifiers = now;
    static constexpr uint32_t kOrder[] = {view::kShiftKeyMask,    view::kControlKeyMask,    view::kAlternateKeyMask,
                                          view::kCommandKeyMask,  view::kCapsLockKeyMask,   view::kNumericPadKeyMask,
                                          view::kHelpKeyMask};
    // Flags that change together are queued one by one in this fixed order.
    for (const uint32_t flag : kOrder) {
        if (!(changed & flag))
            continue;
        if (now & flag)
            QueueModifierPressed(flag, e.timestamp);
        else
            QueueModifierReleased(flag, e.timestamp);
    }
}

void EventFilter::QueueModifierPressed(uint32_t modifier, double timestamp)
{
    m_pending.push_back(QueuedEvent::ModifierDownEvent(modifier, timestamp));
    SendAnyValidEventsToServerNow();
}

void EventFilter::QueueModifierReleased(uint32_t modifier, double timestamp)
{
    // Letting go of the modifier ends the run of emulated clicks that
    // HandleClickWhileHoldingForButton started. The release is still queued, but SendModifierEvent
    // drops it if the press was swallowed by the gesture.
    for (ButtonSettings& b : m_buttons)
        if (b.scenario == 1 && b.clickWhileHoldingModifierStillDown && modifier == b.clickWhileHoldingModifier)
            b.clickWhileHoldingModifierStillDown = false;
    m_pending.push_back(QueuedEvent::ModifierUpEvent(modifier, timestamp));
    SendAnyValidEventsToServerNow();
}

void EventFilter::UpdateCapsLockStateIfNecessary()
{
    if (!m_watchEventForCapsLock)
        return;
    // Cleared before the view is checked, so one setting of the flag allows one check, even
    // without a view.
    m_watchEventForCapsLock = false;
    if (!m_view)
        return;
    const uint32_t flags = m_view->CurrentModifierFlags();
    // Compares with what the server was sent. The made-up event carries the full flags, so
    // FlagsChanged also queues other modifiers that differ from the queued state.
    if ((flags & view::kCapsLockKeyMask) != (m_pressedModifiers & view::kCapsLockKeyMask)) {
        view::ViewEvent e;
        e.modifierFlags = flags;
        e.timestamp = m_timers.Now();
        FlagsChanged(e);
    }
}

// ---- keys ----

void EventFilter::KeyDown(const view::ViewEvent& e)
{
    // Runs first so that a caps lock change is queued ahead of the key, whose case depends on it
    // in SendKeyEvent.
    UpdateCapsLockStateIfNecessary();
    if (m_keyEquivalents && m_keyEquivalents->PerformEquivalentWithCharacters(Utf16ToUtf8(e.characters), e.modifierFlags)) {
        // The key ran a menu action: neither it nor what was held goes to the server.
        DiscardAllPendingQueueEntries();
        // The key's release will still arrive and be queued, but SendKeyEvent drops it when no
        // press of that value was sent.
        return;
    }
    QueueKeyEvents(e, true);
}

void EventFilter::KeyUp(const view::ViewEvent& e)
{
    UpdateCapsLockStateIfNecessary();
    QueueKeyEvents(e, false);
}

void EventFilter::QueueKeyEvents(const view::ViewEvent& e, bool down)
{
    // One event per character; the shorter of the two strings borrows from the longer.
    const std::u16string& chars = e.characters;
    const std::u16string& plain = e.charactersIgnoringModifiers;
    const size_t n = std::max(chars.size(), plain.size());
    for (size_t i = 0; i < n; ++i) {
        // With no characters and a plain string of "a", both values become "a".
        const uint16_t c = i < chars.size() ? chars[i] : plain[i];
        const uint16_t p = i < plain.size() ? plain[i] : chars[i];
        m_pending.push_back(down ? QueuedEvent::KeyDownEvent(c, p, e.timestamp)
                                 : QueuedEvent::KeyUpEvent(c, p, e.timestamp));
        SendAnyValidEventsToServerNow();
    }
}

void EventFilter::PasteString(const std::u16string& text)
{
    UpdateCapsLockStateIfNecessary();
    const double t = m_timers.Now();
    // Sends what was held, so older input reaches the server ahead of the text, and ends any
    // gesture in progress.
    ClearAllEmulationStates();
    const uint32_t remembered = m_pressedModifiers;
    for (uint16_t u : text) {
        // A line feed (10) is typed as a carriage return (13).
        if (u == 10)
            u = 13;
        m_pending.push_back(QueuedEvent::KeyDownEvent(u, u, t));
        m_pending.push_back(QueuedEvent::KeyUpEvent(u, u, t));
    }
    // Sent directly, without asking the recognisers, so the pasted text goes out in one run.
    SendAllPendingQueueEntriesNow();
    if (remembered & view::kCapsLockKeyMask)
        m_pressedModifiers |= view::kCapsLockKeyMask;
}

// ---- moves and wheel ----

void EventFilter::MouseMoved(const view::ViewEvent& e)
{
    // Dropping the old timer restarts the delay with each move, so the timer fires once the
    // pointer rests. The forced moves keep the server up to date during a long motion.
    m_mouseTimer.reset();
    m_lastMousePoint = e.location;
    m_unsentMouseMove = true;
    const int v = g_moveCounter.load();
    // From 10 the counter goes to 0, the next ten moves see 0 to 9 and wait, and the one after
    // sees 10 again. With a single filter, moves 1, 12 and 23 are sent at once.
    g_moveCounter = v == kMoveCounterStart ? 0 : v + 1;
    if (v == kMoveCounterStart) {
        KES_LOGT("Forced Mouse Move.");
        SendUnpublishedMouseMove();
    } else {
        KES_LOGT("Ignored Mouse Move.");
        m_mouseTimer = m_timers.Schedule(kMouseMoveDelay, false, [this] { HandleMouseTimer(); });
    }
}

void EventFilter::HandleMouseTimer()
{
    m_mouseTimer.reset();
    SendUnpublishedMouseMove();
    KES_LOGT("Sent Mouse Move.");
}

void EventFilter::SendUnpublishedMouseMove()
{
    // The flag makes a repeated call harmless, so key and modifier sending can call this first to
    // have the server see the pointer in place before the key.
    if (!m_unsentMouseMove)
        return;
    m_unsentMouseMove = false;
    m_connection->MouseAt(m_lastMousePoint, m_pressedButtons);
}

void EventFilter::ScrollWheel(const view::ViewEvent& e)
{
    // Flushes even entries held for a gesture, so the wheel turn cannot overtake them.
    SendAllPendingQueueEntriesNow();
    const view::ViewPoint at = PointerPosition();
    ClearUnpublishedMouseMove();
    // A wheel turn is a press and release of button 4 (up) or 5 (down); no turn counts as down.
    m_connection->MouseAt(at, m_pressedButtons | (e.deltaY > 0 ? 8u : 16u));
    // With button 1 held, a turn up sends mask 1 | 8 = 9 and then 1, so the held button stays
    // down.
    m_connection->MouseAt(at, m_pressedButtons);
}

// ---- the queue ----

void EventFilter::SendAnyValidEventsToServerNow()
{
    // Both recognisers run, button 2 first, and the second sees any change the first made to the
    // queue. The larger answer wins, counted from the end of the queue: a lone press of a
    // gesture's modifier gives a hold of 1 out of 1, so nothing is sent yet.
    const uint32_t h2 = SendAnyValidEventsToServerForButton(2, m_buttons[0].scenario);
    const uint32_t h3 = SendAnyValidEventsToServerForButton(3, m_buttons[1].scenario);
    const size_t hold = std::max(h2, h3);
    if (hold == 0)
        SendAllPendingQueueEntriesNow();
    else if (hold < m_pending.size())
        SendPendingQueueEntriesInRange(0, m_pending.size() - hold);
}

uint32_t EventFilter::SendAnyValidEventsToServerForButton(int button, int32_t scenario)
{
    // 0 is no emulation, 1 a click while the modifier is held, 2 several taps of the modifier, 3 a
    // tap of the modifier followed by a click. The answer is the number of entries to hold; 0 lets
    // everything go.
    switch (scenario) {
    case 0: return 0;
    case 1: return HandleClickWhileHoldingForButton(button);
    case 2: return HandleMultiTapForButton(button);
    case 3: return HandleTapModifierAndClickForButton(button);
    default:
        KES_LOGT("unsupported emulation scenario %d for button %d", scenario, button);
        return 0;
    }
}

void EventFilter::SendAllPendingQueueEntriesNow()
{
    SendPendingQueueEntriesInRange(0, m_pending.size());
}

void EventFilter::SendPendingQueueEntriesInRange(size_t start, size_t length)
{
    // A start past the end, which includes an empty queue, sends nothing; a length that is too
    // large is cut to what remains.
    if (start >= m_pending.size())
        return;
    length = std::min(length, m_pending.size() - start);
    const auto first = m_pending.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = first + static_cast<std::ptrdiff_t>(length);
    // The entries are copied and erased before the first is sent. If sending led back into the
    // queue, it would find neither invalid iterators nor entries that are already on their way.
    const std::vector<QueuedEvent> sending(first, last);
    m_pending.erase(first, last);
    for (const QueuedEvent& e : sending)
        SendEvent(e);
}

void EventFilter::SendEvent(const QueuedEvent& e)
{
    // Relies on the order of the type values: mouse types first, then keys, then modifiers. A new
    // type has to be placed in its group.
    if (e.Type() <= kQueuedMouse3UpEvent)
        SendMouseEvent(e);
    else if (e.Type() <= kQueuedKeyUpEvent)
        SendKeyEvent(e);
    else
        SendModifierEvent(e);
}

void EventFilter::SendMouseEvent(const QueuedEvent& e)
{
    // Even types are presses and odd ones releases, and a pair shares a bit: types 2 and 3 both
    // give 1 << 1 = 2.
    const uint32_t bit = 1u << (e.Type() / 2);
    const bool press = e.Type() % 2 == 0;
    const uint32_t mask = press ? m_pressedButtons | bit : m_pressedButtons & ~bit;
    // A press of a button already down or a release of one already up changes nothing and is
    // dropped. SynthesizeRemainingMouseUpEvents depends on this.
    if (mask == m_pressedButtons)
        return;
    m_pressedButtons = mask;
    // The button event carries its own position, so a pending move would only arrive late.
    ClearUnpublishedMouseMove();
    m_connection->MouseAt(e.LocationInWindow(), mask);
}

void EventFilter::SendKeyEvent(const QueuedEvent& e)
{
    // Held keys are recorded by the character without modifiers, so a release still finds its
    // press when shift changed in between.
    const uint16_t value = e.CharacterIgnoringModifiers();
    uint16_t key = value;
    // std::toupper is defined for unsigned char values, hence the limit of 0xFF. Under caps lock,
    // 97 ("a") is sent as 65 ("A").
    if ((m_pressedModifiers & view::kCapsLockKeyMask) && value <= 0xFF)
        key = static_cast<uint16_t>(std::toupper(value));
    // A repeated press is sent again, while a release goes out just for a value recorded as down.
    if (e.Type() == kQueuedKeyDownEvent) {
        SendUnpublishedMouseMove();
        m_pressedKeys.insert(value);
        m_connection->SendKey(key, true);
    } else if (m_pressedKeys.count(value)) {
        SendUnpublishedMouseMove();
        m_pressedKeys.erase(value);
        m_connection->SendKey(key, false);
    }
}

void EventFilter::SendModifierEvent(const QueuedEvent& e)
{
    const uint32_t flag = e.Modifier();
    // A press is sent without a check, but a release needs its flag in m_pressedModifiers. That
    // drops the release of a modifier whose press a gesture consumed.
    if (e.Type() == kQueuedModifierDownEvent) {
        SendUnpublishedMouseMove();
        m_pressedModifiers |= flag;
        m_connection->SendModifier(flag, true);
    } else if (m_pressedModifiers & flag) {
        SendUnpublishedMouseMove();
        m_pressedModifiers &= ~flag;
        m_connection->SendModifier(flag, false);
    }
}

// ---- gestures ----

uint32_t EventFilter::HandleClickWhileHoldingForButton(int button)
{
    // The modifier's press is held alone. If a button 1 press comes next, both entries are
    // replaced by the emulated press and the server never sees the modifier; with any other second
    // entry, the two go out in order.
    ButtonSettings& b = PerButton(button);
    const uint32_t m = b.clickWhileHoldingModifier;
    if (m_pending.size() == 1) {
        // A copy, because m_pending.clear() below would leave a reference dangling.
        const QueuedEvent e = m_pending[0];
        if (IsModifierPress(e, m))
            return 1;
        // Further clicks while the modifier stays down arrive alone in the queue, since its press
        // was consumed by the first click. The flag is what still marks them for emulation.
        if (b.clickWhileHoldingModifierStillDown && e.Type() == kQueuedMouse1DownEvent) {
            m_pending.clear();
            QueueEmulatedMouseDownForButton(button, e);
        }
        return 0;
    }
    if (m_pending.size() == 2) {
        const QueuedEvent e0 = m_pending[0], e1 = m_pending[1];
        if (IsModifierPress(e0, m) && e1.Type() == kQueuedMouse1DownEvent) {
            m_pending.clear();
            QueueEmulatedMouseDownForButton(button, e1);
            b.clickWhileHoldingModifierStillDown = true;
        }
    }
    return 0;
}

uint32_t EventFilter::HandleMultiTapForButton(int button)
{
    ButtonSettings& b = PerButton(button);
    // Each pass over the queue stops the timer, so a new entry restarts the wait or ends the
    // gesture.
    ResetMultiTapTimer(false);
    if (m_pending.empty())
        return 0;
    const uint32_t m = b.multiTapModifier;
    uint32_t k = 0;
    bool complete = false;
    for (const QueuedEvent& e : m_pending) {
        // The queue must be nothing but presses and releases of the one modifier, in turn. The
        // first entry that does not fit returns 0, which releases the taps held so far as ordinary
        // input.
        if (e.Modifier() != m)
            return 0;
        if (k % 2 == 0) {
            if (e.Type() != kQueuedModifierDownEvent)
                return 0;
            ++k;
        } else {
            if (e.Type() != kQueuedModifierUpEvent)
                return 0;
            ++k;
            // k counts matching entries, two per tap: with multiTapCount 2, press, release, press,
            // release makes k = 4 and 4 / 2 completes the gesture.
            if (k / 2 == b.multiTapCount) {
                complete = true;
                break;
            }
        }
    }
    if (complete) {
        // The taps are dropped and replaced by a full click at the present pointer position. For
        // button 3 the added bit is 1 << 2 = 4, set in the first call and gone in the second.
        m_pending.clear();
        const view::ViewPoint at = PointerPosition();
        ClearUnpublishedMouseMove();
        m_connection->MouseAt(at, m_pressedButtons | (1u << (button - 1)));
        m_connection->MouseAt(at, m_pressedButtons);
        return 0;
    }
    // k is even after a release, and just then does the wait for another tap begin. While the
    // modifier is down no timer runs, and its press stays held until another entry arrives.
    if (k % 2 == 0)
        m_multiTapTimer = m_timers.Schedule(b.multiTapDelay, false, [this] { ResetMultiTapTimer(true); });
    return k;
}

void EventFilter::ResetMultiTapTimer(bool fromTimer)
{
    // With fromTimer the next tap came too late, so the held taps are sent as ordinary modifier
    // input. Without it the wait is merely cancelled and the queue is left to the caller.
    m_multiTapTimer.reset();
    if (fromTimer)
        SendAllPendingQueueEntriesNow();
}

uint32_t EventFilter::HandleTapModifierAndClickForButton(int button)
{
    // Expects press and release of the modifier, then a button 1 press. Pointer moves do not enter
    // the queue, so moving between the tap and the click does not break the gesture.
    ButtonSettings& b = PerButton(button);
    if (m_pending.empty())
        return 0;
    const uint32_t m = b.tapAndClickModifier;
    const QueuedEvent e0 = m_pending[0];
    if (!IsModifierPress(e0, m))
        return 0;
    if (m_pending.size() >= 2) {
        const QueuedEvent e1 = m_pending[1];
        // A modifier held longer than tapAndClickButtonSpeed was not a tap, so its entries are
        // released as ordinary input.
        if (!IsModifierRelease(e1, m) || e1.Timestamp() - e0.Timestamp() > b.tapAndClickButtonSpeed)
            return 0;
        // Started once, when the tap is complete; a later pass does not extend it. The changed
        // cursor shows that the next click will be emulated.
        if (!m_tapAndClickTimer) {
            m_tapAndClickTimer =
                m_timers.Schedule(b.tapAndClickTimeout, false, [this] { ResetTapModifierAndClick(true); });
            SetCursor(button == 2 ? kCursorButton2 : kCursorButton3);
        }
    }
    // The third entry settles the gesture. One that is neither a click nor Escape leaves the queue
    // untouched, and returning 0 sends the tap and that entry in order.
    if (m_pending.size() >= 3) {
        const QueuedEvent e2 = m_pending[2];
        if (e2.Type() == kQueuedMouse1DownEvent) {
            m_pending.clear();
            QueueEmulatedMouseDownForButton(button, e2);
        } else if (e2.Type() == kQueuedKeyDownEvent && e2.Character() == 27) {
            // Escape cancels the gesture: nothing of it is sent.
            m_pending.clear();
        }
        // Passes false because the caller sends the queue itself once this returns 0.
        ResetTapModifierAndClick(false);
        return 0;
    }
    // One or two entries are here, and both belong to the gesture, so the whole queue is held.
    return static_cast<uint32_t>(m_pending.size());
}

void EventFilter::ResetTapModifierAndClick(bool fromTimer)
{
    // Puts the normal cursor back on a timeout as well as on a cancel; a timeout also sends the
    // held tap.
    m_tapAndClickTimer.reset();
    SetCursor(kCursorNormal);
    if (fromTimer)
        SendAllPendingQueueEntriesNow();
}

// ---- state resets ----

void EventFilter::ClearAllEmulationStates()
{
    // Held entries are sent, not discarded. The queue is empty afterwards, so the two timers need
    // just cancelling.
    SendAllPendingQueueEntriesNow();
    m_emulationButton = 1;
    for (ButtonSettings& b : m_buttons)
        b.clickWhileHoldingModifierStillDown = false;
    ResetMultiTapTimer(false);
    ResetTapModifierAndClick(false);
}

void EventFilter::SynthesizeRemainingEvents()
{
    // Queues the releases without sending them; the caller has to flush the queue.
    const double t = m_timers.Now();
    SynthesizeRemainingMouseUpEvents(t);
    SynthesizeRemainingKeyUpEvents(t);
    SynthesizeRemainingModifierUpEvents(t);
}

void EventFilter::SynthesizeRemainingMouseUpEvents(double t)
{
    if (!m_pressedButtons)
        return;
    // Once any button is down, releases for all three are queued, and SendMouseEvent drops those
    // that do not apply.
    for (int button = 1; button <= 3; ++button)
        m_pending.push_back(QueuedEvent::MouseUpEventForButton(button, view::ViewPoint{0, 0}, t));
}

void EventFilter::SynthesizeRemainingKeyUpEvents(double t)
{
    // This loop just reads m_pressedKeys. Values are erased later, when SendKeyEvent sends the
    // releases, so the iteration is not disturbed.
    for (const uint16_t k : m_pressedKeys)
        m_pending.push_back(QueuedEvent::KeyUpEvent(k, k, t));
}

void EventFilter::SynthesizeRemainingModifierUpEvents(double t)
{
    if (!m_pressedModifiers)
        return;
    // Queued without looking at each flag, because SendModifierEvent skips the ones that are not
    // down.
    for (const uint32_t flag :
         {view::kShiftKeyMask, view::kControlKeyMask, view::kAlternateKeyMask, view::kCommandKeyMask})
        m_pending.push_back(QueuedEvent::ModifierUpEvent(flag, t));
}

} // namespace vncview::input
