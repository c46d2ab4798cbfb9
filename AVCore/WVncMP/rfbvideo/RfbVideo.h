// Registration of the Video rectangle encoding (number 8) in the RFB library's process-wide
// encoder and decoder registries. Until it runs, a server never offers Video and a viewer
// never announces it.
#pragma once

namespace rfb {

// Adds rfb::VideoEncoder and rfb::VideoDecoder under encoding 8. Safe to call more than once;
// the video codec layer must be initialised before the first rectangle is encoded or decoded.
void RegisterVideoEncoding();

} // namespace rfb
