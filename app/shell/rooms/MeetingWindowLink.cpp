/*
 * Keeps the installed link in one process-wide slot that both functions share.
 */
#include "shell/rooms/MeetingWindowLink.h"

#include "shell/InstalledLink.h"

void setMeetingWindowLink(MeetingWindowLink* link)
{
    shell::InstalledLink<MeetingWindowLink>() = link;
}

MeetingWindowLink* meetingWindowLink()
{
    return shell::InstalledLink<MeetingWindowLink>();
}
