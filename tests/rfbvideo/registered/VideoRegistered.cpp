// Linked into test programs of the RFB library that must run with the Video encoding
// registered, as the product's processes do: the codec layer is loaded and encoding 8 added
// before any test starts.
#include "VideoTestSupport.h"

#include <gtest/gtest.h>

namespace {

class VideoRegistered : public ::testing::Environment
{
public:
    void SetUp() override { rfbvideo_test::EnsureVideoReady(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new VideoRegistered);

} // namespace
