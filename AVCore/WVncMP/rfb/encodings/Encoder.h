// Rectangle encoders of the server side and the process-wide registry that maps encoding
// numbers 0 to 255 to their factories. A message writer creates one encoder per encoding on
// first use and owns it.
#pragma once

#include "WVncMP/rfb/Rect.h"

#include <memory>

namespace rfb {

class ImageGetter;
class SMsgWriter;

class Encoder
{
public:
    using Factory = Encoder* (*)(SMsgWriter* writer);

    virtual ~Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;

    // Writes one rectangle (header and data) with pixels from ig in the viewer's pixel format.
    // True when all of r went out; false when only *actual did (an encoder that wrote nothing
    // leaves *actual untouched).
    virtual bool writeRect(const Rect& r, ImageGetter* ig, Rect* actual) = 0;
    // How many RFB rectangles writeRect would send for r.
    virtual int countRects(const Rect&) { return 1; }

    // Throws rdr::Exception "Encoder::registerEncoder: encoding out of range" outside 0..255;
    // replacing a factory is reported on standard error and the new one wins.
    static void registerEncoder(int encoding, Factory factory);
    static bool supported(int encoding);
    // Null for a number without a factory.
    static std::unique_ptr<Encoder> createEncoder(int encoding, SMsgWriter* writer);

protected:
    explicit Encoder(SMsgWriter* writer_) : writer(writer_) {}

    SMsgWriter* writer;
};

// Registers the built-in encoders the first time one is constructed; later ones only count.
// The registry constructs one itself before its first lookup, so no translation unit has to.
class EncoderInit
{
public:
    EncoderInit();
    // How many registrars were constructed.
    static int count();
};

} // namespace rfb
