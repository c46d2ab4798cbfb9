#include "WVncMP/rfb/encodings/Encoder.h"

#include "WVncMP/rfb/encodings/CodecRegistry.h"
#include "WVncMP/rfb/encodings/RawEncoder.h"
#include "WVncMP/rfb/encodings/RREEncoder.h"
#include "WVncMP/rfb/encodings/HextileEncoder.h"
#include "WVncMP/rfb/encodings/ZRLEEncoder.h"
#include "WVncMP/rfb/encodings/TightEncoder.h"

namespace rfb {

namespace {
CodecRegistry<Encoder::Factory>& registry()
{
    static CodecRegistry<Encoder::Factory> table("Encoder::registerEncoder: encoding out of range",
                                                 "Replacing existing encoder for encoding %s (%d)\n");
    return table;
}

std::atomic<int> g_registrars{0};

Encoder* createRaw(SMsgWriter* writer)
{
    return new RawEncoder(writer);
}

template <class T>
Encoder* create(SMsgWriter* writer)
{
    return new T(writer);
}

void ensureBuiltins()
{
    static EncoderInit builtins;
}
} // namespace

EncoderInit::EncoderInit()
{
    if (g_registrars.fetch_add(1) != 0)
        return;
    // Further encodings join this list as they are written. The table is filled directly:
    // registerEncoder would first make sure this very registrar has run.
    registry().add(encodingRaw, createRaw);
    registry().add(encodingRRE, create<RREEncoder>);
    registry().add(encodingHextile, create<HextileEncoder>);
    registry().add(encodingZRLE, create<ZRLEEncoder>);
    registry().add(encodingTight, create<vncEncodeTight>);
}

int EncoderInit::count()
{
    return g_registrars.load();
}

void Encoder::registerEncoder(int encoding, Factory factory)
{
    // Built-ins first, so that a later registration is never overwritten by them.
    ensureBuiltins();
    registry().add(encoding, factory);
}

bool Encoder::supported(int encoding)
{
    ensureBuiltins();
    return registry().find(encoding) != nullptr;
}

std::unique_ptr<Encoder> Encoder::createEncoder(int encoding, SMsgWriter* writer)
{
    ensureBuiltins();
    Factory factory = registry().find(encoding);
    return std::unique_ptr<Encoder>(factory ? factory(writer) : nullptr);
}

} // namespace rfb
