#include "meeting/hosts/MarkToolOrigin.h"

namespace meeting
{

namespace
{

struct Installed
{
    const void* owner = nullptr;
    std::function<void()> reset;
};

Installed& Current()
{
    static Installed installed;
    return installed;
}

} // namespace

void InstallMarkToolOriginReset(const void* owner, std::function<void()> reset)
{
    Current() = {owner, std::move(reset)};
}

void RemoveMarkToolOriginReset(const void* owner)
{
    if (Current().owner == owner)
        Current() = {};
}

void ResetMarkToolOrigin()
{
    // A copy: the reset may install another.
    const std::function<void()> reset = Current().reset;
    if (reset)
        reset();
}

} // namespace meeting
