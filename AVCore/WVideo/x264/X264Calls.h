// The x264 calls the video encoder makes are defined here, with x264's own declarations, and
// forward to libx264, which is opened at the first of them by whichever thread comes first and
// stays loaded to the process's end: nothing of it is needed for the login window, and it was
// loaded at every start. A library that cannot be opened, or that lacks a call, is logged once;
// its calls then fail as x264's own fail: the encoder is not made (null), the presets, profiles
// and encoding answer -1, the others do nothing.
#pragma once

namespace x264calls {

// The file name the library is opened by: the soname of the x264 build the headers are of.
const char* LibraryFileName();

} // namespace x264calls
