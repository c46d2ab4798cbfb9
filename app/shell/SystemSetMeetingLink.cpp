/*
 * Holds a single borrowed pointer, null until set, which the setter replaces without freeing.
 */
#include "shell/SystemSetMeetingLink.h"

namespace {

SystemSetMeetingLink*& Installed()
{
    static SystemSetMeetingLink* link = nullptr;
    return link;
}

} // namespace

void setSystemSetMeetingLink(SystemSetMeetingLink* link)
{
    Installed() = link;
}

SystemSetMeetingLink* systemSetMeetingLink()
{
    return Installed();
}
