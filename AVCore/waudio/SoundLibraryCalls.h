// The calls of PortAudio, ALSA and JACK that the audio library makes are defined here, with the
// libraries' own declarations, and forward to the library of the call, which is opened (with what
// it depends on) at its first call by whichever thread comes first and stays loaded to the
// process's end. Nothing of them is needed for the login window, and the three with the Berkeley
// database JACK brings were loaded, and their symbols looked up, at every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then fail as
// the library's own fail: those that find an object answer null, those that answer a status answer
// paNotInitialized (PortAudio) or -ENOSYS (ALSA), the texts of errors are a fixed text, the others
// do nothing.
#pragma once

namespace soundcalls {

enum class SoundLibrary
{
    PortAudio, // libportaudio
    Alsa,      // libasound
    Jack,      // libjack
};

// The file name the library is opened by.
const char* LibraryFileName(SoundLibrary library);

} // namespace soundcalls
