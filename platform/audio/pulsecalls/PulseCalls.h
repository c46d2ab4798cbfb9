// The calls of libpulse that the sound server, the default-device watcher and the sink monitor
// capture make are defined here, with PulseAudio's own declarations, and forward to the library,
// which is opened (with what it depends on) at the first call by whichever thread comes first and
// stays loaded to the process's end. Nothing of it is needed for the login window, and it brings
// nine libraries of its own (the sound file codecs among them) whose loading held up every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then fail as
// PulseAudio's own fail: those that make an object answer null, those that answer a status answer
// -PA_ERR_NOTSUPPORTED, pa_strerror answers a fixed text, the others do nothing.
#pragma once

namespace pulsecalls {

// The file name the library is opened by.
const char* LibraryFileName();

} // namespace pulsecalls
