// The "H264 Codec" module: publishes the x264 encoder to the codec table.
#pragma once

#include "WVideo/codec/VideoCodec.h"

const VideoCodecModule& GetX264CodecModule();
