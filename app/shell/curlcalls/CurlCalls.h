// The calls of libcurl that the shell makes (service requests, crash report upload) are defined
// here, with curl's own declarations, and forward to the library, which is opened (with what it
// depends on) at the first call by whichever thread comes first and stays loaded to the process's
// end. Nothing of it is needed for the login window, and it brings some twenty libraries of its
// own (TLS, HTTP/2, LDAP, SSH, Kerberos) whose loading held up every start.
//
// A library that cannot be opened, or that lacks a call, is logged once; its calls then fail as
// curl's own fail: those that make an object answer null, those that answer a CURLcode answer
// CURLE_FAILED_INIT, curl_easy_strerror answers a fixed text, the others do nothing.
#pragma once

namespace curlcalls {

// The file name the library is opened by: its name with the soname version of the headers this
// build was compiled against.
const char* LibraryFileName();

} // namespace curlcalls
