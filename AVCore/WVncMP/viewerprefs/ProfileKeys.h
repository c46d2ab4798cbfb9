// The keys of a connection profile's dictionary and of the viewer's user defaults, spelled once.
#pragma once

#include <string>

namespace viewerprefs::keys
{

inline constexpr const char* kPixelFormat = "PixelFormat";
inline constexpr const char* kEnableCopyRect = "EnableCopyRect";
inline constexpr const char* kEncodings = "Encodings";
inline constexpr const char* kEncodingId = "ID";
inline constexpr const char* kEncodingEnabled = "Enabled";
inline constexpr const char* kNewAltKey = "NewAltKey";
inline constexpr const char* kNewCommandKey = "NewCommandKey";
inline constexpr const char* kNewControlKey = "NewControlKey";
inline constexpr const char* kNewShiftKey = "NewShiftKey";
inline constexpr const char* kIsDefault = "IsDefault";
inline constexpr const char* kProfileName = "ProfileName";
// Only in profiles of version 0 preferences.
inline constexpr const char* kEnabledEncodings = "EnabledEncodings";

inline constexpr const char* kConnectProfiles = "ConnectProfiles";
inline constexpr const char* kKeyEquivalentScenarios = "KeyEquivalentScenarios";
inline constexpr const char* kVersion = "Version";
inline constexpr const char* kDefaultProfileNameString = "defaultProfileName";

// The per-button settings; the button's number (2 or 3) ends each key.
inline constexpr const char* kEmulationScenario = "Button%dEmulationScenario";
inline constexpr const char* kClickWhileHoldingModifier = "ClickWhileHoldingModifierForButton%d";
inline constexpr const char* kMultiTapModifier = "MultiTapModifierForButton%d";
inline constexpr const char* kMultiTapDelay = "MultiTapDelayForButton%d";
inline constexpr const char* kMultiTapCount = "MultiTapCountForButton%d";
inline constexpr const char* kTapAndClickModifier = "TapAndClickModifierForButton%d";
inline constexpr const char* kTapAndClickButtonSpeed = "TapAndClickButtonSpeedForButton%d";
inline constexpr const char* kTapAndClickTimeout = "TapAndClickTimeoutForButton%d";

} // namespace viewerprefs::keys

namespace viewerprefs
{

// The key of a per-button setting for button 2 or 3.
std::string ButtonKey(const char* pattern, int button);

} // namespace viewerprefs
