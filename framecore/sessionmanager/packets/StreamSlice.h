// A packet that lies whole inside one read of the session's TCP stream, handed on where it lies
// instead of copied into a buffer of its own: a buffer over that slice of the read, which keeps
// the read (its pooled buffer and that buffer's charge) until the last reference to the slice
// is released.
#pragma once

#include "framework/RegionBuffer.h"

#include <atomic>
#include <cstdint>

class HeldRead;

class StreamSlice final : public RegionBuffer
{
public:
    // One reference for the caller, or null without memory. The slice takes a reference to
    // read; data and length must lie inside its buffer. The slice's size is its length: nothing can
    // be appended to it, and it is rewritten only in place.
    static StreamSlice* Make(HeldRead* read, uint8_t* data, uint32_t length);

    HRESULT QueryInterface(REFIID iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

private:
    StreamSlice(HeldRead* read, uint8_t* data, uint32_t length);
    ~StreamSlice();
    StreamSlice(const StreamSlice&) = delete;
    StreamSlice& operator=(const StreamSlice&) = delete;
    uint8_t* RegionData() const override { return m_data; }
    uint32_t RegionCapacity() const override { return m_size; }

    std::atomic<uint32_t> m_refs{1};
    HeldRead* m_read;
    uint8_t* m_data;
    uint32_t m_size;
};
