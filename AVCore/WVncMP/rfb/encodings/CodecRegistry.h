// The process-wide table behind the encoder and the decoder registries: one factory slot per
// encoding number 0 to 255. Tables are filled at start-up and read afterwards; the slots are
// atomic so that a late registration can never tear a concurrent lookup.
#pragma once

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/encodings/encodings.h"

#include <atomic>
#include <cstdio>

namespace rfb {

template <typename Factory>
class CodecRegistry
{
public:
    // rangeError is the text thrown for a number outside 0..255; replacing, a printf format
    // taking the encoding's name and number, goes to standard error when a slot is replaced.
    CodecRegistry(const char* rangeError, const char* replacing)
        : m_szRangeError(rangeError), m_szReplacing(replacing)
    {
    }

    void add(int encoding, Factory factory)
    {
        if (encoding < 0 || encoding > encodingMax)
            throw rdr::Exception(m_szRangeError);
        if (m_slots[encoding].load(std::memory_order_acquire))
            std::fprintf(stderr, m_szReplacing, encodingName(encoding), encoding);
        m_slots[encoding].store(factory, std::memory_order_release);
    }

    Factory find(int encoding) const
    {
        if (encoding < 0 || encoding > encodingMax)
            return nullptr;
        return m_slots[encoding].load(std::memory_order_acquire);
    }

private:
    const char* m_szRangeError;
    const char* m_szReplacing;
    std::atomic<Factory> m_slots[encodingMax + 1] = {};
};

} // namespace rfb
