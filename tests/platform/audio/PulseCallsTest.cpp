// libpulse is not loaded with the program but by its first call, and the calls reach it.
#include "platform/audio/pulsecalls/PulseCalls.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Loaded()
{
    return kes_test::LibraryLoaded(pulsecalls::LibraryFileName());
}

TEST(PulseCallsTest, TheFirstCallOpensTheLibraryAndTheCallsReachIt)
{
    // This program makes no other call of it: nothing loaded it yet.
    EXPECT_FALSE(Loaded());
    pa_mainloop* loop = pa_mainloop_new();
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(Loaded());
    // Objects made by the library come back to it, and what it answers comes through whole.
    EXPECT_NE(pa_mainloop_get_api(loop), nullptr);
    EXPECT_GE(pa_mainloop_iterate(loop, 0, nullptr), 0);
    pa_mainloop_free(loop);
    EXPECT_EQ(std::string(pa_strerror(PA_ERR_ACCESS)), "Access denied");
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    EXPECT_NE(pa_sample_spec_valid(&spec), 0);
    EXPECT_EQ(pa_frame_size(&spec), 4u);
    const pa_usec_t before = pa_rtclock_now();
    EXPECT_GE(pa_rtclock_now(), before);
}

} // namespace
