// RFB security of the host's server: None only. The desktop-share server on the other end was
// admitted by the share's login and check code; RFB's own security has nothing to add on this
// path, and the server speaks only None.
#pragma once

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rfb/security/SSecurityNone.h"

#include <memory>
#include <vector>

namespace vnchost {

class HostSecurityFactory final : public rfb::SSecurityFactory
{
public:
    std::unique_ptr<rfb::SSecurity> createSecurity(int secType, bool) override
    {
        if (secType != rfb::secTypeNone)
            throw rdr::Exception("Security type not supported");
        return std::make_unique<rfb::SSecurityNone>();
    }
    void listSecTypes(std::vector<uint8_t>* list, bool) override { list->push_back(rfb::secTypeNone); }
    bool supportsSecType(int secType) override { return secType == rfb::secTypeNone; }
};

} // namespace vnchost
