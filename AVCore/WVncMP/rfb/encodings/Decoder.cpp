#include "WVncMP/rfb/encodings/Decoder.h"

#include "WVncMP/rfb/encodings/CodecRegistry.h"
#include "WVncMP/rfb/encodings/RawDecoder.h"
#include "WVncMP/rfb/encodings/RREDecoder.h"
#include "WVncMP/rfb/encodings/HextileDecoder.h"
#include "WVncMP/rfb/encodings/ZRLEDecoder.h"
#include "WVncMP/rfb/encodings/TightDecoder.h"

namespace rfb {

namespace {
CodecRegistry<Decoder::Factory>& registry()
{
    static CodecRegistry<Decoder::Factory> table("Decoder::registerDecoder: encoding out of range",
                                                 "Replacing existing decoder for encoding %s (%d)\n");
    return table;
}

std::atomic<int> g_registrars{0};

Decoder* createRaw(CMsgReader* reader)
{
    return new RawDecoder(reader);
}

template <class T>
Decoder* create(CMsgReader* reader)
{
    return new T(reader);
}

void ensureBuiltins()
{
    static DecoderInit builtins;
}
} // namespace

DecoderInit::DecoderInit()
{
    if (g_registrars.fetch_add(1) != 0)
        return;
    // Further encodings join this list as they are written. The table is filled directly:
    // registerDecoder would first make sure this very registrar has run.
    registry().add(encodingRaw, createRaw);
    registry().add(encodingRRE, create<RREDecoder>);
    registry().add(encodingHextile, create<HextileDecoder>);
    registry().add(encodingZRLE, create<ZRLEDecoder>);
    registry().add(encodingTight, create<vncDecodeTight>);
}

int DecoderInit::count()
{
    return g_registrars.load();
}

void Decoder::registerDecoder(int encoding, Factory factory)
{
    // Built-ins first, so that a later registration is never overwritten by them.
    ensureBuiltins();
    registry().add(encoding, factory);
}

bool Decoder::supported(int encoding)
{
    ensureBuiltins();
    return registry().find(encoding) != nullptr;
}

std::unique_ptr<Decoder> Decoder::createDecoder(int encoding, CMsgReader* reader)
{
    ensureBuiltins();
    Factory factory = registry().find(encoding);
    return std::unique_ptr<Decoder>(factory ? factory(reader) : nullptr);
}

} // namespace rfb
