// Quitting without a question, for a quit that nobody can be asked about (a signal from the
// session or a service manager): the steps the quit sheet's "Leave" takes in a meeting, and
// those of the menu's quit outside one. The meeting is left (its logout sent), the user's
// configuration is written, the core is released (the front server's logout) and the event loop
// is asked to end; the program's entry then ends the windows.
// Main thread only.
#pragma once

namespace shell {

void QuitWithoutAsking();

} // namespace shell
