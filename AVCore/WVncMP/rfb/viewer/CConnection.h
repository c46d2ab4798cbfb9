// Viewer side of an RFB connection: the handshake of RFC 6143 as a state machine, then the
// server's messages through the protocol-3 reader. The owner calls processMsg() while input
// remains; every failure is an exception.
#pragma once

#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/messages/CMsgReader.h"
#include "WVncMP/rfb/messages/CMsgWriter.h"
#include "WVncMP/rfb/security/CSecurity.h"

#include <cstdint>
#include <memory>
#include <string>

namespace rdr {
class InStream;
class OutStream;
} // namespace rdr

namespace rfb {

class CConnection : public CMsgHandler
{
public:
    enum stateEnum {
        RFBSTATE_UNINITIALISED,
        RFBSTATE_PROTOCOL_VERSION,
        RFBSTATE_SECURITY_TYPES,
        RFBSTATE_SECURITY,
        RFBSTATE_SECURITY_RESULT,
        RFBSTATE_INITIALISATION,
        RFBSTATE_NORMAL,
        RFBSTATE_INVALID
    };

    static constexpr int kMaxSecTypes = 8;

    CConnection();
    ~CConnection() override;
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    // The streams are not owned.
    void setStreams(rdr::InStream* is, rdr::OutStream* os);
    // Adds an accepted security type, most preferred first; a ninth throws rdr::Exception
    // "too many security types".
    void addSecType(uint8_t secType);
    // The client's order of preference decides, instead of the server's.
    void setClientSecTypeOrder(bool clientOrder) { m_bClientSecTypeOrder = clientOrder; }
    // Answers every server with version 3.3.
    void setProtocol3_3(bool force) { m_bForce33 = force; }
    void setShared(bool shared) { m_bShared = shared; }

    // Waits for the server's version; nothing is written.
    void initialiseProtocol();
    // One handshake step or one server message (or one rectangle of an update).
    void processMsg();
    // Reads the server's reason and throws rfb::ConnFailedException with it.
    [[noreturn]] void readRefusal();

    // Enters the normal state.
    void serverInit() override;

    virtual std::unique_ptr<CSecurity> createClientSecurity(int secType) = 0;
    // Security completed, reader and writer exist, ClientInit not yet sent.
    virtual void authenticated() {}
    // Creates the reader and writer, calls authenticated() and sends ClientInit.
    virtual void completeSecurity();

    stateEnum state() const { return m_state; }
    rdr::InStream* getInStream() { return m_pIs; }
    rdr::OutStream* getOutStream() { return m_pOs; }
    CMsgReader* reader() { return m_pReader.get(); }
    CMsgWriter* writer() { return m_pWriter.get(); }
    CSecurity* getSecurity() { return m_pSecurity.get(); }
    const char* getServerName() const { return m_serverName.c_str(); }
    void setServerName(const char* name) { m_serverName = name ? name : ""; }

protected:
    void setState(stateEnum state) { m_state = state; }
    void setReader(std::unique_ptr<CMsgReader> reader) { m_pReader = std::move(reader); }
    void setWriter(std::unique_ptr<CMsgWriter> writer) { m_pWriter = std::move(writer); }

private:
    void processVersionMsg();
    void processSecurityTypesMsg();
    void processSecurityMsg();
    void processSecurityResultMsg();
    void processInitMsg();
    bool accepted(int secType, int* position) const;

    rdr::InStream* m_pIs = nullptr;
    rdr::OutStream* m_pOs = nullptr;
    std::unique_ptr<CMsgReader> m_pReader;
    std::unique_ptr<CMsgWriter> m_pWriter;
    bool m_bShared = false;
    std::unique_ptr<CSecurity> m_pSecurity;
    int m_nSecTypes = 0;
    uint8_t m_secTypes[kMaxSecTypes] = {};
    bool m_bClientSecTypeOrder = false;
    stateEnum m_state = RFBSTATE_UNINITIALISED;
    std::string m_serverName;
    bool m_bForce33 = false;
};

} // namespace rfb
