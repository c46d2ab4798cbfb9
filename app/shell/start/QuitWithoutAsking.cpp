#include "shell/start/QuitWithoutAsking.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "platform/ui/ProcessExit.h"
#include "shell/rooms/MeetingWindowLink.h"

namespace shell {

void QuitWithoutAsking()
{
    if (MeetingWindowLink* meeting = meetingWindowLink(); meeting && meeting->bExistInstance())
        meeting->quitMeetingRoom();
    if (ConfDataContainerAdaptor* container = ConfDataContainerAdaptor::getInstance())
    {
        // Written now: a quit that outruns its time limit ends the process before the static
        // objects, and with them the configuration's last write, go.
        if (const std::shared_ptr<ConfConfigAdaptor> config = container->config())
            config->saveConfig();
        container->releaseDataContainer();
    }
    platform::ui::TerminateApplication();
}

} // namespace shell
