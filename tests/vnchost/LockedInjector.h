// An input injector that keeps what it was asked to inject, in order, for a test thread to read
// while the host thread goes on injecting.
#pragma once

#include "platform/x11/InputInjector.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vnchost
{

class LockedInjector : public platform::IInputInjector
{
public:
    void Key(uint32_t keysym, bool down) override { Add("key " + std::to_string(keysym) + (down ? " down" : " up")); }
    void Motion(int32_t x, int32_t y) override { Add("move " + std::to_string(x) + "," + std::to_string(y)); }
    void Button(uint32_t button, bool down) override
    {
        Add("button " + std::to_string(button) + (down ? " down" : " up"));
    }
    void NudgeDisplayAwake() override {}
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_events;
    }

private:
    void Add(std::string event)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

} // namespace vnchost
