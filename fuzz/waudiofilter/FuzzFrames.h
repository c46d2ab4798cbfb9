// Splits a fuzzer's input into received frames: each a length byte, then that many bytes
// copied to a buffer of exactly that size, so that a read past a frame is a heap overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename Decode>
void ForEachFrame(const uint8_t* data, size_t size, Decode decode)
{
    size_t pos = 0;
    while (pos < size)
    {
        const size_t length = data[pos++];
        const size_t take = length < size - pos ? length : size - pos;
        std::vector<uint8_t> frame(data + pos, data + pos + take);
        pos += take;
        decode(frame.empty() ? nullptr : frame.data(), static_cast<uint32_t>(frame.size()));
    }
}
