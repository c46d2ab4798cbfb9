// Hands a folder, a file or a web page to the desktop's default application (xdg-open). The
// path or address is the program's only argument and no shell reads it, so no character in it
// can start another command. Web addresses are limited to http and https: a "file:" or any other
// scheme could make the desktop run or open something the caller never meant to.
#pragma once

#include <QString>

namespace platform::ui {

// False when the path is empty or relative, or the opener could not be started.
bool OpenPath(const QString& path);
// The same, with the opener started in workingDirectory (false also when that is empty or
// relative).
bool OpenPath(const QString& path, const QString& workingDirectory);
// False when the address is not an absolute http or https address, or the opener could not be
// started.
bool OpenUrl(const QString& url);
// The scheme test alone, for callers that show a link before anyone clicks it.
bool IsOpenableUrl(const QString& url);

} // namespace platform::ui
