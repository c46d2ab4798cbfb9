#include "frameclient/PumpScope.h"

#include <utility>
#include <vector>

namespace FRAMEWORKSDK {

namespace {

struct Owed
{
    void* key;
    CPumpScope::Action action;
    uint32_t arg;
};

thread_local bool t_open = false;
// Kept with its capacity from one go to the next: a go owes a handful of actions at most, and a
// reading thread opens one for every socket it serves.
thread_local std::vector<Owed> t_owed;

} // namespace

CPumpScope::CPumpScope() : m_bOutermost(!t_open) { t_open = true; }

CPumpScope::~CPumpScope()
{
    if (!m_bOutermost)
        return;
    t_open = false;
    std::vector<Owed> owed;
    owed.swap(t_owed);
    for (const Owed& o : owed)
        o.action(o.key, o.arg);
    owed.clear();
    if (t_owed.empty())
        t_owed.swap(owed);
}

bool CPumpScope::Defer(void* key, Action action, uint32_t arg)
{
    if (!t_open || !action)
        return false;
    for (const Owed& o : t_owed)
        if (o.key == key && o.action == action)
            return true;
    t_owed.push_back(Owed{key, action, arg});
    return true;
}

bool CPumpScope::IsOpen() { return t_open; }

} // namespace FRAMEWORKSDK
