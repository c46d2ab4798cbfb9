/*
 * Turns the filter's pointer, key and modifier requests into calls on the view's callbacks, with
 * paste, update requests and titles handled around them. Setup stores the profile and host before
 * it registers with the filter. Each input call looks up the view and its callback afresh, so
 * nothing goes out until a view with a callback is attached. Update requests share one timer slot
 * and go out either at once or after a delay. The window, manager and general pasteboard are
 * optional and are tested before use.
 */
#include "viewerinput/RFBConnection.h"

#include "viewerinput/EventFilter.h"
#include "viewerinput/KeySyms.h"
#include "WVncMP/view/CViewWindowView.h"
#include "log/Log.h"

#include <cmath>

namespace vncview::input {

namespace {

// The host of a server record that names none.
constexpr const char* kLoopbackHost = "localhost";

} // namespace

RFBConnection::RFBConnection(EventFilter& filter, IInputTimers& timers)
    : m_filter(filter), m_timers(timers), m_requestUpdate(&view::CViewWindowView::srequestUpdatecb)
{
}

RFBConnection::~RFBConnection()
{
    CloseDescriptor();
}

void RFBConnection::InitWithServer(IServerData* server, const viewerprefs::Profile& profile, IConnectionOwner* owner)
{
    // Prepare has to come first: FinishInit registers with the filter, which takes its emulation
    // scenarios from the profile stored here.
    Prepare(server, profile, owner);
    FinishInit(server);
}

void RFBConnection::InitWithFileHandle(int descriptor, IServerData* server, const viewerprefs::Profile& profile,
                                       IConnectionOwner* owner)
{
    // Closes a descriptor held from an earlier call before its number is overwritten; otherwise it
    // would leak.
    CloseDescriptor();
    m_descriptor = descriptor;
    InitWithServer(server, profile, owner);
}

void RFBConnection::Prepare(IServerData* server, const viewerprefs::Profile& profile, IConnectionOwner* owner)
{
    // Stored by value, so later changes to the caller's profile do not reach this connection.
    m_profile = profile;
    m_owner = owner;
    m_isFullscreen = false;
    m_host = server ? server->Host() : std::string();
    if (m_host.empty())
        m_host = kLoopbackHost;
}

void RFBConnection::FinishInit(IServerData* server)
{
    m_server = server;
    m_filter.SetConnection(this);
    if (m_server && m_server->Fullscreen())
        MakeConnectionFullscreen();
}

// ---- input ----

void RFBConnection::MouseAt(view::ViewPoint point, uint32_t buttons)
{
    const view::VncView* v = m_filter.GetView();
    if (!v)
        return;
    const view::VncView::PointerEventFn callback = v->PointerEventCB();
    const view::ViewRect rect = v->ImageRect();
    // 64-bit arithmetic lets the scaling below multiply before it divides, which keeps precision
    // without overflowing on large images.
    const int64_t W = v->ImageW(), H = v->ImageH();
    const auto ox = static_cast<int64_t>(rect.x), oy = static_cast<int64_t>(rect.y);
    const auto w = static_cast<int64_t>(rect.width), h = static_cast<int64_t>(rect.height);
    // Without an image or a callback there is nowhere to put the point.
    if (!callback || W <= 0 || H <= 0 || w <= 0 || h <= 0)
        return;
    const auto x = static_cast<int64_t>(point.x), y = static_cast<int64_t>(point.y);
    // The view is not flipped: the top image row lies at view y = oy + h.
    const int64_t X = W * (x - ox) / w;
    // With a 1920 x 1080 image shown in a 960 x 540 rectangle at (0, 0), the view point (480, 135)
    // gives X = 1920 * 480 / 960 = 960 and Y = 1080 * (540 - 135) / 540 = 810.
    const int64_t Y = H * (oy + h - y) / h;
    // An RFB pointer event carries each coordinate in 16 bits, hence the masks.
    callback(static_cast<int32_t>(X & 0xFFFF), static_cast<int32_t>(Y & 0xFFFF), static_cast<int32_t>(buttons));
}

void RFBConnection::SendKeySym(uint32_t keysym, bool pressed)
{
    const view::VncView* v = m_filter.GetView();
    if (!v)
        return;
    if (const view::VncView::KeyEventFn callback = v->KeyEventCB())
        callback(keysym, pressed);
}

void RFBConnection::SendKey(uint16_t character, bool pressed)
{
    SendKeySym(KeySymForCharacter(character), pressed);
}

void RFBConnection::SendModifier(uint32_t modifier, bool pressed)
{
    // Caps lock is the fallback: it has no case of its own, and any mask not listed below is sent
    // as caps lock too.
    uint32_t keysym = kXK_Caps_Lock;
    switch (modifier) {
    case view::kShiftKeyMask: keysym = m_profile ? m_profile->ShiftKeyCode() : 0; break;
    case view::kControlKeyMask: keysym = m_profile ? m_profile->ControlKeyCode() : 0; break;
    case view::kAlternateKeyMask: keysym = m_profile ? m_profile->AltKeyCode() : 0; break;
    case view::kCommandKeyMask: keysym = m_profile ? m_profile->CommandKeyCode() : 0; break;
    // Returning here keeps the numeric-pad flag from falling through to the caps lock default.
    case view::kNumericPadKeyMask: return;
    case view::kHelpKeyMask: keysym = kXK_F1; break;
    default: break;
    }
    SendKeySym(keysym, pressed);
}

void RFBConnection::SendCmdOptEsc()
{
    // The modifiers go down before Escape and come up after it in reverse order, so the server
    // sees Escape inside the chord and no key stays held.
    SendKeySym(kXK_Alt_L, true);
    SendKeySym(kXK_Meta_L, true);
    SendKeySym(kXK_Escape, true);
    SendKeySym(kXK_Escape, false);
    SendKeySym(kXK_Meta_L, false);
    SendKeySym(kXK_Alt_L, false);
}

void RFBConnection::SendCtrlAltDel()
{
    // Same nesting as SendCmdOptEsc: Delete is pressed and released while both modifiers are down.
    SendKeySym(kXK_Control_L, true);
    SendKeySym(kXK_Alt_L, true);
    SendKeySym(kXK_Delete, true);
    SendKeySym(kXK_Delete, false);
    SendKeySym(kXK_Alt_L, false);
    SendKeySym(kXK_Control_L, false);
}

// These keys are pressed only; the server sees no release.
void RFBConnection::SendPauseKeyCode() { SendKeySym(kXK_Pause, true); }
void RFBConnection::SendBreakKeyCode() { SendKeySym(kXK_Break, true); }
void RFBConnection::SendPrintKeyCode() { SendKeySym(kXK_Print, true); }
void RFBConnection::SendExecuteKeyCode() { SendKeySym(kXK_Execute, true); }
void RFBConnection::SendInsertKeyCode() { SendKeySym(kXK_Insert, true); }
void RFBConnection::SendDeleteKeyCode() { SendKeySym(kXK_Delete, true); }

bool RFBConnection::PasteFromPasteboard(const IPasteboard& pasteboard)
{
    const std::vector<std::string> types = pasteboard.Types();
    const char* chosen = nullptr;
    // The outer loop runs over our preference, not the pasteboard's order, so a string is chosen
    // even when file names are listed first.
    for (const char* wanted : {kStringPboardType, kFilenamesPboardType}) {
        for (const std::string& t : types)
            if (t == wanted) {
                chosen = wanted;
                break;
            }
        if (chosen)
            break;
    }
    if (!chosen) {
        KES_LOGT("No supported pasteboard type\n");
        return false;
    }
    const std::vector<std::u16string> strings = pasteboard.StringsForType(chosen);
    // Just the first string is typed. A supported type with no strings pastes empty text and still
    // returns true.
    m_filter.PasteString(strings.empty() ? std::u16string() : strings.front());
    return true;
}

void RFBConnection::Paste()
{
    if (m_generalPasteboard)
        PasteFromPasteboard(*m_generalPasteboard);
}

void RFBConnection::ClearAllEmulationStates()
{
    m_filter.ClearAllEmulationStates();
    m_lastMask = 0;
}

// ---- drawing and updates ----

view::ViewRect RFBConnection::VisibleRect() const
{
    view::VncView* v = m_filter.GetView();
    int width = 0, height = 0;
    // Without a view, or when its size can't be read, the result is an empty rectangle.
    if (!v || !v->GetViewSize(&width, &height))
        return {};
    return {0, 0, static_cast<double>(width), static_cast<double>(height)};
}

void RFBConnection::PauseDrawing()
{
    if (m_window)
        m_window->SetFlushEnabled(false);
}

void RFBConnection::FlushDrawing()
{
    if (m_window) {
        // Flushing is enabled again before Flush, undoing PauseDrawing; the update request below
        // is queued even without a window.
        m_window->SetFlushEnabled(true);
        m_window->Flush();
    }
    QueueUpdateRequest();
}

void RFBConnection::QueueUpdateRequest()
{
    // In manual mode the automatic requests stop here; ManuallyUpdateFrameBuffer skips this test
    // and still gets through.
    if (!m_hasManualFrameBufferUpdates)
        DoQueueUpdateRequest();
}

void RFBConnection::ManuallyUpdateFrameBuffer()
{
    DoQueueUpdateRequest();
}

void RFBConnection::DoQueueUpdateRequest()
{
    if (m_updateRequested)
        return;
    // Set while the request is arranged; the cancel below clears it again.
    m_updateRequested = true;
    CancelFrameBufferUpdateRequest();
    // With a positive delay the request waits for a one-shot timer; with zero or less it is made
    // before this call returns.
    if (m_frameBufferUpdateSeconds > 0)
        m_frameUpdateTimer = m_timers.Schedule(m_frameBufferUpdateSeconds, false, [this] {
            // The timer drops itself before the request, which IInputTimers allows, so the slot is
            // free if the request leads to a new one being queued.
            m_frameUpdateTimer.reset();
            RequestFrameBufferUpdate();
        });
    else
        RequestFrameBufferUpdate();
}

void RFBConnection::CancelFrameBufferUpdateRequest()
{
    m_frameUpdateTimer.reset();
    m_updateRequested = false;
}

void RFBConnection::RequestFrameBufferUpdate()
{
    // Checked at the moment of sending, because a delayed request may come due after termination
    // has begun.
    if (m_requestUpdate && !m_terminating)
        m_requestUpdate();
}

// ---- titles and panels ----

void RFBConnection::SetDisplayName(const std::string& name)
{
    // The untranslated name is kept because SetNewTitle needs it as the key for a new translation.
    m_realDisplayName = name;
    m_titleString = m_manager ? m_manager->TranslateDisplayName(name, m_host) : name;
    if (m_window)
        m_window->SetTitle(m_titleString);
}

void RFBConnection::OpenNewTitlePanel()
{
    if (m_window)
        m_window->ShowNewTitlePanel(m_titleString);
}

void RFBConnection::SetNewTitle()
{
    if (!m_window)
        return;
    m_titleString = m_window->NewTitleFieldText();
    // Stored under the real name and host, the same pair SetDisplayName looks up, so the chosen
    // title can be found when that name arrives again.
    if (m_manager)
        m_manager->SetDisplayNameTranslation(m_titleString, m_realDisplayName, m_host);
    m_window->SetTitle(m_titleString);
    m_window->HideNewTitlePanel();
}

void RFBConnection::OpenOptions()
{
    // The statistic text is set first, so the panel already holds it when it appears.
    UpdateStatistics();
    if (m_window)
        m_window->ShowOptionPanel(m_titleString);
}

void RFBConnection::UpdateStatistics()
{
    if (m_window)
        m_window->SetStatisticText(kStatisticText);
}

void RFBConnection::RingBell()
{
    if (m_window)
        m_window->Beep();
}

} // namespace vncview::input
