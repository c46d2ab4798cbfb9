// The busy indicators' shared step clock.
#include "uikit/windows/LoadingTicker.h"

#include "platform/ui/NamedTimers.h"

#include <QString>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace uikit {

namespace {

const QString kStepName = QStringLiteral("changeAngle");

struct Ticker
{
    explicit Ticker(platform::ui::IUiClock& clock) : timers(clock) {}
    platform::ui::NamedTimers timers;
    std::vector<std::pair<const void*, LoadingTicker::Step>> members;
};

// A ticker lives while it has members, so none outlives the clock its indicators were given.
std::map<platform::ui::IUiClock*, std::unique_ptr<Ticker>>& Tickers()
{
    static std::map<platform::ui::IUiClock*, std::unique_ptr<Ticker>> tickers;
    return tickers;
}

Ticker* Find(platform::ui::IUiClock& clock)
{
    const auto found = Tickers().find(&clock);
    return found == Tickers().end() ? nullptr : found->second.get();
}

void StepAll(platform::ui::IUiClock& clock)
{
    Ticker* ticker = Find(clock);
    if (!ticker)
        return;
    std::vector<const void*> stepping;
    for (const auto& member : ticker->members)
        stepping.push_back(member.first);
    // A step may make its own or another member leave, and the last one to leave ends the
    // ticker: each member is looked up again before it steps.
    for (const void* key : stepping)
    {
        ticker = Find(clock);
        if (!ticker)
            return;
        const auto member = std::find_if(ticker->members.begin(), ticker->members.end(),
                                         [key](const auto& entry) { return entry.first == key; });
        if (member == ticker->members.end())
            continue;
        const LoadingTicker::Step step = member->second;
        step();
    }
}

} // namespace

void LoadingTicker::Join(platform::ui::IUiClock& clock, const void* member, int64_t intervalMs, Step step)
{
    std::unique_ptr<Ticker>& ticker = Tickers()[&clock];
    if (!ticker)
    {
        ticker = std::make_unique<Ticker>(clock);
        ticker->timers.Schedule(kStepName, intervalMs, true, [&clock] { StepAll(clock); });
    }
    auto& members = ticker->members;
    const auto known =
        std::find_if(members.begin(), members.end(), [member](const auto& entry) { return entry.first == member; });
    if (known != members.end())
        known->second = std::move(step);
    else
        members.emplace_back(member, std::move(step));
}

void LoadingTicker::Leave(platform::ui::IUiClock& clock, const void* member)
{
    const auto found = Tickers().find(&clock);
    if (found == Tickers().end())
        return;
    std::erase_if(found->second->members, [member](const auto& entry) { return entry.first == member; });
    if (found->second->members.empty())
        Tickers().erase(found);
}

int LoadingTicker::Members(platform::ui::IUiClock& clock)
{
    const Ticker* ticker = Find(clock);
    return ticker ? static_cast<int>(ticker->members.size()) : 0;
}

} // namespace uikit
