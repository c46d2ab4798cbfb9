// The title of a window that has none of its own. A window shown without a title is titled by
// the desktop with the application id ("org.…"), which names nothing a person knows; a message
// box or a sheet is untitled as a rule. Once installed, every top-level window that is shown
// with an empty title gets the title the source gives at that moment (the product name), so
// that a language or branding loaded after start-up still counts. Main thread only.
#pragma once

#include <QString>

#include <functional>

namespace platform::ui {

// Installs the fallback for the application's life; a later call replaces the source. An empty
// answer of the source leaves the window as it is.
void InstallWindowTitleFallback(std::function<QString()> title);

} // namespace platform::ui
