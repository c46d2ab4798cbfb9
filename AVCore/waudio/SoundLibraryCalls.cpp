// The forwarding definitions.
#include "waudio/SoundLibraryCalls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <cerrno>
#include <string>

namespace soundcalls {

namespace {

// Given to each LazyLibrary as the function that reports a library or call that could not be
// found.
void LogMissing(const std::string& text)
{
    KES_LOGW("audio: %s\n", text.c_str());
}

// The sonames have stayed at these since PortAudio v19, ALSA 1.0 and JACK 0.100.
WBASELIB::LazyLibrary& Library(SoundLibrary library)
{
    // Each library has one object, a local static: it is constructed when control first reaches
    // it, and the language makes that construction thread-safe. The second argument is the status
    // its calls answer when they cannot be forwarded.
    switch (library)
    {
    case SoundLibrary::PortAudio:
    {
        static WBASELIB::LazyLibrary portAudio("libportaudio.so.2", paNotInitialized, &LogMissing);
        return portAudio;
    }
    case SoundLibrary::Alsa:
    {
        static WBASELIB::LazyLibrary alsa("libasound.so.2", -ENOSYS, &LogMissing);
        return alsa;
    }
    case SoundLibrary::Jack:
        break;
    }
    // Kept outside the switch so that the function returns a library on every path.
    static WBASELIB::LazyLibrary jack("libjack.so.0", -ENOSYS, &LogMissing);
    return jack;
}

WBASELIB::LazyLibrary& PortAudio()
{
    return Library(SoundLibrary::PortAudio);
}

} // namespace

const char* LibraryFileName(SoundLibrary library)
{
    return Library(library).FileName().c_str();
}

} // namespace soundcalls

using soundcalls::Library;
using soundcalls::PortAudio;
using soundcalls::SoundLibrary;
using WBASELIB::Forward;

extern "C" {

// The template argument names this definition itself and so can only supply the signature; the
// library's function is found by the string. The two have to be changed together, here and in
// every call below.
PaError Pa_Initialize(void)
{
    return Forward<&Pa_Initialize>(PortAudio(), "Pa_Initialize");
}

PaError Pa_Terminate(void)
{
    return Forward<&Pa_Terminate>(PortAudio(), "Pa_Terminate");
}

const char* Pa_GetErrorText(PaError errorCode)
{
    // The fallback keeps the result printable, since callers may pass it straight to a text
    // format.
    const char* text = Forward<&Pa_GetErrorText>(PortAudio(), "Pa_GetErrorText", errorCode);
    return text ? text : "no PortAudio library";
}

PaDeviceIndex Pa_GetDeviceCount(void)
{
    // Without the library the count is paNotInitialized, which is negative, so a loop from 0 up to
    // it does not run.
    return Forward<&Pa_GetDeviceCount>(PortAudio(), "Pa_GetDeviceCount");
}

PaDeviceIndex Pa_GetDefaultInputDevice(void)
{
    // On failure this is paNotInitialized rather than paNoDevice, so test for a negative index
    // instead of comparing with paNoDevice.
    return Forward<&Pa_GetDefaultInputDevice>(PortAudio(), "Pa_GetDefaultInputDevice");
}

PaDeviceIndex Pa_GetDefaultOutputDevice(void)
{
    return Forward<&Pa_GetDefaultOutputDevice>(PortAudio(), "Pa_GetDefaultOutputDevice");
}

const PaDeviceInfo* Pa_GetDeviceInfo(PaDeviceIndex device)
{
    return Forward<&Pa_GetDeviceInfo>(PortAudio(), "Pa_GetDeviceInfo", device);
}

PaError Pa_IsFormatSupported(const PaStreamParameters* inputParameters, const PaStreamParameters* outputParameters,
                             double sampleRate)
{
    // Success is paFormatIsSupported, which is 0, so a missing library reads as an unsupported
    // format.
    return Forward<&Pa_IsFormatSupported>(PortAudio(), "Pa_IsFormatSupported", inputParameters, outputParameters,
                                          sampleRate);
}

PaError Pa_OpenStream(PaStream** stream, const PaStreamParameters* inputParameters,
                      const PaStreamParameters* outputParameters, double sampleRate, unsigned long framesPerBuffer,
                      PaStreamFlags streamFlags, PaStreamCallback* streamCallback, void* userData)
{
    return Forward<&Pa_OpenStream>(PortAudio(), "Pa_OpenStream", stream, inputParameters, outputParameters, sampleRate,
                                   framesPerBuffer, streamFlags, streamCallback, userData);
}

PaError Pa_StartStream(PaStream* stream)
{
    return Forward<&Pa_StartStream>(PortAudio(), "Pa_StartStream", stream);
}

PaError Pa_CloseStream(PaStream* stream)
{
    return Forward<&Pa_CloseStream>(PortAudio(), "Pa_CloseStream", stream);
}

int snd_lib_error_set_handler(snd_lib_error_handler_t handler)
{
    return Forward<&snd_lib_error_set_handler>(Library(SoundLibrary::Alsa), "snd_lib_error_set_handler", handler);
}

const char* snd_strerror(int errnum)
{
    // Also covers the -ENOSYS that the other ALSA call gives without the library: its text is then
    // this fixed one.
    const char* text = Forward<&snd_strerror>(Library(SoundLibrary::Alsa), "snd_strerror", errnum);
    return text ? text : "no ALSA library";
}

void jack_set_error_function(void (*func)(const char*))
{
    // There is no result to carry a failure: without the library the handler is simply not
    // installed.
    Forward<&jack_set_error_function>(Library(SoundLibrary::Jack), "jack_set_error_function", func);
}

void jack_set_info_function(void (*func)(const char*))
{
    Forward<&jack_set_info_function>(Library(SoundLibrary::Jack), "jack_set_info_function", func);
}

} // extern "C"
