/*
 * Runs the server's half of the VncAuth exchange and finds the password for it. The first
 * processMsg() call sends 16 random bytes; later calls gather the viewer's response, and once it
 * is complete the password is fetched, the kept challenge is encrypted with it and the two are
 * compared. The password comes from the parameter's own data or, when that is empty, from the
 * password file, which is read anew for each check.
 */
#include "WVncMP/rfb/security/SSecurityVncAuth.h"

#include "WVncMP/rdr/InStream.h"
#include "WVncMP/rdr/OutStream.h"
#include "WVncMP/rdr/RandomStream.h"
#include "WVncMP/rfb/HandshakeExceptions.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/security/Password.h"
#include "WVncMP/rfb/server/SConnection.h"

#include <cstdio>
#include <cstring>

namespace rfb {

namespace {
LogWriter vncAuthLog("SVncAuth");

// Longest password file taken.
constexpr size_t kMaxPasswordFile = 128;

// Compares without stopping at the first difference, so the time taken tells nothing.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n)
{
    // Differences are gathered with OR, so a bit once set stays set: 0x41 against 0x43 leaves 0x02
    // whatever follows.
    uint8_t diff = 0;
    for (size_t i = 0; i < n; i++)
        diff |= a[i] ^ b[i];
    return diff == 0;
}
} // namespace

VncAuthPasswdParameter::VncAuthPasswdParameter(StringParameter* passwordFile)
    : BinaryParameter("Password", "Obfuscated binary encoding of the password which clients must "
                                  "supply to access the server",
                      nullptr, 0),
      m_pPasswordFile(passwordFile)
{
}

std::unique_ptr<PlainPassword> VncAuthPasswdParameter::getPassword()
{
    std::vector<uint8_t> obfuscated = getData();
    if (obfuscated.empty()) {
        const std::string fileName = m_pPasswordFile->getValue();
        if (fileName.empty()) {
            vncAuthLog.info("neither %s nor %s params set", getName(), m_pPasswordFile->getName());
            return nullptr;
        }
        FILE* fp = std::fopen(fileName.c_str(), "rb");
        if (!fp) {
            vncAuthLog.error("opening password file '%s' failed", fileName.c_str());
            return nullptr;
        }
        vncAuthLog.debug("reading password file");
        obfuscated.resize(kMaxPasswordFile);
        // Trims the buffer to the bytes really read, so an 8-byte file leaves 8 bytes and not 128
        // padded with zeros.
        obfuscated.resize(std::fread(obfuscated.data(), 1, kMaxPasswordFile, fp));
        std::fclose(fp);
    }

    std::unique_ptr<PlainPassword> result;
    // Data that the conversion rejects with rdr::Exception leaves result null, so the caller
    // reports it like a missing password.
    try {
        result = std::make_unique<PlainPassword>(
            ObfuscatedPassword(obfuscated.data(), obfuscated.size()));
    } catch (rdr::Exception&) {
    }
    // A plain memset just before the vector is freed could be optimised away; explicit_bzero is
    // not.
    explicit_bzero(obfuscated.data(), obfuscated.size());
    return result;
}

SSecurityVncAuth::SSecurityVncAuth(VncAuthPasswdGetter* pg) : m_pPasswdGetter(pg) {}

SSecurityVncAuth::~SSecurityVncAuth()
{
    explicit_bzero(m_challenge, sizeof(m_challenge));
    explicit_bzero(m_response, sizeof(m_response));
}

bool SSecurityVncAuth::processMsg(SConnection* sc)
{
    rdr::InStream* is = sc->getInStream();
    rdr::OutStream* os = sc->getOutStream();

    if (!m_bSentChallenge) {
        // The challenge must be unpredictable: it comes from the kernel's random source.
        rdr::RandomStream random;
        random.readBytes(m_challenge, kChallengeSize);
        os->writeBytes(m_challenge, kChallengeSize);
        os->flush();
        m_bSentChallenge = true;
        return false;
    }

    // The position is kept between calls, so a response arriving as 5 and then 11 bytes is
    // completed by the second call. No byte past the sixteenth is taken, since it belongs to the
    // next message.
    while (m_nResponsePos < kChallengeSize && is->check(1, 1, false))
        m_response[m_nResponsePos++] = is->readU8();
    if (m_nResponsePos < kChallengeSize)
        return false;

    std::unique_ptr<PlainPassword> passwd = m_pPasswdGetter->getPassword();
    if (!passwd)
        throw AuthFailureException("No password configured for VNC Auth");

    // Encrypts in place: m_challenge now holds the expected response, so the object can make this
    // check only once.
    vncAuthEncryptChallenge(m_challenge, passwd->c_str());
    if (!sameBytes(m_challenge, m_response, kChallengeSize))
        throw AuthFailureException("Authentication failure");
    return true;
}

} // namespace rfb
