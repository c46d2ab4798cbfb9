/*
 * Keeps one factory for the whole process, empty until one is installed, and calls it anew for
 * each controller requested.
 */
#include "meeting/data/MeetingWhiteBoards.h"

namespace {

MeetingWBControllerFactory& InstalledFactory()
{
    static MeetingWBControllerFactory factory;
    return factory;
}

} // namespace

void SetMeetingWBControllerFactory(MeetingWBControllerFactory factory)
{
    InstalledFactory() = std::move(factory);
}

std::unique_ptr<MeetingWBController> MakeMeetingWBController()
{
    const auto& factory = InstalledFactory();
    // Calling an empty std::function would throw, so it is tested first.
    return factory ? factory() : nullptr;
}
