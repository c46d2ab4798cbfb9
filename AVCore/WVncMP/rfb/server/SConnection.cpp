/*
 * Drives the server's side of the RFB handshake as a state machine, one step for each processMsg()
 * call. The client's version decides the path: a 3.3 client is told its security type, later ones
 * choose from a list, and both continue through the security object, the approval and ClientInit
 * to the message reader. setStreams() and then initialiseProtocol() must come before the first
 * processMsg(). The security object, the reader and the writer are created on the way, so each
 * exists only from its own step on.
 */
#include "WVncMP/rfb/server/SConnection.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rfb/HandshakeExceptions.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/SMsgReaderV3.h"
#include "WVncMP/rfb/messages/SMsgWriterV3.h"
#include "WVncMP/rfb/security/SecTypes.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace rfb {

namespace {
LogWriter sconnLog("SConnection");

// The text goes out as a u32 length and then its bytes, without the terminating zero.
void writeReason(rdr::OutStream* os, const char* reason)
{
    const uint32_t len = static_cast<uint32_t>(std::strlen(reason));
    os->writeU32(len);
    os->writeBytes(reason, len);
}
} // namespace

SConnection::SConnection(SSecurityFactory* secFact, bool reverseConnection_)
    : reverseConnection(reverseConnection_), m_pSecurityFactory(secFact)
{
    m_nDefaultMajor = 3;
    // The parameter is read once, at construction, so a later change affects new connections only.
    m_nDefaultMinor = Server::protocol3_3 ? 3 : 8;
    cp.majorVersion = m_nDefaultMajor;
    cp.minorVersion = m_nDefaultMinor;
}

SConnection::~SConnection() = default;

void SConnection::setStreams(rdr::InStream* is, rdr::OutStream* os)
{
    m_pIs = is;
    m_pOs = os;
}

void SConnection::initialiseProtocol()
{
    // cp later takes the client's version, so the server's own is put back before it is written.
    cp.majorVersion = m_nDefaultMajor;
    cp.minorVersion = m_nDefaultMinor;
    cp.writeVersion(m_pOs);
    m_state = RFBSTATE_PROTOCOL_VERSION;
}

void SConnection::processMsg()
{
    switch (m_state) {
    case RFBSTATE_PROTOCOL_VERSION: processVersionMsg(); break;
    case RFBSTATE_SECURITY_TYPE: processSecurityTypeMsg(); break;
    case RFBSTATE_SECURITY: processSecurityMsg(); break;
    case RFBSTATE_INITIALISATION: processInitMsg(); break;
    // The reader exists here because approveConnection() creates it before clientInit() can set
    // this state.
    case RFBSTATE_NORMAL: m_pReader->readMsg(); break;
    // The viewer has to wait for the security result, so input that arrives before the approval is
    // decided is an error.
    case RFBSTATE_QUERYING:
        throw rdr::Exception("SConnection::processMsg: bogus data from client while querying");
    case RFBSTATE_UNINITIALISED:
        throw rdr::Exception("SConnection::processMsg: not initialised yet?");
    default: throw rdr::Exception("SConnection::processMsg: invalid state");
    }
}

void SConnection::processVersionMsg()
{
    sconnLog.debug("reading protocol version");
    bool done = false;
    if (!cp.readVersion(m_pIs, &done)) {
        m_state = RFBSTATE_INVALID;
        throw rdr::Exception("reading version failed: not an RFB client?");
    }
    // The version text may arrive in pieces; the state stays the same and the next call goes on
    // reading.
    if (!done)
        return;

    sconnLog.info("Client needs protocol version %d.%d", cp.majorVersion, cp.minorVersion);
    char msg[256];
    if (cp.majorVersion != 3) {
        std::snprintf(msg, sizeof(msg), "Error: client needs protocol version %d.%d, server has %d.%d",
                      cp.majorVersion, cp.minorVersion, m_nDefaultMajor, m_nDefaultMinor);
        // Throws, so everything below can take the major version to be 3.
        refuseConnection(msg);
    }
    if (cp.minorVersion != 3 && cp.minorVersion != 7 && cp.minorVersion != 8) {
        sconnLog.error("Client uses unofficial protocol version %d.%d", cp.majorVersion, cp.minorVersion);
        // Unofficial versions are mapped to one whose message forms are known: 3.5 becomes 3.3 and
        // 3.889 becomes 3.8. The rest of the handshake tests this adjusted number.
        cp.minorVersion = cp.minorVersion > 8 ? 8 : (cp.minorVersion < 7 ? 3 : cp.minorVersion);
        sconnLog.error("Assuming compatibility with version %d.%d", cp.majorVersion, cp.minorVersion);
    }
    versionAccepted();

    std::vector<uint8_t> secTypes;
    m_pSecurityFactory->listSecTypes(&secTypes, reverseConnection);

    if (cp.minorVersion == 3) {
        // A 3.3 server chooses the type itself, and only None or VncAuth can be named.
        auto it = std::find_if(secTypes.begin(), secTypes.end(), [](uint8_t t) {
            return t == secTypeNone || t == secTypeVncAuth;
        });
        if (it == secTypes.end()) {
            std::snprintf(msg, sizeof(msg), "No supported security type for %d.%d client", 3, 3);
            refuseConnection(msg);
        }
        m_pOs->writeU32(*it);
        // For 3.3 with None no security message or result follows, so the type has to be flushed
        // now. With VncAuth the challenge comes next and its flush carries the type along.
        if (*it == secTypeNone)
            m_pOs->flush();
        startSecurity(*it);
        return;
    }

    if (secTypes.empty())
        refuseConnection("No supported security types");
    // One count byte and then one byte per type: "None,VncAuth" is sent as 2, 1, 2.
    m_pOs->writeU8(static_cast<uint8_t>(secTypes.size()));
    m_pOs->writeBytes(secTypes.data(), secTypes.size());
    m_pOs->flush();
    m_state = RFBSTATE_SECURITY_TYPE;
}

void SConnection::processSecurityTypeMsg()
{
    sconnLog.debug("processing security type message");
    const int secType = m_pIs->readU8();

    // The list is built again and the choice checked against it, so a client cannot pick a type
    // that was not offered, even one the factory could create.
    std::vector<uint8_t> secTypes;
    m_pSecurityFactory->listSecTypes(&secTypes, reverseConnection);
    if (std::find(secTypes.begin(), secTypes.end(), secType) == secTypes.end())
        throw rdr::Exception("Requested security type not available");

    sconnLog.info("Client requests security type %s(%d)", secTypeToName(secType), secType);
    startSecurity(secType);
}

void SConnection::startSecurity(int secType)
{
    // Leaving the version state first means that a refusal below only throws and writes no empty
    // type list, which the viewer no longer expects.
    m_state = RFBSTATE_SECURITY;
    try {
        m_pSecurity = m_pSecurityFactory->createSecurity(secType, reverseConnection);
    } catch (rdr::Exception& e) {
        refuseConnection(e.str());
    }
    // The first step runs at once instead of waiting for input: VncAuth has to send its challenge
    // before the viewer can answer, and with None the viewer has nothing to send.
    processSecurityMsg();
}

void SConnection::processSecurityMsg()
{
    sconnLog.debug("processing security message");
    try {
        // False means the exchange needs more input; the state stays RFBSTATE_SECURITY and the
        // next processMsg() comes back here.
        if (!m_pSecurity->processMsg(this))
            return;
    } catch (AuthFailureException& e) {
        sconnLog.error("AuthFailureException: %s", e.str());
        m_state = RFBSTATE_INVALID;
        // A result of 1 means failure, and only clients from 3.8 on expect a reason after it. The
        // exception then goes on to the owner, which closes the connection.
        m_pOs->writeU32(1);
        if (!cp.beforeVersion(3, 8))
            writeReason(m_pOs, e.str());
        m_pOs->flush();
        throw;
    }
    // Has to be set before askApproval(), since approveConnection() accepts no other state. An
    // override may return undecided and call approveConnection() later.
    m_state = RFBSTATE_QUERYING;
    askApproval(m_pSecurity->getUserName());
}

void SConnection::askApproval(const char*)
{
    approveConnection(true);
}

void SConnection::approveConnection(bool accept, const char* reason)
{
    // The first decision leaves this state, so a second one throws instead of sending another
    // result.
    if (m_state != RFBSTATE_QUERYING)
        throw rdr::Exception("SConnection::approveConnection: invalid state");
    if (!reason)
        reason = "Authentication failure";

    // Before 3.8 a None connection has no security result.
    if (!cp.beforeVersion(3, 8) || m_pSecurity->getType() != secTypeNone) {
        // Accepting sends just 0. Refusing sends 1 to a 3.7 client, and 1, the length and the text
        // to a 3.8 client.
        if (accept) {
            m_pOs->writeU32(0);
        } else {
            m_pOs->writeU32(1);
            if (!cp.beforeVersion(3, 8))
                writeReason(m_pOs, reason);
        }
        m_pOs->flush();
    }

    if (!accept) {
        m_state = RFBSTATE_INVALID;
        throw AuthFailureException(reason);
    }
    m_state = RFBSTATE_INITIALISATION;
    m_pReader = std::make_unique<SMsgReaderV3>(this, m_pIs);
    m_pWriter = std::make_unique<SMsgWriterV3>(&cp, m_pOs);
    // Comes last, so that an override finds the state, the reader and the writer in place.
    authenticated();
}

// Callers rely on this not returning: processVersionMsg() goes on to use the type it found without
// another check.
void SConnection::refuseConnection(const char* reason)
{
    sconnLog.info("%s", reason);
    if (m_state == RFBSTATE_PROTOCOL_VERSION) {
        // The refusal takes the form the client's version expects: a 3.3 client reads a u32
        // security type, later clients a u8 count of types.
        if (cp.majorVersion == 3 && cp.minorVersion == 3)
            m_pOs->writeU32(0);
        else
            m_pOs->writeU8(0);
        writeReason(m_pOs, reason);
        m_pOs->flush();
    }
    m_state = RFBSTATE_INVALID;
    throw ConnFailedException(reason);
}

void SConnection::writeStandaloneRefusal(const char* reason, rdr::OutStream* os)
{
    // The client's version has not been read, so the version line, the zero security type and the
    // reason are sent in one go, in the form a 3.3 client reads.
    os->writeBytes("RFB 003.003\n", 12);
    os->writeU32(0);
    writeReason(os, reason);
    os->flush();
}

void SConnection::processInitMsg()
{
    sconnLog.debug("reading client initialisation");
    m_pReader->readClientInit();
}

void SConnection::clientInit(bool)
{
    // ServerInit answers ClientInit and ends the handshake; from then on processMsg() passes input
    // to readMsg(). The shared flag is not used at this level.
    m_pWriter->writeServerInit();
    m_state = RFBSTATE_NORMAL;
}

void SConnection::setPixelFormat(const PixelFormat& pf)
{
    SMsgHandler::setPixelFormat(pf);
    m_bReadyForColourMap = true;
}

void SConnection::framebufferUpdateRequest(const Rect&, bool)
{
    // An update request with no pixel format set before it means the viewer keeps the server's
    // format. If that format uses a palette, the viewer needs the colour map before pixels make
    // sense to it. The flag makes this happen once at most.
    if (!m_bReadyForColourMap) {
        m_bReadyForColourMap = true;
        if (!cp.pf().trueColour)
            sendInitialColourMap();
    }
}

} // namespace rfb
