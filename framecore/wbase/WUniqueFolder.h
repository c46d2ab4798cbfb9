// Folders a process makes for itself below a shared parent (a temporary or download folder):
// the name carries a random part, so nobody can guess it beforehand, and the folder is always a
// new one, so nothing another user or process prepared there is ever taken for ours.
#pragma once

#include <string>

// Makes parent + "/" + prefix + six random characters, mode 0700, creating missing parents
// first. The new folder's path ending in "/", or "" when none could be made. A prefix holding
// "/" is refused.
std::string FrameMakeUniqueFolder(const std::string& parent, const std::string& prefix);
