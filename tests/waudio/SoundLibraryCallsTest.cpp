// PortAudio, ALSA and JACK are not loaded with the program but each by its first call, and the
// calls reach them.
#include "waudio/SoundLibraryCalls.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using soundcalls::SoundLibrary;

bool Loaded(SoundLibrary library)
{
    return kes_test::LibraryLoaded(soundcalls::LibraryFileName(library));
}

void Quiet(const char*) {}

TEST(SoundLibraryCallsTest, EachLibraryIsOpenedByItsFirstCallAndTheCallsReachIt)
{
    // This program makes no other call of them: nothing loaded them yet.
    EXPECT_FALSE(Loaded(SoundLibrary::Alsa));
    EXPECT_FALSE(Loaded(SoundLibrary::Jack));
    EXPECT_FALSE(Loaded(SoundLibrary::PortAudio));

    EXPECT_EQ(std::string(snd_strerror(-ENOENT)), "No such file or directory");
    EXPECT_TRUE(Loaded(SoundLibrary::Alsa));
    EXPECT_FALSE(Loaded(SoundLibrary::PortAudio));

    jack_set_error_function(&Quiet);
    jack_set_info_function(&Quiet);
    EXPECT_TRUE(Loaded(SoundLibrary::Jack));

    EXPECT_EQ(std::string(Pa_GetErrorText(paNoError)), "Success");
    EXPECT_EQ(std::string(Pa_GetErrorText(paInvalidChannelCount)), "Invalid number of channels");
    EXPECT_TRUE(Loaded(SoundLibrary::PortAudio));
    // Before Pa_Initialize the library answers for itself.
    EXPECT_EQ(Pa_GetDeviceCount(), paNotInitialized);
}

} // namespace
