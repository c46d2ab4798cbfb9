// UTF-8 of the desktop's UTF-16 key characters (for the key-equivalent lookup and descriptions).
#pragma once

#include <string>
#include <string_view>

namespace vncview::input {

// A lone surrogate half becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace vncview::input
