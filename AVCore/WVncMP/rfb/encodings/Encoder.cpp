#include "WVncMP/rfb/encodings/Encoder.h"

#include "WVncMP/rfb/encodings/CodecRegistry.h"
#include "WVncMP/rfb/encodings/RawEncoder.h"
#include "WVncMP/rfb/encodings/RREEncoder.h"
#include "WVncMP/rfb/encodings/HextileEncoder.h"
#include "WVncMP/rfb/encodings/ZRLEEncoder.h"
#include "WVncMP/rfb/encodings/TightEncoder.h"

namespace rfb {

namespace {
CodecRegistry<Encoder::Factory>& encoderRegistry()
{
    static CodecRegistry<Encoder::Factory> table("Encoder::registerEncoder: encoding out of range",
                                                 "Replacing existing encoder for encoding %s (%d)\n");
    return table;
}

std::atomic<int> g_encoderRegistrars{0};

Encoder* newRawEncoder(SMsgWriter* writer)
{
    return new RawEncoder(writer);
}

template <class T>
Encoder* newEncoder(SMsgWriter* writer)
{
    return new T(writer);
}

void ensureBuiltinEncoders()
{
    static EncoderInit builtins;
}
} // namespace

EncoderInit::EncoderInit()
{
    if (g_encoderRegistrars.fetch_add(1) != 0)
        return;
    // Further encodings join this list as they are written. The table is filled directly:
    // registerEncoder would first make sure this very registrar has run.
    encoderRegistry().add(encodingRaw, newRawEncoder);
    encoderRegistry().add(encodingRRE, newEncoder<RREEncoder>);
    encoderRegistry().add(encodingHextile, newEncoder<HextileEncoder>);
    encoderRegistry().add(encodingZRLE, newEncoder<ZRLEEncoder>);
    encoderRegistry().add(encodingTight, newEncoder<vncEncodeTight>);
}

int EncoderInit::count()
{
    return g_encoderRegistrars.load();
}

void Encoder::registerEncoder(int encoding, Factory factory)
{
    // Built-ins first, so that a later registration is never overwritten by them.
    ensureBuiltinEncoders();
    encoderRegistry().add(encoding, factory);
}

bool Encoder::supported(int encoding)
{
    ensureBuiltinEncoders();
    return encoderRegistry().find(encoding) != nullptr;
}

std::unique_ptr<Encoder> Encoder::createEncoder(int encoding, SMsgWriter* writer)
{
    ensureBuiltinEncoders();
    Factory factory = encoderRegistry().find(encoding);
    return std::unique_ptr<Encoder>(factory ? factory(writer) : nullptr);
}

} // namespace rfb
