// The message type that desktop sharing adds to RFB's server messages.
#pragma once

namespace vncmp {

// The host announces a new pixel format: u8 10, three padding bytes, the 16-byte format.
inline constexpr int msgTypeServerPixelFormat = 10;

} // namespace vncmp
