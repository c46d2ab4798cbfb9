// Installs the meeting window as the shell's MeetingWindowLink, once at program start-up.
#pragma once

void InstallMainFrameLink();
