/*
 * Holds one borrowed pointer, null until set; setting another replaces it without deleting
 * anything.
 */
#include "shell/MeetingWindowLink.h"

namespace {

MeetingWindowLink*& Installed()
{
    static MeetingWindowLink* link = nullptr;
    return link;
}

} // namespace

void setMeetingWindowLink(MeetingWindowLink* link)
{
    Installed() = link;
}

MeetingWindowLink* meetingWindowLink()
{
    return Installed();
}
