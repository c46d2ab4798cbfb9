// The keys a viewer can press on the shared desktop: each RFB key value (an X keysym) is looked
// up here and becomes the key that carries it, named by that key's unshifted keysym. Shifted
// symbols press their key (the viewer sends Shift itself); both Shift, both Control keys press
// the left one; Meta presses Alt and Alt presses Super, where a viewer's Option and Command keys
// sit. Keys not in the table are dropped.
#pragma once

#include <cstdint>
#include <optional>

namespace vnchost
{

inline constexpr uint32_t kHostKeyTableSize = 149;

// The key's unshifted keysym; none for a key that is not in the table.
std::optional<uint32_t> LookUpHostKey(uint32_t keysym);

} // namespace vnchost
