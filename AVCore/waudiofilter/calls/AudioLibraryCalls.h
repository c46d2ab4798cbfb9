// The calls of the AMR-WB decoder and encoder and of WebRTC audio processing that the audio
// libraries make are defined here, with the libraries' own declarations, and forward to the
// library of the call, which is opened (with what it depends on) at its first call by whichever
// thread comes first and stays loaded to the process's end. Nothing of them is needed for the login
// window, and the three, WebRTC's two thousand relocations among them, were loaded at every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then fail as
// the library's own fail: those that make a state or an object answer null, the encoder's encode
// answers 0 bytes, the others do nothing.
#pragma once

namespace audiocalls {

enum class AudioLibrary
{
    AmrWbDecoder, // libopencore-amrwb
    AmrWbEncoder, // libvo-amrwbenc
    WebRtcAudioProcessing,
};

// The file name the library is opened by.
const char* LibraryFileName(AudioLibrary library);

} // namespace audiocalls
