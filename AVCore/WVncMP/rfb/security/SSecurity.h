// Server side of a security type, and the factory that offers and creates them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace rfb {

class SConnection;

class SSecurity
{
public:
    virtual ~SSecurity() = default;
    // Runs the exchange on what the connection's input holds; true once it completed
    // successfully, false while more input is needed. Failures throw
    // rfb::AuthFailureException.
    virtual bool processMsg(SConnection* sc) = 0;
    virtual int getType() const = 0;
    // The authenticated user, or null when the type has none.
    virtual const char* getUserName() const { return nullptr; }
    // Part of a viewer's reply has been taken and the rest is awaited.
    virtual bool midMessage() const { return false; }
};

class SSecurityFactory
{
public:
    virtual ~SSecurityFactory() = default;
    // Throws rdr::Exception for a type it cannot create.
    virtual std::unique_ptr<SSecurity> createSecurity(int secType, bool reverseConnection) = 0;
    // Appends the offered types, in order of preference.
    virtual void listSecTypes(std::vector<uint8_t>* list, bool reverseConnection) = 0;
    virtual bool supportsSecType(int secType) = 0;
};

} // namespace rfb
