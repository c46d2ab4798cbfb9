#include "rfbvideo/RfbVideo.h"

#include "rfbvideo/VideoDecoder.h"
#include "rfbvideo/VideoEncoder.h"

#include "WVncMP/rfb/encodings/encodings.h"

namespace rfb {

namespace {

Encoder* createEncoder(SMsgWriter* writer)
{
    return new VideoEncoder(writer);
}

Decoder* createDecoder(CMsgReader* reader)
{
    return new VideoDecoder(reader);
}

} // namespace

void RegisterVideoEncoding()
{
    // Once per process: the registries report a replaced factory, and there is nothing to
    // replace. The built-in encodings are registered before this one, which comes last in
    // both registries.
    static const bool registered = [] {
        Encoder::registerEncoder(encodingVideo, createEncoder);
        Decoder::registerDecoder(encodingVideo, createDecoder);
        return true;
    }();
    (void)registered;
}

} // namespace rfb
