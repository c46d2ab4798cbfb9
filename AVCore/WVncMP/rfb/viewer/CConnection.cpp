/*
 * Runs the viewer's half of the handshake and then leaves the server's messages to the reader.
 * processMsg picks the handler by m_state; a handler moves the state on when its step is complete,
 * and some run the next step in the same call. setStreams, addSecType and initialiseProtocol have
 * to come before the first processMsg. The version settled in cp decides the form of the later
 * steps. A handler that rejects what the server sent sets RFBSTATE_INVALID before it throws, so a
 * further processMsg throws too.
 */
#include "WVncMP/rfb/viewer/CConnection.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/messages/CMsgReaderV3.h"
#include "WVncMP/rfb/messages/CMsgWriterV3.h"
#include "WVncMP/rfb/HandshakeExceptions.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/security/SecTypes.h"

#include <cstdio>

namespace rfb {

namespace {
LogWriter vlog("CConnection");
} // namespace

CConnection::CConnection() = default;

CConnection::~CConnection() = default;

void CConnection::setStreams(rdr::InStream* is, rdr::OutStream* os)
{
    m_pIs = is;
    m_pOs = os;
}

void CConnection::addSecType(uint8_t secType)
{
    if (m_nSecTypes == kMaxSecTypes)
        throw rdr::Exception("too many security types");
    m_secTypes[m_nSecTypes++] = secType;
}

void CConnection::initialiseProtocol()
{
    m_state = RFBSTATE_PROTOCOL_VERSION;
}

void CConnection::processMsg()
{
    switch (m_state) {
    case RFBSTATE_PROTOCOL_VERSION: processVersionMsg(); break;
    case RFBSTATE_SECURITY_TYPES: processSecurityTypesMsg(); break;
    case RFBSTATE_SECURITY: processSecurityMsg(); break;
    case RFBSTATE_SECURITY_RESULT: processSecurityResultMsg(); break;
    case RFBSTATE_INITIALISATION: processInitMsg(); break;
    case RFBSTATE_NORMAL: m_pReader->readMsg(); break;
    case RFBSTATE_UNINITIALISED:
        throw rdr::Exception("CConnection::processMsg: not initialised yet?");
    default: throw rdr::Exception("CConnection::processMsg: invalid state");
    }
}

void CConnection::processVersionMsg()
{
    vlog.debug("reading protocol version");
    bool done = false;
    if (!cp.readVersion(m_pIs, &done)) {
        m_state = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB server?");
    }
    // The version text is not complete yet; the state is unchanged and the next processMsg carries
    // on reading it.
    if (!done)
        return;

    vlog.info("Server supports RFB protocol version %d.%d", cp.majorVersion, cp.minorVersion);
    if (cp.beforeVersion(3, 3)) {
        char msg[256];
        std::snprintf(msg, sizeof(msg), "Server gave unsupported RFB protocol version %d.%d",
                      cp.majorVersion, cp.minorVersion);
        vlog.error("%s", msg);
        m_state = RFBSTATE_INVALID;
        throw rdr::Exception(msg);
    }
    // Leaves only 3.3, 3.7 or 3.8 for the later steps: a server's 3.5 becomes 3.3, 3.7 stays, and
    // 3.9 or 4.0 becomes 3.8.
    if (m_bForce33 || (cp.majorVersion == 3 && cp.minorVersion <= 6)) {
        cp.minorVersion = 3;
    } else if (cp.majorVersion > 3 || cp.minorVersion > 8) {
        cp.majorVersion = 3;
        cp.minorVersion = 8;
    }
    // Still needed when 3.3 is forced on a server with a higher major version, as that branch sets
    // only the minor number.
    cp.majorVersion = 3;
    cp.writeVersion(m_pOs);
    m_state = RFBSTATE_SECURITY_TYPES;
    vlog.info("Using RFB protocol version %d.%d", cp.majorVersion, cp.minorVersion);
}

// The position is the index in the order of addSecType calls, so a lower one is preferred. It is
// left untouched when the type is not accepted.
bool CConnection::accepted(int secType, int* position) const
{
    for (int i = 0; i < m_nSecTypes; i++) {
        if (m_secTypes[i] == secType) {
            *position = i;
            return true;
        }
    }
    return false;
}

void CConnection::processSecurityTypesMsg()
{
    vlog.debug("processing security types message");
    int secType = secTypeInvalid;
    int position = 0;

    // In 3.3 the server alone names one type and gets no answer; later versions send a list and
    // expect the chosen type back.
    if (cp.minorVersion == 3) {
        const uint32_t offered = m_pIs->readU32();
        if (offered == secTypeInvalid)
            readRefusal();
        if (offered != secTypeNone && offered != secTypeVncAuth) {
            vlog.error("Unknown 3.3 security type %u", offered);
            m_state = RFBSTATE_INVALID;
            throw rdr::Exception("Unknown 3.3 security type");
        }
        if (accepted(static_cast<int>(offered), &position))
            secType = static_cast<int>(offered);
    } else {
        const int nServerTypes = m_pIs->readU8();
        if (nServerTypes == 0)
            readRefusal();
        // One past the last index, so the first acceptable type passes the comparison below.
        int chosenPos = m_nSecTypes;
        // Every offered type is read before anything is answered.
        for (int i = 0; i < nServerTypes; i++) {
            const int offered = m_pIs->readU8();
            vlog.debug("Server offers security type %s(%d)", secTypeToName(offered), offered);
            // Without client order the first acceptable offer stays. Suppose the client prefers 2,
            // then 1, and the server offers 1, then 2: server order picks 1, while client order
            // first takes 1 at position 1 and then replaces it with 2 at position 0.
            if ((secType == secTypeInvalid || m_bClientSecTypeOrder) &&
                accepted(offered, &position) && position < chosenPos) {
                secType = offered;
                chosenPos = position;
            }
        }
        if (secType != secTypeInvalid) {
            m_pOs->writeU8(static_cast<uint8_t>(secType));
            m_pOs->flush();
            vlog.debug("Choosing security type %s(%d)", secTypeToName(secType), secType);
        }
    }

    if (secType == secTypeInvalid) {
        m_state = RFBSTATE_INVALID;
        vlog.error("No matching security types");
        throw rdr::Exception("No matching security types");
    }

    m_state = RFBSTATE_SECURITY;
    m_pSecurity = createClientSecurity(secType);
    if (!m_pSecurity) {
        m_state = RFBSTATE_INVALID;
        throw rdr::Exception("No matching security types");
    }
    // Runs the first step at once, because a scheme that needs nothing from the server would
    // otherwise wait for input that may not come.
    processSecurityMsg();
}

void CConnection::processSecurityMsg()
{
    vlog.debug("processing security message");
    // False means the exchange is unfinished; the state stays and the next processMsg continues
    // it.
    if (m_pSecurity->processMsg(this)) {
        m_state = RFBSTATE_SECURITY_RESULT;
        processSecurityResultMsg();
    }
}

void CConnection::processSecurityResultMsg()
{
    vlog.debug("processing security result message");
    // Zero means success, so a connection that gets no result message goes straight to
    // completeSecurity.
    uint32_t result = 0;
    // Before 3.8 a None connection has no security result.
    if (!cp.beforeVersion(3, 8) || m_pSecurity->getType() != secTypeNone) {
        // With no input waiting, nothing is consumed and the next processMsg tries again.
        if (!m_pIs->check(1, 1, false))
            return;
        result = m_pIs->readU32();
    }

    switch (result) {
    case 0: completeSecurity(); return;
    case 1: vlog.debug("auth failed"); break;
    case 2: vlog.debug("auth failed - too many tries"); break;
    default:
        m_state = RFBSTATE_INVALID;
        throw rdr::Exception("Unknown security result from server");
    }
    std::string reason = "Authentication failure";
    // Only 3.8 follows the failure code with a reason; older versions get the fixed text.
    if (!cp.beforeVersion(3, 8))
        reason = m_pIs->readString();
    m_state = RFBSTATE_INVALID;
    throw AuthFailureException(reason.c_str());
}

void CConnection::completeSecurity()
{
    m_state = RFBSTATE_INITIALISATION;
    // Reader and writer are built on the streams set at this moment, so a setStreams call that
    // replaces them has to come earlier.
    m_pReader = std::make_unique<CMsgReaderV3>(this, m_pIs);
    m_pWriter = std::make_unique<CMsgWriterV3>(&cp, m_pOs);
    vlog.debug("Authentication success!");
    authenticated();
    m_pWriter->writeClientInit(m_bShared);
}

void CConnection::processInitMsg()
{
    vlog.debug("reading server initialisation");
    // The state does not change here; it moves on when serverInit() is called on this handler.
    m_pReader->readServerInit();
}

// An override has to call this one or set the state itself, or processMsg would go on expecting
// the server's initialisation.
void CConnection::serverInit()
{
    m_state = RFBSTATE_NORMAL;
    vlog.debug("initialisation done");
}

void CConnection::readRefusal()
{
    // Set before the read, so the connection is invalid even if reading the reason fails.
    m_state = RFBSTATE_INVALID;
    const std::string reason = m_pIs->readString();
    throw ConnFailedException(reason.c_str());
}

} // namespace rfb
