// The connection profiles of version 0 preferences brought to the current record: encodings as
// {"ID", "Enabled"} dictionaries, the pixel format and copy-rectangle keys filled in, and the
// profile named "default" moved to the default profile's name and marked.
#pragma once

#include "platform/defaults/PlistValue.h"

#include <string>

namespace viewerprefs
{

// The migrated copy of a version 0 "ConnectProfiles" dictionary. Profiles without "Encodings"
// are dropped, and old encoding indices outside the eight of that version (logged).
platform::PlistValue MigrateVersion0Profiles(const platform::PlistValue& profiles,
                                             const std::string& defaultProfileName);

} // namespace viewerprefs
