#include "sessionmanager/calloutscope.h"

#include <utility>

namespace sessionlayer {

namespace {

thread_local CCallOutScope* t_pOpenScope = nullptr;

} // namespace

CCallOutScope::CCallOutScope() : m_bOutermost(t_pOpenScope == nullptr)
{
    if (m_bOutermost)
        t_pOpenScope = this;
}

CCallOutScope::~CCallOutScope()
{
    if (!m_bOutermost)
        return;
    // Closed before running: a callback that calls back in opens scopes of its own, which run
    // their call-outs when its call returns.
    t_pOpenScope = nullptr;
    std::vector<std::function<void()>> callOuts;
    callOuts.swap(m_callOuts);
    for (auto& callOut : callOuts)
        callOut();
}

bool CCallOutScope::Defer(std::function<void()> callOut)
{
    if (!t_pOpenScope)
        return false;
    t_pOpenScope->m_callOuts.push_back(std::move(callOut));
    return true;
}

bool CCallOutScope::IsOpen() { return t_pOpenScope != nullptr; }

} // namespace sessionlayer
