// Security type VncAuth: a 16-byte random challenge that the viewer encrypts with the
// password (RFC 6143), and where the server finds that password.
#pragma once

#include "WVncMP/rfb/Configuration.h"
#include "WVncMP/rfb/security/SSecurity.h"
#include "WVncMP/rfb/security/SecTypes.h"

#include <memory>

namespace rfb {

class PlainPassword;
class StringParameter;

class VncAuthPasswdGetter
{
public:
    virtual ~VncAuthPasswdGetter() = default;
    // The password, or null when none is configured.
    virtual std::unique_ptr<PlainPassword> getPassword() = 0;
};

// The "Password" parameter (the obfuscated password, hexadecimal when set from text); when it
// is empty, the VNC password file named by passwordFile.
class VncAuthPasswdParameter : public VncAuthPasswdGetter, public BinaryParameter
{
public:
    explicit VncAuthPasswdParameter(StringParameter* passwordFile);
    std::unique_ptr<PlainPassword> getPassword() override;

private:
    StringParameter* m_pPasswordFile;
};

class SSecurityVncAuth : public SSecurity
{
public:
    // pg is not owned.
    explicit SSecurityVncAuth(VncAuthPasswdGetter* pg);
    ~SSecurityVncAuth() override;

    // First call: sends the challenge. Later calls: collect the 16-byte response and check it
    // (rfb::AuthFailureException "Authentication failure", or "No password configured for
    // VNC Auth").
    bool processMsg(SConnection* sc) override;
    int getType() const override { return secTypeVncAuth; }
    bool midMessage() const override { return m_nResponsePos > 0 && m_nResponsePos < kChallengeSize; }

private:
    static constexpr int kChallengeSize = 16;

    uint8_t m_challenge[kChallengeSize] = {};
    uint8_t m_response[kChallengeSize] = {};
    bool m_bSentChallenge = false;
    int m_nResponsePos = 0;
    VncAuthPasswdGetter* m_pPasswdGetter;
};

} // namespace rfb
