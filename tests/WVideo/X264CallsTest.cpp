// x264 is not loaded with the program but by its first call, and the calls reach it.
#include "WVideo/x264/X264Calls.h"

#include <cstdint>

#include <x264.h>

#include "LibraryLoaded.h"

#include <gtest/gtest.h>

namespace {

bool Loaded()
{
    return kes_test::LibraryLoaded(x264calls::LibraryFileName());
}

TEST(X264CallsTest, TheLibraryIsOpenedByItsFirstCallAndTheCallsReachIt)
{
    // This program makes no other call of it: nothing loaded it yet.
    EXPECT_FALSE(Loaded());
    x264_param_t param;
    ASSERT_EQ(x264_param_default_preset(&param, "ultrafast", "zerolatency"), 0);
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(param.i_csp, X264_CSP_I420);
    // x264's own answers.
    x264_param_t unknown;
    EXPECT_EQ(x264_param_default_preset(&unknown, "no-such-preset", nullptr), -1);
    param.i_width = 64;
    param.i_height = 48;
    ASSERT_EQ(x264_param_apply_profile(&param, "baseline"), 0);
    x264_t* encoder = x264_encoder_open(&param);
    ASSERT_NE(encoder, nullptr);
    x264_param_t effective;
    x264_encoder_parameters(encoder, &effective);
    EXPECT_EQ(effective.i_width, 64);
    x264_encoder_close(encoder);
}

} // namespace
