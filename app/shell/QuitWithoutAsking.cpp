/*
 * Ends the program without a question: quits an existing meeting, releases the data container,
 * then terminates, skipping whichever of the first two is absent.
 */
#include "shell/QuitWithoutAsking.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/ProcessExit.h"
#include "shell/MeetingWindowLink.h"

namespace shell {

void QuitWithoutAsking()
{
    if (MeetingWindowLink* meeting = meetingWindowLink(); meeting && meeting->bExistInstance())
        meeting->quitMeetingRoom();
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
        container->releaseDataContainer();
    platform::ui::TerminateApplication();
}

} // namespace shell
