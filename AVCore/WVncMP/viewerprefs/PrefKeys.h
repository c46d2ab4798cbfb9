// The keys of the viewer's own preferences in the user defaults.
#pragma once

namespace viewerprefs::keys
{

// These strings are the names under which values already lie in the user defaults, so changing one
// makes a saved setting unreachable and the viewer falls back to whatever is registered.
inline constexpr const char* kDisplayFullscreenWarning = "DisplayFullscreenWarning";
inline constexpr const char* kFullscreenAutoscrollIncrement = "FullscreenAutoscrollIncrement";
inline constexpr const char* kFullscreenScrollbars = "FullscreenScrollbars";
inline constexpr const char* kPsMaxRects = "PS_MAXRECTS";
inline constexpr const char* kPsThreshold = "PS_THRESHOLD";
// The space belongs to the stored key; rewriting it in the style of the other keys would lose the
// saved choice.
inline constexpr const char* kRendezvousSetting = "Rendezvous Setting";
inline constexpr const char* kFrontFrameBufferUpdateSeconds = "FrontFrameBufferUpdateSeconds";
inline constexpr const char* kOtherFrameBufferUpdateSeconds = "OtherFrameBufferUpdateSeconds";
inline constexpr const char* kAutoReconnect = "AutoReconnect";
inline constexpr const char* kIntervalBeforeReconnect = "IntervalBeforeReconnect";
inline constexpr const char* kHostPreferences = "HostPreferences";
inline constexpr const char* kRfbLastHost = "RFBLastHost";

} // namespace viewerprefs::keys
