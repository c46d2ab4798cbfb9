// Server side of an RFB connection: the handshake of RFC 6143 (version, security type,
// security exchange, security result, ClientInit) as a state machine, then the client's
// messages through the protocol-3 reader. The owner hands it whole blocks of input and calls
// processMsg() while input remains; every refusal is an exception the owner catches to close.
#pragma once

#include "WVncMP/rfb/messages/SMsgHandler.h"
#include "WVncMP/rfb/messages/SMsgReader.h"
#include "WVncMP/rfb/messages/SMsgWriter.h"
#include "WVncMP/rfb/security/SSecurity.h"

#include <memory>

namespace rdr {
class InStream;
class OutStream;
} // namespace rdr

namespace rfb {

class SConnection : public SMsgHandler
{
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPE,
        RFBSTATE_SECURITY,
        RFBSTATE_QUERYING,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_CLOSING,
        RFBSTATE_INVALID
    };

    // secFact is not owned. A reverse connection offers "ReverseSecurityTypes".
    SConnection(SSecurityFactory* secFact, bool reverseConnection);
    ~SConnection() override;
    SConnection(const SConnection&) = delete;
    SConnection& operator=(const SConnection&) = delete;

    // The streams are not owned.
    void setStreams(rdr::InStream* is, rdr::OutStream* os);
    // Sends the server's version (3.8, or 3.3 with "Protocol3.3").
    void initialiseProtocol();
    // One handshake step or one client message.
    void processMsg();

    // Only while querying. Sends the security result where the protocol has one; acceptance
    // creates the reader and writer and calls authenticated(), refusal throws
    // rfb::AuthFailureException with the reason ("Authentication failure" when null).
    void approveConnection(bool accept, const char* reason = nullptr);
    // Tells the client why (while still in the version state), then throws
    // rfb::ConnFailedException.
    [[noreturn]] void refuseConnection(const char* reason);
    // A whole 3.3 refusal for a client refused before any connection object exists.
    static void writeStandaloneRefusal(const char* reason, rdr::OutStream* os);

    void clientInit(bool shared) override;
    void setPixelFormat(const PixelFormat& pf) override;
    void framebufferUpdateRequest(const Rect& r, bool incremental) override;

    virtual void versionAccepted() {}
    // The connection was approved; reader and writer exist.
    virtual void authenticated() {}
    // The security exchange completed; approves by default.
    virtual void askApproval(const char* userName);
    virtual void sendInitialColourMap() {}
    virtual void setPermissions(int rights) = 0;

    stateEnum state() const { return m_state; }
    rdr::InStream* getInStream() { return m_pIs; }
    rdr::OutStream* getOutStream() { return m_pOs; }
    SMsgReader* reader() { return m_pReader.get(); }
    SMsgWriter* writer() { return m_pWriter.get(); }
    SSecurity* getSecurity() { return m_pSecurity.get(); }
    bool readyForSetColourMapEntries() const { return m_bReadyForColourMap; }
    // A handshake step has taken part of the viewer's bytes and waits for the rest (the steps
    // that collect their input across calls).
    bool midMessage() const
    {
        return (m_state == RFBSTATE_PROTOCOL_VERSION && cp.versionIncomplete()) ||
               (m_state == RFBSTATE_SECURITY && m_pSecurity && m_pSecurity->midMessage());
    }

protected:
    void setState(stateEnum state) { m_state = state; }
    void setReader(std::unique_ptr<SMsgReader> reader) { m_pReader = std::move(reader); }
    void setWriter(std::unique_ptr<SMsgWriter> writer) { m_pWriter = std::move(writer); }

    bool reverseConnection;

private:
    void processVersionMsg();
    void processSecurityTypeMsg();
    void processSecurityMsg();
    void processInitMsg();
    // Creates the security object of the chosen type and runs its first step.
    void startSecurity(int secType);

    bool m_bReadyForColourMap = false;
    int m_nDefaultMajor;
    int m_nDefaultMinor;
    rdr::InStream* m_pIs = nullptr;
    rdr::OutStream* m_pOs = nullptr;
    std::unique_ptr<SMsgReader> m_pReader;
    std::unique_ptr<SMsgWriter> m_pWriter;
    std::unique_ptr<SSecurity> m_pSecurity;
    SSecurityFactory* m_pSecurityFactory;
    stateEnum m_state = RFBSTATE_UNINITIALISED;
};

} // namespace rfb
