// Viewer side of a security type, and the None type.
#pragma once

#include "WVncMP/rfb/security/SecTypes.h"

namespace rfb {

class CConnection;

class CSecurity
{
public:
    virtual ~CSecurity() = default;
    // Runs the exchange on what the connection's input holds; true once it completed.
    virtual bool processMsg(CConnection* cc) = 0;
    virtual int getType() const = 0;
    virtual const char* description() const = 0;
};

class CSecurityNone : public CSecurity
{
public:
    bool processMsg(CConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
    const char* description() const override { return "No Encryption"; }
};

} // namespace rfb
