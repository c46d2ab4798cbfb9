// An input injector that keeps what it was asked to inject, in order.
#pragma once

#include "platform/x11/InputInjector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vnchost
{

class RecordingInjector : public platform::IInputInjector
{
public:
    void Key(uint32_t keysym, bool down) override
    {
        events.push_back("key " + std::to_string(keysym) + (down ? " down" : " up"));
    }
    void Motion(int32_t x, int32_t y) override
    {
        events.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void Button(uint32_t button, bool down) override
    {
        events.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
    }
    void NudgeDisplayAwake() override { ++nudges; }

    std::vector<std::string> events;
    int nudges = 0;
};

} // namespace vnchost
