/*
 * Keeps one record per login stage in a map, which gains an entry only when a valid stage begins
 * while the timer is enabled. Ending a stage fills in the result and end time of that entry, so a
 * begin must come before its end. Both times come from the clock given at construction.
 */
#include "meetingcore/LoginStageTimer.h"

#include <sys/time.h>

namespace {

// The stage names as they appear in reports ("whieteboard" as the servers' tools spell it).
constexpr const char* kStageNames[LoginStageTimer::kStageCount] = {
    "meetingFront", "auth",         "meetingInside", "front",           "front_connect",
    "front_user",   "front_room",   "front_room_list", "meeting",       "meeting_connect",
    "meeting_login", "meeting_complete", "media",    "file_mgr",        "whieteboard",
    "local_audio",  "local_video"};

LoginStageTimer::Time WallClock()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return {static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_usec)};
}

bool IsStage(int stage)
{
    return stage >= 0 && stage < LoginStageTimer::kStageCount;
}

} // namespace

LoginStageTimer::LoginStageTimer(Clock clock) : m_clock(clock ? clock : &WallClock)
{
}

LoginStageTimer::Time LoginStageTimer::Now() const
{
    return m_clock();
}

void LoginStageTimer::BeginStage(int stage)
{
    if (!m_bEnabled || !IsStage(stage))
        return;
    Record& record = m_stages[stage];
    record.start = Now();
    record.end = Time{};
}

void LoginStageTimer::EndStage(int stage, int result)
{
    if (!m_bEnabled)
        return;
    // No range check is needed, as BeginStage lets only valid stages into the map. Ending a stage
    // twice overwrites the first result and end time.
    auto found = m_stages.find(stage);
    if (found == m_stages.end())
        return;
    found->second.result = result;
    found->second.end = Now();
}

bool LoginStageTimer::GetRecord(int stage, Record* record) const
{
    auto found = m_stages.find(stage);
    if (found == m_stages.end() || !record)
        return false;
    *record = found->second;
    return true;
}

const char* LoginStageTimer::GetStageName(int stage)
{
    // The check comes before the lookup because the table has exactly kStageCount names.
    return IsStage(stage) ? kStageNames[stage] : "";
}
