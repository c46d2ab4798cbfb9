// The received-message handler: length rules per type, routing to the parser, and the joining
// of the room's document from its fragments.
#include "FakeWBSession.h"
#include "WBStandIns.h"

#include "confproto/ConfMsgCodec.h"
#include "framework/MemoryAllocator.h"
#include "multiwhiteboard/docmsg/XMLDocMsgDefs.h"
#include "multiwhiteboard/docmsg/XMLDocMsgHandler.h"
#include "multiwhiteboard/docmsg/XMLDocMsgProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace multiwhiteboard;
using namespace wbtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Drives XMLDocMsgHandler with payloads as they arrive from the session and observes what reaches
// the container. The byte helpers build message bodies, the fixture's Receive packs them with the
// codec and passes them to ProcessMsg, and the container's call list shows the routing. Assembly
// state lives in the handler between messages, so the sequence tests depend on the order of their
// pieces, and Init has to succeed before anything is processed.
void PutU16(Bytes* out, uint16_t v)
{
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(Bytes* out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The bytes after the type are zero, so extra sets the length under test: a login reply with extra
// 4 is a 6-byte body.
Bytes Body(uint16_t type, size_t extra)
{
    Bytes body;
    PutU16(&body, type);
    body.resize(2 + extra, 0);
    return body;
}

// The piece size is cut to 16 bits, so pieces must stay below 65,536 bytes; the longest used here
// is 60,000.
Bytes Fragment(uint32_t total, uint16_t continuation, const std::string& piece)
{
    Bytes body;
    PutU16(&body, WBMSG_DOC_FRAGMENT);
    PutU32(&body, total);
    PutU16(&body, continuation);
    PutU16(&body, static_cast<uint16_t>(piece.size()));
    body.insert(body.end(), piece.begin(), piece.end());
    return body;
}

class MsgHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(handler.Init(&container, &session, &allocator, 3)); }

    bool Receive(const Bytes& body) { return Receive(handler, body); }
    // As the peer sends it: through the conference codec.
    bool Receive(XMLDocMsgHandler& target, const Bytes& body)
    {
        const uint8_t* payload = nullptr;
        uint32_t length = 0;
        EXPECT_TRUE(codec.PackMsg(reinterpret_cast<const char*>(body.data()), static_cast<uint32_t>(body.size()),
                                  &payload, &length));
        // The payload belongs to the codec that packed it, so the handler is given a separate copy
        // of the bytes.
        Bytes copy(payload, payload + length);
        return target.ProcessMsg(copy.data(), static_cast<uint32_t>(copy.size()));
    }
    // Counts how often a finished document reached the container, which is how the tests tell a
    // joined document from a merely accepted piece.
    size_t DocsParsed() const
    {
        size_t n = 0;
        for (const auto& call : container.calls)
            n += call == "OnGetDocRep";
        return n;
    }

    FakeWBSession session;
    CMemoryAllocator allocator{nullptr};
    RecordingNotify notify;
    RecordingFileManager files;
    // Declaration order matters from here on: the writer inside processor points to sent, and
    // container points to processor, files and notify. Members are destroyed in reverse, so the
    // handler goes first and the things it points to outlive it.
    std::vector<WrittenMsg> sent;
    XMLDocMsgProcessor processor{std::make_unique<RecordingWriter>(&sent)};
    MapContainer container{&processor, &files, &notify};
    XMLDocMsgHandler handler;
    ConfMsgCodec codec;
};

// After two failed Init calls the handler must still refuse a payload instead of using the missing
// services.
TEST_F(MsgHandlerTest, InitRefusesMissingServices)
{
    XMLDocMsgHandler other;
    EXPECT_FALSE(other.Init(&container, nullptr, &allocator, 1));
    EXPECT_FALSE(other.Init(&container, &session, nullptr, 1));
    uint8_t bytes[4] = {0, 0x10, 0x15, 0};
    EXPECT_FALSE(other.ProcessMsg(bytes, sizeof(bytes)));
}

struct LengthCase
{
    const char* name;
    Bytes body;
    bool handled;
    // The exact container calls expected, in order; empty means the message must stop before the
    // container.
    std::vector<std::string> calls;
};

// A refused message must return false and also leave no call behind. Types the decoder lets
// through, such as a login request, are turned away here.
TEST_F(MsgHandlerTest, LengthRulesAndRouting)
{
    Bytes login = Body(WBMSG_LOGIN_REP, 4);
    login[2] = 7;
    const std::vector<LengthCase> cases{
        {"login reply of 5 bytes", Body(WBMSG_LOGIN_REP, 3), false, {}},
        {"login reply of 7 bytes", Body(WBMSG_LOGIN_REP, 5), false, {}},
        {"login reply of 6 bytes", login, true, {"OnLoginRep 7"}},
        {"bye", Body(WBMSG_BYE, 2), true, {"OnBye"}},
        {"bye with a tail", Body(WBMSG_BYE, 3), false, {}},
        {"clear", Body(WBMSG_CLEARDOC, 2), true, {"OnClearDoc"}},
        {"delete with a path longer than the body", Body(WBMSG_DELETE_NODE, 2), false, {}},
        {"a type the client never receives", Body(WBMSG_LOGIN_REQ, 2), false, {}},
        {"unknown type", Body(0x7777, 2), false, {}},
    };
    for (const auto& c : cases)
    {
        container.calls.clear();
        Bytes body = c.body;
        // The case name selects this change, so a renamed or added case starting with "delete"
        // gains or loses the false length.
        if (std::string(c.name).rfind("delete", 0) == 0)
            body[2] = 50; // claims 50 path bytes, holds none
        EXPECT_EQ(Receive(body), c.handled) << c.name;
        EXPECT_EQ(container.calls, c.calls) << c.name;
    }
}

// In turn: nothing at all, a flag byte alone, half a type, an unknown flag value 2, and flag 1,
// which marks compressed data, followed by bytes that do not unpack.
TEST_F(MsgHandlerTest, RawPayloadsThatAreNoMessages)
{
    const std::vector<Bytes> payloads{{}, {0}, {0, 0x10}, {2, 0x10, 0x15, 0, 0, 0}, {1, 1, 2, 3, 4}};
    for (const auto& p : payloads)
        EXPECT_FALSE(handler.ProcessMsg(p.empty() ? nullptr : p.data(), static_cast<uint32_t>(p.size())));
    EXPECT_TRUE(container.calls.empty());
}

// One step of a fragment sequence and what the handler answers.
struct Step
{
    // The total the fragment announces, which may differ from the length of the source text.
    uint32_t total;
    uint16_t continuation;
    // Start and length of the slice of the case's text that this piece carries.
    size_t from;
    size_t length;
    bool handled;
};

struct AssemblyCase
{
    const char* name;
    size_t docLength;
    std::vector<Step> steps;
    size_t parsed; // documents handed to the parser at the end
    bool assembling;
};

// In the three-piece case the repeated first piece is refused without harm, and 4000 + 4000 + 2000
// still completes the 10,000. In the overrun case 600 + 600 passes 1000, so the second piece is
// refused, but the first stays held and assembling remains true.
TEST_F(MsgHandlerTest, DocumentAssembly)
{
    const std::vector<AssemblyCase> cases{
        {"100,000 bytes in 60,000-byte fragments", 100000,
         {{100000, 0, 0, 60000, true}, {100000, 1, 60000, 40000, true}}, 1, false},
        {"three pieces, a second first piece in the middle refused", 10000,
         {{10000, 0, 0, 4000, true}, {10000, 0, 0, 4000, false}, {10000, 1, 4000, 4000, true},
          {10000, 1, 8000, 2000, true}},
         1, false},
        {"first piece longer than the total", 1000, {{10, 0, 0, 20, false}}, 0, false},
        {"continuation with nothing under way", 1000, {{1000, 1, 0, 100, false}}, 0, false},
        {"continuation ending exactly at the total", 1000, {{1000, 0, 0, 600, true}, {1000, 1, 600, 400, true}}, 1, false},
        {"continuation overrunning the total", 1000, {{1000, 0, 0, 600, true}, {1000, 1, 0, 600, false}}, 0, true},
        {"total above the limit", 100, {{0xFFFFFFFFu, 0, 0, 100, false}}, 0, false},
        {"one piece", 50, {{50, 0, 0, 50, true}}, 1, false},
    };
    for (const auto& c : cases)
    {
        // A new handler for each case keeps a half-joined document from leaking into the next; the
        // container is shared, so its calls are cleared instead.
        XMLDocMsgHandler fresh;
        ASSERT_TRUE(fresh.Init(&container, &session, &allocator, 3));
        container.calls.clear();
        std::string doc(c.docLength, 'x');
        for (size_t i = 0; i < doc.size(); ++i)
            doc[i] = static_cast<char>('a' + i % 26);
        for (const auto& step : c.steps)
        {
            const std::string piece = doc.substr(step.from, step.length);
            EXPECT_EQ(Receive(fresh, Fragment(step.total, step.continuation, piece)), step.handled) << c.name;
        }
        EXPECT_EQ(DocsParsed(), c.parsed) << c.name;
        EXPECT_EQ(fresh.Assembling(), c.assembling) << c.name;
    }
}

// The 5000-byte total is refused before anything is held. Otherwise the following 3-byte document
// would count as a second first piece and be refused too.
TEST_F(MsgHandlerTest, RefusedFirstPieceLeavesRoomForTheNextDocument)
{
    handler.SetDocumentLimit(1000);
    EXPECT_FALSE(Receive(Fragment(5000, 0, "abc")));
    EXPECT_FALSE(handler.Assembling());
    EXPECT_TRUE(Receive(Fragment(3, 0, "abc")));
    EXPECT_EQ(DocsParsed(), 1u);
}

// Init on a handler already in use discards the held "abc", so "def" arrives as a continuation
// with nothing under way, although 3 + 3 would match the total.
TEST_F(MsgHandlerTest, ANewSessionDropsAHalfJoinedDocument)
{
    EXPECT_TRUE(Receive(Fragment(6, 0, "abc")));
    ASSERT_TRUE(handler.Init(&container, &session, &allocator, 4));
    EXPECT_FALSE(handler.Assembling());
    EXPECT_FALSE(Receive(Fragment(6, 1, "def"))) << "the old session's tail";
    EXPECT_EQ(DocsParsed(), 0u);
}

// The cut after 10 bytes falls inside the WBItem tag name, so the text can be parsed only once it
// is joined. The Count of 2 then appears as two pages on board 9.
TEST_F(MsgHandlerTest, TheDocumentBuildsTheBoards)
{
    const std::string doc =
        "<Doc><WBItem ID=\"9\" Name=\"nine\"><FileList/><Tool Sel=\"1\" Zoom=\"100\"/><Rotate Angle=\"0\"/>"
        "<BkColor color=\"2\"/><Indicator X=\"1\" Y=\"1\"/><Doc Count=\"2\" Width=\"640\" Height=\"480\"/>"
        "<Scroll ptX=\"0\" ptY=\"0\"/></WBItem><WBSel Sel=\"9\"/></Doc>";
    EXPECT_TRUE(Receive(Fragment(static_cast<uint32_t>(doc.size()), 0, doc.substr(0, 10))));
    EXPECT_TRUE(Receive(Fragment(static_cast<uint32_t>(doc.size()), 1, doc.substr(10))));
    EXPECT_EQ(DocsParsed(), 1u);
    ASSERT_NE(container.FindWBContainer(9), nullptr);
    EXPECT_EQ(container.FindWBContainer(9)->GetWBData()->m_document.m_page_vector.size(), 2u);
}

} // namespace
