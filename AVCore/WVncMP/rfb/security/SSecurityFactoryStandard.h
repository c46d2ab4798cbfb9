// The default security factory of every server: offers the types of the "SecurityTypes"
// parameter ("ReverseSecurityTypes" for reverse connections) that it can create, None and
// VncAuth, in the parameter's order.
#pragma once

#include "WVncMP/rfb/security/SSecurity.h"
#include "WVncMP/rfb/security/SSecurityVncAuth.h"

namespace rfb {

class SSecurityFactoryStandard : public SSecurityFactory
{
public:
    // VncAuth gets its password from vncAuthPasswd; any type but None and VncAuth throws
    // rdr::Exception "Security type not supported".
    std::unique_ptr<SSecurity> createSecurity(int secType, bool reverseConnection) override;
    void listSecTypes(std::vector<uint8_t>* list, bool reverseConnection) override;
    bool supportsSecType(int secType) override;

    // The process-wide instance.
    static SSecurityFactoryStandard* instance();

    // The "Password" parameter, backed by the "PasswordFile" parameter.
    static VncAuthPasswdParameter vncAuthPasswd;
};

} // namespace rfb
