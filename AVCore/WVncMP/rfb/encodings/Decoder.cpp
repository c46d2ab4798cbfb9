#include "WVncMP/rfb/encodings/Decoder.h"

#include "WVncMP/rfb/encodings/CodecRegistry.h"
#include "WVncMP/rfb/encodings/RawDecoder.h"
#include "WVncMP/rfb/encodings/RREDecoder.h"
#include "WVncMP/rfb/encodings/HextileDecoder.h"
#include "WVncMP/rfb/encodings/ZRLEDecoder.h"
#include "WVncMP/rfb/encodings/TightDecoder.h"

namespace rfb {

namespace {
CodecRegistry<Decoder::Factory>& decoderRegistry()
{
    static CodecRegistry<Decoder::Factory> table("Decoder::registerDecoder: encoding out of range",
                                                 "Replacing existing decoder for encoding %s (%d)\n");
    return table;
}

std::atomic<int> g_decoderRegistrars{0};

Decoder* newRawDecoder(CMsgReader* reader)
{
    return new RawDecoder(reader);
}

template <class T>
Decoder* newDecoder(CMsgReader* reader)
{
    return new T(reader);
}

void ensureBuiltinDecoders()
{
    static DecoderInit builtins;
}
} // namespace

DecoderInit::DecoderInit()
{
    if (g_decoderRegistrars.fetch_add(1) != 0)
        return;
    // Further encodings join this list as they are written. The table is filled directly:
    // registerDecoder would first make sure this very registrar has run.
    decoderRegistry().add(encodingRaw, newRawDecoder);
    decoderRegistry().add(encodingRRE, newDecoder<RREDecoder>);
    decoderRegistry().add(encodingHextile, newDecoder<HextileDecoder>);
    decoderRegistry().add(encodingZRLE, newDecoder<ZRLEDecoder>);
    decoderRegistry().add(encodingTight, newDecoder<vncDecodeTight>);
}

int DecoderInit::count()
{
    return g_decoderRegistrars.load();
}

void Decoder::registerDecoder(int encoding, Factory factory)
{
    // Built-ins first, so that a later registration is never overwritten by them.
    ensureBuiltinDecoders();
    decoderRegistry().add(encoding, factory);
}

bool Decoder::supported(int encoding)
{
    ensureBuiltinDecoders();
    return decoderRegistry().find(encoding) != nullptr;
}

std::unique_ptr<Decoder> Decoder::createDecoder(int encoding, CMsgReader* reader)
{
    ensureBuiltinDecoders();
    Factory factory = decoderRegistry().find(encoding);
    return std::unique_ptr<Decoder>(factory ? factory(reader) : nullptr);
}

} // namespace rfb
