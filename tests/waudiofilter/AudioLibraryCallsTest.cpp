// The AMR-WB decoder and encoder and WebRTC audio processing are not loaded with the program but
// each by its first call, and the calls reach them.
#include "waudiofilter/calls/AudioLibraryCalls.h"

#include <opencore-amrwb/dec_if.h>
#include <vo-amrwbenc/enc_if.h>
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using audiocalls::AudioLibrary;

bool Loaded(AudioLibrary library)
{
    return kes_test::LibraryLoaded(audiocalls::LibraryFileName(library));
}

TEST(AudioLibraryCallsTest, EachLibraryIsOpenedByItsFirstCallAndTheCallsReachIt)
{
    // This program makes no other call of them: nothing loaded them yet.
    EXPECT_FALSE(Loaded(AudioLibrary::AmrWbDecoder));
    EXPECT_FALSE(Loaded(AudioLibrary::AmrWbEncoder));
    EXPECT_FALSE(Loaded(AudioLibrary::WebRtcAudioProcessing));

    void* encoder = E_IF_init();
    ASSERT_NE(encoder, nullptr);
    EXPECT_TRUE(Loaded(AudioLibrary::AmrWbEncoder));
    EXPECT_FALSE(Loaded(AudioLibrary::AmrWbDecoder));
    // 20 ms of silence at 23.85 kbit/s: one frame, its header and 60 bytes of speech bits.
    const short silence[320] = {};
    unsigned char frame[64] = {};
    const int written = E_IF_encode(encoder, 8, silence, frame, 0);
    E_IF_exit(encoder);
    EXPECT_EQ(written, 61);

    void* decoder = D_IF_init();
    ASSERT_NE(decoder, nullptr);
    EXPECT_TRUE(Loaded(AudioLibrary::AmrWbDecoder));
    short synth[320] = {1};
    D_IF_decode(decoder, frame, synth, 0);
    D_IF_exit(decoder);

    const std::unique_ptr<webrtc::AudioProcessing> processing(webrtc::AudioProcessing::Create());
    ASSERT_NE(processing, nullptr);
    EXPECT_TRUE(Loaded(AudioLibrary::WebRtcAudioProcessing));
    EXPECT_EQ(processing->voice_detection()->Enable(true), webrtc::AudioProcessing::kNoError);
    EXPECT_TRUE(processing->voice_detection()->is_enabled());
}

} // namespace
