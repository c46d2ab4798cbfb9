// Encoding numbers of RFB rectangles and the pseudo-encodings a viewer may announce.
#pragma once

namespace rfb {

constexpr int encodingRaw = 0;
constexpr int encodingCopyRect = 1;
constexpr int encodingRRE = 2;
constexpr int encodingCoRRE = 4;
constexpr int encodingHextile = 5;
constexpr int encodingTight = 7;
constexpr int encodingVideo = 8;
constexpr int encodingZRLE = 16;

// Encoders and decoders exist only for numbers 0 to 255.
constexpr int encodingMax = 255;

constexpr int pseudoEncodingCursor = -239;
constexpr int pseudoEncodingLastRect = -224;
constexpr int pseudoEncodingDesktopSize = -223;
// Tight's compression level 0..9 (zlib effort) and JPEG quality level 0..9: a viewer lists
// the base plus the level. Only a viewer that lists a quality level accepts lossy JPEG.
constexpr int pseudoEncodingCompressLevel0 = -256;
constexpr int pseudoEncodingCompressLevel9 = -247;
constexpr int pseudoEncodingQualityLevel0 = -32;
constexpr int pseudoEncodingQualityLevel9 = -23;

// The name used in log lines: "raw", "copyRect", "RRE", "CoRRE", "hextile", "Tight", "Video",
// "ZRLE"; "[unknown encoding]" for every other number, pseudo-encodings included.
const char* encodingName(int encoding);

} // namespace rfb
