// A record tick the test steps: every recorder and writer stamps with it while a TestTick lives.
#pragma once

#include "WRecordFile/RecordTick.h"

#include <atomic>
#include <cstdint>

namespace record_test {

class TestTick
{
public:
    explicit TestTick(uint32_t start = 1000)
    {
        Now().store(start);
        wrecordfile::SetTickSourceForTesting(&Read);
    }
    ~TestTick() { wrecordfile::SetTickSourceForTesting(nullptr); }
    TestTick(const TestTick&) = delete;
    TestTick& operator=(const TestTick&) = delete;

    void Advance(uint32_t ms) { Now().fetch_add(ms); }
    uint32_t Get() const { return Now().load(); }

private:
    static std::atomic<uint32_t>& Now()
    {
        static std::atomic<uint32_t> now{0};
        return now;
    }
    static uint32_t Read() { return Now().load(); }
};

} // namespace record_test
