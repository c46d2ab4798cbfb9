// Rectangle decoders of the viewer side and the process-wide registry that maps encoding
// numbers 0 to 255 to their factories. A message reader creates one decoder per encoding on
// first use and owns it.
#pragma once

#include "WVncMP/rfb/Rect.h"

#include <memory>

namespace rfb {

class CMsgHandler;
class CMsgReader;

class Decoder
{
public:
    using Factory = Decoder* (*)(CMsgReader* reader);

    virtual ~Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Reads r's data from the reader's input stream and draws it through the handler's
    // fillRect, imageRect or copyRect, in the viewer's pixel format.
    virtual void readRect(const Rect& r, CMsgHandler* handler) = 0;

    // Throws rdr::Exception "Decoder::registerDecoder: encoding out of range" outside 0..255;
    // replacing a factory is reported on standard error and the new one wins.
    static void registerDecoder(int encoding, Factory factory);
    static bool supported(int encoding);
    // Null for a number without a factory.
    static std::unique_ptr<Decoder> createDecoder(int encoding, CMsgReader* reader);

protected:
    explicit Decoder(CMsgReader* reader_) : reader(reader_) {}

    CMsgReader* reader;
};

// Registers the built-in decoders the first time one is constructed; later ones only count.
// The registry constructs one itself before its first lookup, so no translation unit has to.
class DecoderInit
{
public:
    DecoderInit();
    // How many registrars were constructed.
    static int count();
};

} // namespace rfb
