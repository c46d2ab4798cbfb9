/*
 * Holds one process-wide callback with the owner that installed it; running it does nothing while
 * the slot is empty.
 */
#include "meeting/hosts/MarkToolOrigin.h"

namespace meeting
{

namespace
{

struct InstalledReset
{
    const void* owner = nullptr;
    std::function<void()> reset;
};

InstalledReset& CurrentReset()
{
    static InstalledReset installed;
    return installed;
}

} // namespace

void InstallMarkToolOriginReset(const void* owner, std::function<void()> reset)
{
    CurrentReset() = {owner, std::move(reset)};
}

void RemoveMarkToolOriginReset(const void* owner)
{
    if (CurrentReset().owner == owner)
        CurrentReset() = {};
}

void ResetMarkToolOrigin()
{
    // A copy: the reset may install another.
    const std::function<void()> reset = CurrentReset().reset;
    // Calling an empty std::function would throw std::bad_function_call, so an empty slot must be
    // caught here.
    if (reset)
        reset();
}

} // namespace meeting
