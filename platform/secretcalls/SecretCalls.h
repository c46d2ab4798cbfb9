// The calls of libsecret that the secret store makes are defined here, with libsecret's own
// declarations, and forward to the library, which is opened (with GIO, GObject and gcrypt, which
// it brings) at the first call by whichever thread comes first and stays loaded to the process's
// end. The login window needs none of it, and loading it held up every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then answer
// as libsecret's own answer when no service runs: null or FALSE, without an error, which is why
// the store asks Opens() first.
#pragma once

namespace secretcalls {

// The file name the library is opened by.
const char* LibraryFileName();
// Opens the library now if it is not yet open; false when it cannot be opened.
bool Opens();

} // namespace secretcalls
