#include "filemp/MeetingDownloadBudgets.h"

#include <map>
#include <mutex>
#include <new>

std::shared_ptr<FileDownloadBudget> MeetingDownloadBudget(uint32_t meetingID, uint64_t limit)
{
    // Never freed: a few bytes per meeting entered, and a meeting may be entered again at any time.
    static std::mutex* lock = new std::mutex;
    static auto* budgets = new std::map<uint32_t, std::shared_ptr<FileDownloadBudget>>;
    std::lock_guard guard(*lock);
    try
    {
        std::shared_ptr<FileDownloadBudget>& budget = (*budgets)[meetingID];
        if (!budget)
            budget = std::make_shared<FileDownloadBudget>(limit);
        return budget;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
