/*
 * Offers and creates the security types None and VncAuth, cutting the configured list down to what
 * createSecurity() can build. The lists are read from the parameters on each call, so a changed
 * setting reaches the next handshake step that asks. All VncAuth objects made here share the one
 * static password parameter.
 */
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/security/SSecurityNone.h"
#include "WVncMP/rfb/security/SecTypes.h"
#include "WVncMP/rfb/server/ServerCore.h"

namespace rfb {

// Only the address of Server::passwordFile is stored here, so its value is not needed while
// statics are still being constructed.
VncAuthPasswdParameter SSecurityFactoryStandard::vncAuthPasswd(&Server::passwordFile);

SSecurityFactoryStandard* SSecurityFactoryStandard::instance()
{
    static SSecurityFactoryStandard factory;
    return &factory;
}

std::unique_ptr<SSecurity> SSecurityFactoryStandard::createSecurity(int secType, bool)
{
    switch (secType) {
    case secTypeNone: return std::make_unique<SSecurityNone>();
    case secTypeVncAuth: return std::make_unique<SSecurityVncAuth>(&vncAuthPasswd);
    default: throw rdr::Exception("Security type not supported");
    }
}

void SSecurityFactoryStandard::listSecTypes(std::vector<uint8_t>* list, bool reverseConnection)
{
    const std::string text = reverseConnection ? Server::reverseSecurityTypes.getValue()
                                               : Server::securityTypes.getValue();
    for (int type : parseSecTypeList(text.c_str())) {
        // With "RA2,VncAuth" configured, the parser returns 5 and 2 and only 2 is offered, because
        // createSecurity() would throw for 5.
        if (supportsSecType(type))
            list->push_back(static_cast<uint8_t>(type));
    }
}

bool SSecurityFactoryStandard::supportsSecType(int secType)
{
    return secType == secTypeNone || secType == secTypeVncAuth;
}

} // namespace rfb
