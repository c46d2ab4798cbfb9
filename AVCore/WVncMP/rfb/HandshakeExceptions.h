// Exceptions of the RFB handshake and security layers.
#pragma once

#include "WVncMP/rdr/Exception.h"

namespace rfb {

// Three types that add no state to the rdr::Exception message, so a catch clause tells failed
// authentication, cancelled authentication and a failed connection apart by type, while a handler
// for the base takes all three.
class AuthFailureException : public rdr::Exception
{
public:
    explicit AuthFailureException(const char* message = "Authentication failure")
        : rdr::Exception(message)
    {
    }
};

class AuthCancelledException : public rdr::Exception
{
public:
    explicit AuthCancelledException(const char* message = "Authentication cancelled")
        : rdr::Exception(message)
    {
    }
};

class ConnFailedException : public rdr::Exception
{
public:
    explicit ConnFailedException(const char* message = "Connection failed")
        : rdr::Exception(message)
    {
    }
};

} // namespace rfb
