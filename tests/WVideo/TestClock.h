// The tick seam of the video processing tests: a process-wide millisecond clock that only the
// test moves.
#pragma once

#include <atomic>
#include <cstdint>

namespace wvideo_test {

inline std::atomic<uint32_t> g_testTick{1000};

inline uint32_t TestTick()
{
    return g_testTick.load();
}
inline void SetTestTick(uint32_t ms)
{
    g_testTick.store(ms);
}
inline void AdvanceTestTick(uint32_t ms)
{
    g_testTick.fetch_add(ms);
}

} // namespace wvideo_test
