// The budgets of the downloads nobody asked for, one per meeting for the life of the program. The
// file component is made anew at every entry into a room, also at the entry that follows a lost
// room session; a budget of its own would start from nothing each time, while what the earlier
// entries wrote stays on disk.
#pragma once

#include "filemp/FileDownloadBudget.h"

#include <cstdint>
#include <memory>

// The meeting's budget, made with that limit the first time a meeting is named; null without
// memory.
std::shared_ptr<FileDownloadBudget> MeetingDownloadBudget(uint32_t meetingID, uint64_t limit);
