/*
 * Defines the encoder's settings with their starting values; the description texts only repeat the
 * parameter names.
 */
#include "rfbvideo/VideoParameters.h"

namespace rfb {

IntParameter VideoParameters::codecID("codecID", "codecID", 3);
IntParameter VideoParameters::qualityLevel("qualityLevel", "qualityLevel", 35);
BoolParameter VideoParameters::forceKeyFrame("forceKeyFrame", "forceKeyFrame", false);
IntParameter VideoParameters::frameRate("frameRate", "frameRate", 16);

} // namespace rfb
