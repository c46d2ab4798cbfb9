// The calls of GIO (and GObject's g_object_unref) that the keep-awake hold makes are defined
// here, with GIO's own declarations, and forward to GIO, which is opened (with GObject, libmount,
// libselinux and what they bring) at the first call by whichever thread comes first and stays
// loaded to the process's end. Only a shared screen needs them; loading them held up every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then answer
// null, as GIO answers a bus that cannot be reached, or -1 where they answer a number.
#pragma once

namespace giocalls {

// The file name the library is opened by.
const char* LibraryFileName();

} // namespace giocalls
