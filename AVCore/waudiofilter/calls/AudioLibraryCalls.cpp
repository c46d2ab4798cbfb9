// The forwarding definitions.
#include "waudiofilter/calls/AudioLibraryCalls.h"

#include "log/Log.h"
#include "wbase/LazyLibrary.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <string>

namespace audiocalls {

namespace {

// Handed to each LazyLibrary as its reporting function. The text goes in as an argument, not as
// the format, so a percent sign in it does no harm.
void LogMissing(const std::string& text)
{
    KES_LOGW("audio codecs: %s\n", text.c_str());
}

// The sonames have stayed at these since opencore-amr 0.1, vo-amrwbenc 0.1 and
// webrtc-audio-processing 0.2.
WBASELIB::LazyLibrary& Library(AudioLibrary library)
{
    // Each library object is a function-local static: it is made when its branch is first reached,
    // once even if several threads arrive together, and then shared by all the forwards to that
    // library.
    switch (library)
    {
    case AudioLibrary::AmrWbDecoder:
    {
        static WBASELIB::LazyLibrary decoder("libopencore-amrwb.so.0", 0, &LogMissing);
        return decoder;
    }
    case AudioLibrary::AmrWbEncoder:
    {
        static WBASELIB::LazyLibrary encoder("libvo-amrwbenc.so.0", 0, &LogMissing);
        return encoder;
    }
    // Leaves the switch for the shared return below, so the function returns a reference on every
    // path.
    case AudioLibrary::WebRtcAudioProcessing:
        break;
    }
    static WBASELIB::LazyLibrary webRtc("libwebrtc_audio_processing.so.1", 0, &LogMissing);
    return webRtc;
}

} // namespace

const char* LibraryFileName(AudioLibrary library)
{
    return Library(library).FileName().c_str();
}

} // namespace audiocalls

using audiocalls::AudioLibrary;
using audiocalls::Library;
using WBASELIB::Forward;

extern "C" {

// Defines the function under the name its header declares, so callers link to this one. The
// pointer in the template argument serves as the signature, and the string names the symbol; the
// two must be changed together.
void* D_IF_init(void)
{
    return Forward<&D_IF_init>(Library(AudioLibrary::AmrWbDecoder), "D_IF_init");
}

void D_IF_decode(void* state, const unsigned char* bits, short* synth, int bfi)
{
    // The state must come from D_IF_init above, which forwards to the same library object.
    Forward<&D_IF_decode>(Library(AudioLibrary::AmrWbDecoder), "D_IF_decode", state, bits, synth, bfi);
}

void D_IF_exit(void* state)
{
    Forward<&D_IF_exit>(Library(AudioLibrary::AmrWbDecoder), "D_IF_exit", state);
}

void* E_IF_init(void)
{
    return Forward<&E_IF_init>(Library(AudioLibrary::AmrWbEncoder), "E_IF_init");
}

// The arguments pass through unchanged, so their meaning and the result are those of the encoder
// library.
int E_IF_encode(void* state, int mode, const short* speech, unsigned char* out, int dtx)
{
    return Forward<&E_IF_encode>(Library(AudioLibrary::AmrWbEncoder), "E_IF_encode", state, mode, speech, out, dtx);
}

void E_IF_exit(void* state)
{
    Forward<&E_IF_exit>(Library(AudioLibrary::AmrWbEncoder), "E_IF_exit", state);
}

} // extern "C"

namespace webrtc {

// The one of the overloads the audio libraries call; the objects it makes are the library's, and
// their calls go through their own virtual tables.
AudioProcessing* AudioProcessing::Create()
{
    // The cast selects the overload without parameters, as the bare name would be ambiguous. Being
    // a C++ function it is exported under its mangled name, which encodes namespace, class and
    // parameter list, so another overload needs another string as well as another cast.
    return Forward<static_cast<AudioProcessing* (*)()>(&AudioProcessing::Create)>(
        Library(AudioLibrary::WebRtcAudioProcessing), "_ZN6webrtc15AudioProcessing6CreateEv");
}

} // namespace webrtc
