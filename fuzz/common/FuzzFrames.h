// Splits a fuzzer's input into received messages, each a length prefix (one byte, or two bytes
// little-endian) and that many bytes, fewer when the input ends first. Each message is copied
// to a buffer of exactly its size, so that a read past it is a heap overflow. The seed
// generators write their inputs with AppendFrame, the same framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <size_t PrefixBytes = 1, typename Handle>
void ForEachFrame(const uint8_t* data, size_t size, Handle handle)
{
    static_assert(PrefixBytes == 1 || PrefixBytes == 2);
    size_t pos = 0;
    while (size - pos >= PrefixBytes)
    {
        size_t length = data[pos++];
        if (PrefixBytes == 2)
            length |= static_cast<size_t>(data[pos++]) << 8;
        const size_t take = length < size - pos ? length : size - pos;
        std::vector<uint8_t> frame(data + pos, data + pos + take);
        pos += take;
        handle(frame.empty() ? nullptr : frame.data(), static_cast<uint32_t>(frame.size()));
    }
}

// Appends one message in the framing above; a longer message is cut to what the prefix holds.
template <size_t PrefixBytes = 1>
void AppendFrame(std::vector<uint8_t>& input, const std::vector<uint8_t>& frame)
{
    static_assert(PrefixBytes == 1 || PrefixBytes == 2);
    const size_t limit = PrefixBytes == 1 ? 0xFF : 0xFFFF;
    const size_t length = frame.size() < limit ? frame.size() : limit;
    input.push_back(static_cast<uint8_t>(length));
    if (PrefixBytes == 2)
        input.push_back(static_cast<uint8_t>(length >> 8));
    input.insert(input.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length));
}
