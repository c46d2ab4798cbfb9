// The process-wide parameters of the Video encoding. The desktop-share host changes them
// between frames; the encoder reads each of them once per frame.
#pragma once

#include "WVncMP/rfb/Configuration.h"

namespace rfb {

struct VideoParameters
{
    // Codec identifier handed to the codec layer and written in each frame's header byte
    // (only its low four bits fit there); 3 (H.264) by default.
    static IntParameter codecID;
    // Quality the codec is opened with (35); a change reopens the codec at the next frame.
    static IntParameter qualityLevel;
    // One-shot request for a key frame; the encoder clears it when it honours it.
    static BoolParameter forceKeyFrame;
    // Frame rate the codec is opened with (16); a change alone does not reopen it.
    static IntParameter frameRate;
};

} // namespace rfb
