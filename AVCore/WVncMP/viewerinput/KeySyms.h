// The keysyms (X Window System key symbols, as RFB sends them) of the viewer's characters and
// modifier keys. Characters are the desktop's: control characters for Tab, Return, Escape and
// Backspace, and 0xF700-0xF7FF for the function keys.
#pragma once

#include <cstdint>

namespace vncview::input {

// Tab, Return, back-tab, Escape, Backspace and the arrow, F1-F12, Insert, forward Delete,
// Home, End and page keys become their keysyms; every other character is sent as it is.
uint32_t KeySymForCharacter(uint16_t character);

// The special-key keysyms.
inline constexpr uint32_t kXK_Escape = 0xFF1B;
inline constexpr uint32_t kXK_Pause = 0xFF13;
inline constexpr uint32_t kXK_Break = 0xFF6B;
inline constexpr uint32_t kXK_Print = 0xFF61;
inline constexpr uint32_t kXK_Execute = 0xFF62;
inline constexpr uint32_t kXK_Insert = 0xFF63;
inline constexpr uint32_t kXK_Delete = 0xFFFF;
inline constexpr uint32_t kXK_F1 = 0xFFBE;
inline constexpr uint32_t kXK_Caps_Lock = 0xFFE5;
inline constexpr uint32_t kXK_Control_L = 0xFFE3;
inline constexpr uint32_t kXK_Alt_L = 0xFFE9;
inline constexpr uint32_t kXK_Meta_L = 0xFFE7;

} // namespace vncview::input
