/*
 * Keeps the installed link in one slot, which the setter overwrites and the getter reads.
 */
#include "shell/settings/SystemSetMeetingLink.h"

#include "shell/InstalledLink.h"

void setSystemSetMeetingLink(SystemSetMeetingLink* link)
{
    shell::InstalledLink<SystemSetMeetingLink>() = link;
}

SystemSetMeetingLink* systemSetMeetingLink()
{
    return shell::InstalledLink<SystemSetMeetingLink>();
}
