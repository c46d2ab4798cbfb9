// The decoder plug-in's codec module: five codec entries for the codec table.
#pragma once

#include "WVideo/codec/VideoCodec.h"

const VideoCodecModule& GetFFDecoderCodecModule();
