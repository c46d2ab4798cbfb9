// Start at login on the Linux desktop: an XDG autostart entry,
// "$XDG_CONFIG_HOME/autostart/<application id>.desktop", whose Exec is the running binary. The
// desktop's session starts every entry of that folder when the user logs in.
#pragma once

#include <QString>

namespace shell {

// Where an entry goes and what it starts.
struct AutostartPlace
{
    QString binaryPath; // empty when unknown
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString appId;      // the desktop file name; empty when the application has none
    QString name;       // shown by the desktop's session settings
};

enum class AutostartError
{
    None,
    BinaryNotFound,     // the binary's path is unknown or names no file
    FolderNotCreatable, // the autostart folder could not be made (code: errno)
    NoAppId,
    EntryNotChanged,    // the entry could not be written or removed
};

struct AutostartResult
{
    AutostartError error = AutostartError::None;
    int code = 0;
};

// The running application's place: its binary, the environment's configuration home and the
// desktop file name given to the application object.
AutostartPlace CurrentAutostartPlace();
// "<configHome>/autostart/<appId>.desktop"
QString AutostartEntryPath(const AutostartPlace& place);
// The entry's text: a desktop entry of type Application that runs the binary.
QByteArray AutostartEntryText(const AutostartPlace& place);
// Writes the entry (enable) or removes it (an absent entry counts as removed). The checks run
// in this order: the binary, the folder, the application id, the entry.
AutostartResult SetAutostart(bool enable, const AutostartPlace& place);

} // namespace shell
