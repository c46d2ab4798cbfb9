// Which slots of the session timer wheel hold armed timers: one bit per slot and one summary bit
// per 64 slots, so that the next armed slot from any point is found in a few word scans rather
// than by walking a million slots. The timer thread sleeps until that slot.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

template <uint32_t kSlots>
class SlotBitmap
{
    static_assert(kSlots % (64 * 64) == 0, "whole summary words");

public:
    static constexpr int64_t kNone = -1;

    // False when the memory cannot be had.
    bool Reserve()
    {
        if (!m_bits)
            m_bits.reset(static_cast<uint64_t*>(std::calloc(kWords, sizeof(uint64_t))));
        return m_bits != nullptr;
    }
    void Release()
    {
        m_bits.reset();
        for (uint64_t& word : m_summary)
            word = 0;
    }

    void Set(uint32_t slot)
    {
        const uint32_t word = slot / 64;
        m_bits.get()[word] |= uint64_t{1} << (slot % 64);
        m_summary[word / 64] |= uint64_t{1} << (word % 64);
    }
    void Clear(uint32_t slot)
    {
        const uint32_t word = slot / 64;
        uint64_t& bits = m_bits.get()[word];
        bits &= ~(uint64_t{1} << (slot % 64));
        if (bits == 0)
            m_summary[word / 64] &= ~(uint64_t{1} << (word % 64));
    }

    // Calls fn(slot) for every set slot in ascending order, reading only the words the summary
    // marks; fn must not change the bitmap.
    template <typename Fn>
    void ForEachSet(Fn&& fn) const
    {
        if (!m_bits)
            return;
        for (uint32_t s = 0; s < kSummaryWords; ++s)
            for (uint64_t words = m_summary[s]; words != 0; words &= words - 1)
            {
                const uint32_t word = s * 64 + static_cast<uint32_t>(__builtin_ctzll(words));
                for (uint64_t bits = m_bits.get()[word]; bits != 0; bits &= bits - 1)
                    fn(word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits)));
            }
    }

    // Slots from `from` (counted, 0 for `from` itself) to the first set slot at or after it,
    // going round past the last slot; kNone when no slot is set.
    int64_t DistanceToNext(uint32_t from) const
    {
        if (!m_bits)
            return kNone;
        const int64_t ahead = FirstAtOrAfter(from);
        if (ahead != kNone)
            return ahead - from;
        const int64_t wrapped = from == 0 ? kNone : FirstAtOrAfter(0);
        return wrapped == kNone || wrapped >= from ? kNone : wrapped + kSlots - from;
    }

private:
    static constexpr uint32_t kWords = kSlots / 64;
    static constexpr uint32_t kSummaryWords = kWords / 64;

    struct Free
    {
        void operator()(uint64_t* p) const { std::free(p); }
    };

    int64_t FirstAtOrAfter(uint32_t slot) const
    {
        uint32_t word = slot / 64;
        const uint64_t first = m_bits.get()[word] & (~uint64_t{0} << (slot % 64));
        if (first != 0)
            return int64_t{word} * 64 + __builtin_ctzll(first);
        // The summary from the next word on: its first set bit names the first non-empty word.
        ++word;
        for (uint32_t s = word / 64; s < kSummaryWords && word < kWords; ++s, word = s * 64)
        {
            const uint64_t words = m_summary[s] & (~uint64_t{0} << (word % 64));
            if (words == 0)
                continue;
            const uint32_t found = s * 64 + static_cast<uint32_t>(__builtin_ctzll(words));
            return int64_t{found} * 64 + __builtin_ctzll(m_bits.get()[found]);
        }
        return kNone;
    }

    std::unique_ptr<uint64_t, Free> m_bits; // kWords words, from Reserve on
    uint64_t m_summary[kSummaryWords] = {};
};
