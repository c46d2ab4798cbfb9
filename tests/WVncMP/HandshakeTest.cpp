// Server and viewer handshakes driven byte by byte: version negotiation, security type choice,
// security results and refusals, as a 3.3, 3.7 or 3.8 peer sees them on the wire.
#include "LogCapture.h"
#include "RfbLoopback.h"

#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemOutStream.h"
#include "WVncMP/rfb/HandshakeExceptions.h"
#include "WVncMP/rfb/security/Password.h"
#include "WVncMP/rfb/server/SConnection.h"
#include "WVncMP/rfb/security/SSecurityFactoryStandard.h"
#include "WVncMP/rfb/server/ServerCore.h"

#include <gtest/gtest.h>

using namespace rfb;

namespace {

// A server connection whose peer is the test: bytes come in through a fed stream and replies pile
// up in a captured one. Both streams are members and so are built after the SConnection base,
// which is why they are attached in the constructor body rather than handed to the base. The 20 by
// 10 size and the name "desk" are the values a test later reads back from the server's init
// message.
class TestSConnection : public SConnection
{
public:
    TestSConnection() : SConnection(SSecurityFactoryStandard::instance(), false)
    {
        setStreams(&in, &out);
        cp.width = 20;
        cp.height = 10;
        cp.setName("desk");
    }
    void setPermissions(int) override {}
    void authenticated() override { authenticatedCalls++; }

    // Feeds bytes and processes everything they hold.
    void deliver(const Bytes& data)
    {
        in.feed(data);
        // One delivery may hold several messages or only part of one. processMsg runs until the
        // input is used up; a call that consumes nothing is waiting for more bytes, and without
        // the break the loop would spin for ever. An exception from processMsg passes straight
        // through to the test.
        while (in.avail() > 0) {
            const size_t before = in.avail();
            processMsg();
            if (in.avail() == before)
                break;
        }
    }

    BlockInStream in;
    CaptureOutStream out;
    int authenticatedCalls = 0;
};

// Members are built before the constructor body runs, so the "handshake" logger exists by the time
// the log parameters name it. The default offer is None alone; tests that need other types set a
// further guard on top.
class ServerHandshake : public ::testing::Test
{
protected:
    ParamGuard secTypes{Server::securityTypes, "None"};
    CaptureLogger log{"handshake"};
    ServerHandshake() { LogWriter::setLogParams("*:handshake:100"); }

    // The whole text of a line must match, not a part of it, so expected strings have to include
    // any prefix the log adds, as in "AuthFailureException: Authentication failure".
    bool logged(const std::string& text) const
    {
        for (const LoggedLine& l : log.lines)
            if (l.text == text)
                return true;
        return false;
    }
};

// Three-digit padding makes the message exactly twelve bytes: 3 and 8 give "RFB 003.008" plus a
// newline, and 3 and 889 still fit. A number above 999 would widen the text and no longer be a
// valid version message.
Bytes version(int major, int minor)
{
    char text[16];
    std::snprintf(text, sizeof(text), "RFB %03d.%03d\n", major, minor);
    return toBytes(text);
}

} // namespace

TEST_F(ServerHandshake, AnnouncesItsVersionFirst)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    EXPECT_EQ(sc.out.take(), toBytes("RFB 003.008\n"));
    // The server speaks first and then waits here, before any client byte has arrived.
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_PROTOCOL_VERSION);
}

// The client's version, the minor version the server should then serve, and whether the log should
// call the client's version unofficial.
struct VersionCase
{
    int major, minor;
    int servedMinor;
    bool unofficial;
};

// ServerHandshake already derives from testing::Test, so only the parameter interface is mixed in;
// TestWithParam would bring in a second Test base.
class ServerVersions : public ServerHandshake, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(ServerVersions, ClientVersionDecidesTheProtocol)
{
    const VersionCase c = GetParam();
    TestSConnection sc;
    sc.initialiseProtocol();
    sc.out.take();
    sc.deliver(version(c.major, c.minor));

    EXPECT_EQ(sc.cp.majorVersion, 3);
    EXPECT_EQ(sc.cp.minorVersion, c.servedMinor);
    // 3.3 names the type as a u32; later versions list the types.
    const Bytes expected = c.servedMinor == 3 ? ByteWriter().u32(1).b : ByteWriter().u8(1).u8(1).b;
    // With None as the one type on offer, a 3.3 client gets the single number 1 in four bytes,
    // while a later one gets two bytes: a count of 1, then type 1.
    EXPECT_EQ(sc.out.take(), expected);
    char unofficial[64];
    std::snprintf(unofficial, sizeof(unofficial), "Client uses unofficial protocol version %d.%d",
                  c.major, c.minor);
    // Comparing with the flag checks both directions: the line must appear for 3.5 and must be
    // absent for 3.7.
    EXPECT_EQ(logged(unofficial), c.unofficial);
    if (c.unofficial) {
        char assuming[64];
        std::snprintf(assuming, sizeof(assuming), "Assuming compatibility with version 3.%d",
                      c.servedMinor);
        EXPECT_TRUE(logged(assuming));
    }
}

// Unofficial minors fall back to the nearest official one below: 5 and 6 are served as 3, and 9
// and 889 as 8.
INSTANTIATE_TEST_SUITE_P(Table, ServerVersions,
                         ::testing::Values(VersionCase{3, 3, 3, false}, VersionCase{3, 5, 3, true},
                                           VersionCase{3, 6, 3, true}, VersionCase{3, 7, 7, false},
                                           VersionCase{3, 8, 8, false}, VersionCase{3, 9, 8, true},
                                           VersionCase{3, 889, 8, true}));

TEST_F(ServerHandshake, MajorVersionFourIsRefusedAsTypeListWithReason)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    sc.out.take();
    try {
        sc.deliver(version(4, 0));
        FAIL() << "4.0 accepted";
    } catch (ConnFailedException& e) {
        EXPECT_STREQ(e.str(), "Error: client needs protocol version 4.0, server has 3.8");
    }
    const std::string reason = "Error: client needs protocol version 4.0, server has 3.8";
    // The refusal takes the form of a type list with a count of zero, followed by the length of
    // the reason and its text.
    EXPECT_EQ(sc.out.take(), ByteWriter().u8(0).u32(reason.size()).str(reason).b);
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_INVALID);
    // The failure is final: a further call throws instead of waiting for another version.
    EXPECT_THROW(sc.processMsg(), rdr::Exception);
}

TEST_F(ServerHandshake, GarbageVersionTextFails)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    try {
        // This text is twelve bytes, as long as a real version message, so the server has a full
        // message to judge. A shorter one would only leave it waiting.
        sc.deliver(toBytes("GET / HTTP/1"));
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "reading version failed: not an RFB client?");
    }
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_INVALID);
}

TEST_F(ServerHandshake, VersionInPiecesCompletesOnTheSecondBlock)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    sc.out.take();
    const Bytes v = version(3, 8);
    // Five of the twelve bytes must neither change the state nor draw a reply; the other seven
    // complete the message.
    sc.deliver(Bytes(v.begin(), v.begin() + 5));
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_PROTOCOL_VERSION);
    EXPECT_TRUE(sc.out.take().empty());
    sc.deliver(Bytes(v.begin() + 5, v.end()));
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_SECURITY_TYPE);
    EXPECT_EQ(sc.out.take(), ByteWriter().u8(1).u8(1).b);
}

TEST_F(ServerHandshake, Protocol33AnnouncesOldVersionButServesNewerClients)
{
    ParamGuard p33(Server::protocol3_3, "1");
    TestSConnection sc;
    sc.initialiseProtocol();
    EXPECT_EQ(sc.out.take(), toBytes("RFB 003.003\n"));
    sc.deliver(version(3, 8));
    EXPECT_EQ(sc.cp.minorVersion, 8);
    EXPECT_EQ(sc.out.take(), ByteWriter().u8(1).u8(1).b);
}

TEST_F(ServerHandshake, NoUsableTypeRefusesInTheClientsForm)
{
    // Replaces the fixture's "None" for this test. Each client then gets its own connection,
    // because a refusal ends the one it happens on.
    ParamGuard types(Server::securityTypes, "RA2");
    {
        TestSConnection sc;
        sc.initialiseProtocol();
        sc.out.take();
        EXPECT_THROW(sc.deliver(version(3, 3)), ConnFailedException);
        const std::string reason = "No supported security type for 3.3 client";
        EXPECT_EQ(sc.out.take(), ByteWriter().u32(0).u32(reason.size()).str(reason).b);
    }
    {
        TestSConnection sc;
        sc.initialiseProtocol();
        sc.out.take();
        EXPECT_THROW(sc.deliver(version(3, 8)), ConnFailedException);
        const std::string reason = "No supported security types";
        EXPECT_EQ(sc.out.take(), ByteWriter().u8(0).u32(reason.size()).str(reason).b);
    }
}

TEST_F(ServerHandshake, NoneSecurityResultOnlyFrom38)
{
    for (int minor : {7, 8}) {
        TestSConnection sc;
        sc.initialiseProtocol();
        sc.deliver(version(3, minor));
        // Drops the version and the type list, so that the comparison below sees only what follows
        // the client's choice: four zero bytes for 3.8, nothing for 3.7.
        sc.out.take();
        sc.deliver(ByteWriter().u8(secTypeNone).b);
        EXPECT_EQ(sc.state(), SConnection::RFBSTATE_INITIALISATION) << minor;
        EXPECT_EQ(sc.authenticatedCalls, 1);
        EXPECT_EQ(sc.out.take(), minor == 8 ? ByteWriter().u32(0).b : Bytes()) << minor;
    }
}

TEST_F(ServerHandshake, TypeOutsideTheOfferFails)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    sc.deliver(version(3, 8));
    try {
        // The fixture offers only None, so a type the server knows but did not offer must be
        // turned down.
        sc.deliver(ByteWriter().u8(secTypeVncAuth).b);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Requested security type not available");
    }
}

TEST_F(ServerHandshake, ClientInitGetsServerInitAndNormalState)
{
    TestSConnection sc;
    sc.initialiseProtocol();
    sc.deliver(version(3, 8));
    sc.deliver(ByteWriter().u8(secTypeNone).b);
    sc.out.take();
    // The client's init message is one byte, the shared flag.
    sc.deliver(ByteWriter().u8(1).b);
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_NORMAL);

    const Bytes init = sc.out.take();
    ByteReader r(init);
    EXPECT_EQ(r.u16(), 20u);
    EXPECT_EQ(r.u16(), 10u);
    // The pixel format takes 16 bytes on the wire and is not checked here. With two sizes of 2
    // bytes, a 4-byte name length and 4 letters, the message is 28 bytes, and the last check makes
    // sure nothing follows.
    r.skip(16);
    EXPECT_EQ(r.u32(), 4u);
    EXPECT_EQ(r.str(4), "desk");
    EXPECT_EQ(r.left(), 0u);
}

TEST_F(ServerHandshake, ProcessMsgOutsideTheHandshakeStates)
{
    // initialiseProtocol is left out on purpose: both processing and approval must throw on a
    // connection that has not been started.
    TestSConnection fresh;
    try {
        fresh.processMsg();
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "SConnection::processMsg: not initialised yet?");
    }
    EXPECT_THROW(fresh.approveConnection(true), rdr::Exception);
}

// VNC authentication on the wire: challenge out, response in, result out.
class VncAuthHandshake : public ServerHandshake
{
protected:
    // Built after the base fixture's guard, so "VncAuth" takes the place of "None" while these
    // tests run.
    ParamGuard vncTypes{Server::securityTypes, "VncAuth"};

    void SetUp() override
    {
        const ObfuscatedPassword obf{PlainPassword("secret")};
        SSecurityFactoryStandard::vncAuthPasswd.setParam(obf.data(), obf.length());
    }
    // The parameter is static and outlives the fixture, so it is emptied to keep the password out
    // of later tests.
    void TearDown() override { SSecurityFactoryStandard::vncAuthPasswd.setParam(nullptr, 0); }

    // Runs the handshake up to the challenge and answers it with the password.
    Bytes challengeFor(TestSConnection& sc, int minor)
    {
        sc.initialiseProtocol();
        sc.out.take();
        sc.deliver(version(3, minor));
        Bytes sent = sc.out.take();
        // From 3.7 on the client must pick a type before the challenge comes. For 3.3 the server
        // decides, so the type and the challenge arrive together as 20 bytes, and the first four
        // are checked and cut off.
        if (minor != 3) {
            EXPECT_EQ(sent, ByteWriter().u8(1).u8(secTypeVncAuth).b);
            sc.deliver(ByteWriter().u8(secTypeVncAuth).b);
            sent = sc.out.take();
        } else {
            EXPECT_EQ(Bytes(sent.begin(), sent.begin() + 4), ByteWriter().u32(secTypeVncAuth).b);
            sent.erase(sent.begin(), sent.begin() + 4);
        }
        // An EXPECT, since the fatal ASSERT forms cannot be used in a function that returns a
        // value.
        EXPECT_EQ(sent.size(), 16u);
        return sent;
    }
};

TEST_F(VncAuthHandshake, RightPasswordInTwoPiecesIsAccepted)
{
    TestSConnection sc;
    Bytes challenge = challengeFor(sc, 8);
    // Encrypts in place: the 16 challenge bytes become the 16 bytes of the response. They are sent
    // as 10 and 6, and the server must stay in the security state until the last one is in.
    vncAuthEncryptChallenge(challenge.data(), "secret");
    sc.deliver(Bytes(challenge.begin(), challenge.begin() + 10));
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_SECURITY);
    sc.deliver(Bytes(challenge.begin() + 10, challenge.end()));
    EXPECT_EQ(sc.state(), SConnection::RFBSTATE_INITIALISATION);
    EXPECT_EQ(sc.out.take(), ByteWriter().u32(0).b);
}

TEST_F(VncAuthHandshake, ChallengesDiffer)
{
    TestSConnection a, b;
    // A repeated challenge would let a response from an earlier connection be used again.
    EXPECT_NE(challengeFor(a, 8), challengeFor(b, 8));
}

TEST_F(VncAuthHandshake, WrongPasswordGetsFailureWithReasonFrom38Only)
{
    for (int minor : {3, 8}) {
        TestSConnection sc;
        Bytes challenge = challengeFor(sc, minor);
        vncAuthEncryptChallenge(challenge.data(), "wrong");
        try {
            sc.deliver(challenge);
            FAIL();
        } catch (AuthFailureException& e) {
            EXPECT_STREQ(e.str(), "Authentication failure");
        }
        const std::string reason = "Authentication failure";
        Bytes expected = ByteWriter().u32(1).b;
        // A 3.3 client gets only the 4-byte failure code. A 3.8 client also gets a 4-byte length
        // and the 22 letters of the reason, 30 bytes in all.
        if (minor == 8)
            expected = ByteWriter().u32(1).u32(reason.size()).str(reason).b;
        EXPECT_EQ(sc.out.take(), expected) << minor;
        EXPECT_TRUE(logged("AuthFailureException: Authentication failure"));
    }
}

TEST_F(VncAuthHandshake, SevenByteObfuscatedPasswordMeansNoPassword)
{
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    // Replaces the password stored by SetUp. The challenge is then sent back unencrypted, because
    // the missing password must be reported whatever the response holds.
    SSecurityFactoryStandard::vncAuthPasswd.setParam(seven, sizeof(seven));
    TestSConnection sc;
    Bytes challenge = challengeFor(sc, 8);
    try {
        sc.deliver(challenge);
        FAIL();
    } catch (AuthFailureException& e) {
        EXPECT_STREQ(e.str(), "No password configured for VNC Auth");
    }
}

// The viewer side against hand-written servers.
namespace {

// A viewer already waiting for the server's version when a test starts. Whatever type it picks, it
// runs the None security, so a test can offer other types without playing out their exchange; the
// picked number is kept for checking.
class ScriptedViewer : public CConnection
{
public:
    ScriptedViewer()
    {
        setStreams(&in, &out);
        initialiseProtocol();
    }
    std::unique_ptr<CSecurity> createClientSecurity(int secType) override
    {
        chosen = secType;
        return std::make_unique<CSecurityNone>();
    }
    void deliver(const Bytes& data)
    {
        in.feed(data);
        // Works like the server's loop, but also stops once the connection has become invalid.
        while (in.avail() > 0 && state() != RFBSTATE_INVALID) {
            const size_t before = in.avail();
            processMsg();
            if (in.avail() == before)
                break;
        }
    }
    PipeInStream in;
    CaptureOutStream out;
    int chosen = 0;
};

} // namespace

struct ServerVersionCase
{
    int major, minor;
    bool force33;
    const char* answer;
};

class ViewerVersions : public ::testing::TestWithParam<ServerVersionCase>
{
};

TEST_P(ViewerVersions, AnswersWithTheVersionItSpeaks)
{
    const ServerVersionCase c = GetParam();
    ScriptedViewer v;
    // Must come before the version is delivered, since the viewer sends its answer while
    // processing it.
    v.setProtocol3_3(c.force33);
    v.deliver(version(c.major, c.minor));
    EXPECT_EQ(v.out.take(), toBytes(c.answer));
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_SECURITY_TYPES);
}

// As on the server, minors fall back to the nearest official one below, so 3.6 is answered with
// 3.3. Unlike the server, the viewer accepts a higher major version and answers 4.1 with 3.8. The
// last row shows the forced 3.3 answer to a 3.8 server.
INSTANTIATE_TEST_SUITE_P(Table, ViewerVersions,
                         ::testing::Values(ServerVersionCase{3, 3, false, "RFB 003.003\n"},
                                           ServerVersionCase{3, 6, false, "RFB 003.003\n"},
                                           ServerVersionCase{3, 7, false, "RFB 003.007\n"},
                                           ServerVersionCase{3, 8, false, "RFB 003.008\n"},
                                           ServerVersionCase{3, 9, false, "RFB 003.008\n"},
                                           ServerVersionCase{4, 1, false, "RFB 003.008\n"},
                                           ServerVersionCase{3, 8, true, "RFB 003.003\n"}));

TEST(ViewerHandshake, TooOldServerIsRefused)
{
    ScriptedViewer v;
    try {
        v.deliver(version(3, 2));
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Server gave unsupported RFB protocol version 3.2");
    }
    // The viewer gives up before it sends any version of its own.
    EXPECT_TRUE(v.out.take().empty());
}

// The types the viewer accepts in its own order, whether that order or the server's decides, the
// types offered in the server's order, and the expected pick.
struct ChoiceCase
{
    std::vector<uint8_t> accepted;
    bool clientOrder;
    std::vector<uint8_t> offered;
    int chosen;
};

class ViewerSecTypeChoice : public ::testing::TestWithParam<ChoiceCase>
{
};

TEST_P(ViewerSecTypeChoice, PicksByTheRightOrder)
{
    const ChoiceCase c = GetParam();
    ScriptedViewer v;
    for (uint8_t t : c.accepted)
        v.addSecType(t);
    v.setClientSecTypeOrder(c.clientOrder);
    v.deliver(version(3, 8));
    v.out.take();
    ByteWriter offer;
    offer.u8(c.offered.size());
    for (uint8_t t : c.offered)
        offer.u8(t);
    v.deliver(offer.b);
    EXPECT_EQ(v.chosen, c.chosen);
    EXPECT_EQ(v.out.take(), ByteWriter().u8(c.chosen).b);
}

// The two middle rows differ only in whose order counts: accepting 2, 1 against an offer of 1, 2
// gives 2 by the viewer's order and 1 by the server's. In the first row the server's favourite, 2,
// is passed over because the viewer does not accept it.
INSTANTIATE_TEST_SUITE_P(Table, ViewerSecTypeChoice,
                         ::testing::Values(ChoiceCase{{1}, false, {2, 1}, 1},
                                           ChoiceCase{{2, 1}, true, {1, 2}, 2},
                                           ChoiceCase{{2, 1}, false, {1, 2}, 1},
                                           ChoiceCase{{1, 2}, true, {2, 1}, 1}));

TEST(ViewerHandshake, NoMatchingTypeFails)
{
    ScriptedViewer v;
    v.addSecType(secTypeNone);
    v.deliver(version(3, 8));
    try {
        v.deliver(ByteWriter().u8(1).u8(secTypeVncAuth).b);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "No matching security types");
    }
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_INVALID);
}

TEST(ViewerHandshake, RefusalCarriesTheServersReason)
{
    for (int minor : {3, 8}) {
        ScriptedViewer v;
        v.addSecType(secTypeNone);
        v.deliver(version(3, minor));
        // A zero stands where the type would be for 3.3, in four bytes, and where the count would
        // be for 3.8, in one. The reason follows in the same form for both.
        const Bytes refusal = minor == 3 ? ByteWriter().u32(0).u32(4).str("busy").b
                                         : ByteWriter().u8(0).u32(4).str("busy").b;
        try {
            v.deliver(refusal);
            FAIL();
        } catch (ConnFailedException& e) {
            EXPECT_STREQ(e.str(), "busy");
        }
    }
}

TEST(ViewerHandshake, Unknown33TypeFails)
{
    ScriptedViewer v;
    v.addSecType(secTypeNone);
    v.deliver(version(3, 3));
    try {
        // A 3.3 server names one type instead of offering a list, so an unknown number leaves the
        // viewer nothing to choose from.
        v.deliver(ByteWriter().u32(5).b);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "Unknown 3.3 security type");
    }
}

TEST(ViewerHandshake, SecurityResultTooManyTriesCarriesReason)
{
    ScriptedViewer v;
    v.addSecType(secTypeNone);
    v.deliver(version(3, 8));
    v.deliver(ByteWriter().u8(1).u8(secTypeNone).b);
    // None exchanges no bytes of its own, so the viewer waits for the result as soon as it has
    // picked the type.
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_SECURITY_RESULT);
    try {
        v.deliver(ByteWriter().u32(2).u32(9).str("go away!!").b);
        FAIL();
    } catch (AuthFailureException& e) {
        EXPECT_STREQ(e.str(), "go away!!");
    }
}

TEST(ViewerHandshake, SecurityResultThenServerInit)
{
    ScriptedViewer v;
    v.addSecType(secTypeNone);
    v.setShared(true);
    v.deliver(version(3, 8));
    v.deliver(ByteWriter().u8(1).u8(secTypeNone).b);
    v.out.take();
    v.deliver(ByteWriter().u32(0).b);
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_INITIALISATION);
    // A good result makes the viewer send its init message at once: one byte, 1 because sharing
    // was switched on.
    EXPECT_EQ(v.out.take(), ByteWriter().u8(1).b);

    ByteWriter init;
    init.u16(300).u16(200);
    rdr::MemOutStream pf;
    // Written by the library's own code, so the test does not spell out the 16 bytes of the
    // format, and the viewer must read back an equal one.
    rgb888().write(pf);
    init.bytes(pf.data(), pf.length()).u32(3).str("abc");
    v.deliver(init.b);
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_NORMAL);
    EXPECT_EQ(v.cp.width, 300);
    EXPECT_EQ(v.cp.height, 200);
    EXPECT_STREQ(v.cp.name(), "abc");
    EXPECT_TRUE(v.cp.pf().equal(rgb888()));
}

TEST(ViewerHandshake, Version37NoneHasNoSecurityResult)
{
    ScriptedViewer v;
    v.addSecType(secTypeNone);
    v.deliver(version(3, 7));
    v.out.take();
    v.deliver(ByteWriter().u8(1).u8(secTypeNone).b);
    EXPECT_EQ(v.state(), CConnection::RFBSTATE_INITIALISATION);
    // Without a result to wait for, the viewer sends its choice and its init message back to back.
    // The shared flag is 0 because setShared was not called.
    EXPECT_EQ(v.out.take(), ByteWriter().u8(secTypeNone).u8(0).b);
}

TEST(ViewerHandshake, NinthSecurityTypeIsTooMany)
{
    ScriptedViewer v;
    // Fills the list exactly to its limit. The same type is added each time, so repeats take up
    // places of their own.
    for (int i = 0; i < CConnection::kMaxSecTypes; i++)
        v.addSecType(1);
    try {
        v.addSecType(1);
        FAIL();
    } catch (rdr::Exception& e) {
        EXPECT_STREQ(e.str(), "too many security types");
    }
}
