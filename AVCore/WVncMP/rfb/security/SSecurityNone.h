// Security type None: nothing to exchange.
#pragma once

#include "WVncMP/rfb/security/SSecurity.h"
#include "WVncMP/rfb/security/SecTypes.h"

namespace rfb {

class SSecurityNone : public SSecurity
{
public:
    bool processMsg(SConnection*) override { return true; }
    int getType() const override { return secTypeNone; }
};

} // namespace rfb
