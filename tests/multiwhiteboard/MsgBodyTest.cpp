// Session message bodies: golden bytes of every message the client builds, the receiving
// checks on every field length, and the joining of document fragments.
#include "multiwhiteboard/docmsg/XMLDocMsgBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace multiwhiteboard;

namespace {

// Pins the wire format from both ends: small helpers run the length and write functions to build
// bodies, which are compared with literal bytes or decoded again. Hand-made bodies then probe the
// length checks in DecodeXMLDocMsg. Fragment and Feed carry the last tests, pushing pieces through
// the decoder into an XMLDocAssembler that keeps its state from one call to the next. Numbers
// travel low byte first, and strings carry a 16-bit length that counts their terminator.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

std::vector<uint8_t> Append(std::vector<uint8_t> head, const std::string& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Sizes the buffer with the length function, then resizes it to what the writer returned. The two
// must agree: the writer gets only a pointer, so a length that is too small would let it write
// past the vector.
std::vector<uint8_t> Insert(uint8_t op, uint8_t flag, const char* path, const char* reserved, const char* xml)
{
    std::vector<uint8_t> body(InsertBodyLength(path, reserved, xml));
    body.resize(WriteInsertBody(body.data(), op, flag, path, reserved, xml));
    return body;
}

std::vector<uint8_t> Modify(const char* path, const char* xml)
{
    std::vector<uint8_t> body(ModifyBodyLength(path, xml));
    body.resize(WriteModifyBody(body.data(), path, xml));
    return body;
}

std::vector<uint8_t> Delete(const char* path)
{
    std::vector<uint8_t> body(DeleteBodyLength(path));
    body.resize(WriteDeleteBody(body.data(), path));
    return body;
}

// The GUID bytes differ from one another so that a swapped field shows up. Data1 to Data3 come out
// low byte first (0x5566 becomes 66 55), while Data4 keeps its order.
TEST(MsgBodyTest, GoldenBodies)
{
    GUID room{};
    room.Data1 = 0x11223344;
    room.Data2 = 0x5566;
    room.Data3 = 0x7788;
    for (int i = 0; i < 8; ++i)
        room.Data4[i] = static_cast<uint8_t>(0xA0 + i);
    // String lengths include the terminating zero: the 16 characters of the selection element are
    // sent as 17, and "WBSel" as 6. A null string is a bare zero length with no bytes after it.
    // The explicit sizes given to std::string keep the embedded zeros.
    const struct
    {
        const char* name;
        std::vector<uint8_t> body;
        std::vector<uint8_t> expected;
    } cases[] = {
        {"login", BuildLoginBody(0x01020304, 0xFFFFFFFE, room),
         Bytes({0x00, 0x15, 0, 0, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0x44, 0x33, 0x22, 0x11, 0x66, 0x55,
                0x88, 0x77, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7})},
        {"bye", BuildBareBody(WBMSG_BYE), Bytes({0x01, 0x15, 0, 0})},
        {"get document", BuildBareBody(WBMSG_GETDOC_REQ), Bytes({0x03, 0x15, 0, 0})},
        {"clear document", BuildBareBody(WBMSG_CLEARDOC), Bytes({0x04, 0x15, 0, 0})},
        {"insert of the selection", Insert(2, 1, nullptr, nullptr, "<WBSel Sel=\"0\"/>"),
         Append(Bytes({0x05, 0x15, 2, 1, 0, 0, 0, 0, 17, 0}), std::string("<WBSel Sel=\"0\"/>", 17))},
        {"modify", Modify("WBSel", "<a/>"),
         Append(Append(Bytes({0x06, 0x15, 6, 0}), std::string("WBSel", 6)) , std::string("\x05\x00<a/>", 7))},
        {"delete", Delete("WBItem ID=3"), Append(Bytes({0x07, 0x15, 12, 0}), std::string("WBItem ID=3", 12))},
        {"delete without path", Delete(nullptr), Bytes({0x07, 0x15, 0, 0})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.body, c.expected) << c.name;
}

// The sum is 4 bytes for type, operation and flag, 2 + 21 for the path, 2 for the absent reserved
// string and 2 + 41 for the xml, which makes 72.
TEST(MsgBodyTest, InsertOfAFileIsSeventyTwoBytes)
{
    const std::string xml(40, 'x');
    EXPECT_EQ(InsertBodyLength("WBItem ID=3/FileList", nullptr, xml.c_str()), 72u);
    EXPECT_EQ(Insert(2, 0, "WBItem ID=3/FileList", nullptr, xml.c_str()).size(), 72u);
}

TEST(MsgBodyTest, BuiltBodiesDecodeToWhatWasWritten)
{
    auto insert = Insert(2, 1, "WBItem ID=5/Doc/Page Id=1", "r", "<Obj/>");
    XMLDocMsg msg;
    ASSERT_TRUE(DecodeXMLDocMsg(insert.data(), static_cast<uint32_t>(insert.size()), &msg));
    EXPECT_EQ(msg.type, WBMSG_INSERT_NODE);
    EXPECT_EQ(msg.operation, 2);
    EXPECT_EQ(msg.flag, 1);
    EXPECT_STREQ(msg.path, "WBItem ID=5/Doc/Page Id=1");
    EXPECT_STREQ(msg.reserved, "r");
    EXPECT_STREQ(msg.xml, "<Obj/>");

    // msg still holds the strings of the previous decode, so the null checks also show that absent
    // strings overwrite old values.
    auto noPath = Insert(2, 0, nullptr, nullptr, "<x/>");
    ASSERT_TRUE(DecodeXMLDocMsg(noPath.data(), static_cast<uint32_t>(noPath.size()), &msg));
    EXPECT_EQ(msg.path, nullptr);
    EXPECT_EQ(msg.reserved, nullptr);

    auto modify = Modify("WBSel", "<WBSel Sel=\"4\"/>");
    ASSERT_TRUE(DecodeXMLDocMsg(modify.data(), static_cast<uint32_t>(modify.size()), &msg));
    EXPECT_STREQ(msg.path, "WBSel");
    EXPECT_STREQ(msg.xml, "<WBSel Sel=\"4\"/>");

    auto del = Delete("WBItem ID=9");
    ASSERT_TRUE(DecodeXMLDocMsg(del.data(), static_cast<uint32_t>(del.size()), &msg));
    EXPECT_STREQ(msg.path, "WBItem ID=9");

    // Only the two bytes after the type form the result: 07 00 gives 7, and the EE filler must not
    // leak into it.
    auto reply = Bytes({0x10, 0x15, 0x07, 0x00, 0xEE, 0xEE});
    ASSERT_TRUE(DecodeXMLDocMsg(reply.data(), 6, &msg));
    EXPECT_EQ(msg.result, 7);
}

// Bye, clear, login reply, delete and fragment bodies need an exact size, while an insert may have
// bytes left over after its third string. The smallest insert is 10 bytes: 4 of header and three
// zero lengths. A fragment without data is refused even though its header is complete. A type
// without a length rule passes here; turning it away is left to the handler.
TEST(MsgBodyTest, ReceivingChecksDropBadLengths)
{
    const struct
    {
        const char* name;
        std::vector<uint8_t> body;
        bool ok;
    } cases[] = {
        {"two bytes", Bytes({0x01, 0x15}), false},
        {"bye of 4", Bytes({0x01, 0x15, 0, 0}), true},
        {"bye of 6", Bytes({0x01, 0x15, 0, 0, 0, 0}), false},
        {"clear of 5", Bytes({0x04, 0x15, 0, 0, 0}), false},
        {"login reply of 5", Bytes({0x10, 0x15, 0, 0, 0}), false},
        {"login reply of 7", Bytes({0x10, 0x15, 0, 0, 0, 0, 0}), false},
        {"insert of 5", Bytes({0x05, 0x15, 2, 0, 0}), false},
        {"insert with three absent strings", Bytes({0x05, 0x15, 2, 0, 0, 0, 0, 0, 0, 0}), true},
        {"insert with trailing bytes", Bytes({0x05, 0x15, 2, 0, 0, 0, 0, 0, 0, 0, 9, 9}), true},
        {"insert missing its third length", Bytes({0x05, 0x15, 2, 0, 0, 0, 0, 0}), false},
        {"insert whose first string passes the end", Bytes({0x05, 0x15, 2, 0, 5, 0, 'a', 'b'}), false},
        {"insert whose second length passes the end", Bytes({0x05, 0x15, 2, 0, 1, 0, 'a', 0}), false},
        {"insert whose xml passes the end", Bytes({0x05, 0x15, 2, 0, 0, 0, 0, 0, 4, 0, 'a', 'b', 'c'}), false},
        {"modify of 3", Bytes({0x06, 0x15, 0}), false},
        {"modify whose xml passes the end", Bytes({0x06, 0x15, 1, 0, 'a', 3, 0, 'b'}), false},
        {"modify missing its second length", Bytes({0x06, 0x15, 1, 0, 'a'}), false},
        {"delete of L + 4", Bytes({0x07, 0x15, 2, 0, 'a', 'b'}), true},
        {"delete of L + 5", Bytes({0x07, 0x15, 2, 0, 'a', 'b', 'c'}), false},
        {"delete of L + 3", Bytes({0x07, 0x15, 2, 0, 'a'}), false},
        {"fragment of 10", Bytes({0x13, 0x15, 1, 0, 0, 0, 0, 0, 0, 0}), false},
        {"fragment of N + 10", Bytes({0x13, 0x15, 1, 0, 0, 0, 0, 0, 1, 0, 'x'}), true},
        {"fragment of N + 11", Bytes({0x13, 0x15, 1, 0, 0, 0, 0, 0, 1, 0, 'x', 'y'}), false},
        {"fragment of N + 9", Bytes({0x13, 0x15, 1, 0, 0, 0, 0, 0, 2, 0, 'x'}), false},
        {"a type the client never receives", Bytes({0x00, 0x15, 0}), true},
    };
    for (const auto& c : cases)
    {
        // Decoding writes terminators into the buffer, so it works on a copy of the constant case.
        std::vector<uint8_t> body = c.body;
        XMLDocMsg msg;
        EXPECT_EQ(DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg), c.ok) << c.name;
    }
}

// The last byte of each string is overwritten with zero even when the peer sent a letter there:
// "abc" with length 3 reads as "ab", and "xy" as "x". A reader therefore cannot run past the
// field.
TEST(MsgBodyTest, StringsAreTerminatedInPlaceWhateverThePeerSent)
{
    auto body = Bytes({0x06, 0x15, 3, 0, 'a', 'b', 'c', 2, 0, 'x', 'y'});
    XMLDocMsg msg;
    ASSERT_TRUE(DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg));
    EXPECT_STREQ(msg.path, "ab");
    EXPECT_STREQ(msg.xml, "x");
}

// Lays out type, 32-bit total, 16-bit continuation mark, 16-bit size and then the data. The size
// field holds at most 65535, so longer data would get a header that disagrees with its body.
std::vector<uint8_t> Fragment(uint32_t total, uint16_t continuation, const std::string& data)
{
    std::vector<uint8_t> body(10);
    body[0] = 0x13;
    body[1] = 0x15;
    for (int i = 0; i < 4; ++i)
        body[2 + i] = static_cast<uint8_t>(total >> (8 * i));
    body[6] = static_cast<uint8_t>(continuation);
    body[7] = static_cast<uint8_t>(continuation >> 8);
    body[8] = static_cast<uint8_t>(data.size());
    body[9] = static_cast<uint8_t>(data.size() >> 8);
    body.insert(body.end(), data.begin(), data.end());
    return body;
}

// The body lives only until this returns, so the assembler has to copy what it keeps. A body that
// fails to decode is also reported as Dropped, the same answer as a refusal by the assembler.
XMLDocAssembler::Result Feed(XMLDocAssembler& assembler, std::vector<uint8_t> body)
{
    XMLDocMsg msg;
    if (!DecodeXMLDocMsg(body.data(), static_cast<uint32_t>(body.size()), &msg))
        return XMLDocAssembler::Result::Dropped;
    return assembler.Add(msg);
}

// Refused pieces must leave the held 60,000 bytes as they were. The piece with "zz" would reach
// 100,002 bytes and the next one announces a different total, yet the correct tail still completes
// the document. Holding then turns false while Text keeps the result.
TEST(MsgBodyTest, ADocumentInFragmentsCompletesOnceAfterTheLast)
{
    std::string document(100000, '\0');
    for (size_t i = 0; i < document.size(); ++i)
        document[i] = static_cast<char>('a' + i % 26);
    XMLDocAssembler assembler;
    using R = XMLDocAssembler::Result;
    EXPECT_EQ(Feed(assembler, Fragment(100000, 1, document.substr(0, 100))), R::Dropped)
        << "a first fragment must not claim to continue";
    EXPECT_EQ(Feed(assembler, Fragment(100000, 0, document.substr(0, 60000))), R::Pending);
    EXPECT_EQ(Feed(assembler, Fragment(100000, 0, document.substr(0, 10))), R::Dropped) << "a second first fragment";
    EXPECT_EQ(Feed(assembler, Fragment(100000, 1, document.substr(60000) + "zz")), R::Dropped)
        << "overflowing the total";
    EXPECT_EQ(Feed(assembler, Fragment(100001, 1, document.substr(60000))), R::Dropped) << "a larger total";
    EXPECT_TRUE(assembler.Holding());
    EXPECT_EQ(Feed(assembler, Fragment(100000, 1, document.substr(60000))), R::Complete);
    EXPECT_EQ(assembler.Text(), document);
    EXPECT_FALSE(assembler.Holding());
    EXPECT_EQ(Feed(assembler, Fragment(5, 0, "<a/>x")), R::Complete) << "the next document starts afresh";
}

// The limit is inclusive and is checked against the announced total, not the bytes received: one
// byte announcing 1001 is dropped, one announcing 1000 is held.
TEST(MsgBodyTest, AnnouncedTotalsAboveTheLimitAreDropped)
{
    XMLDocAssembler assembler(1000);
    using R = XMLDocAssembler::Result;
    EXPECT_EQ(Feed(assembler, Fragment(0xFFFFFFFFu, 0, "x")), R::Dropped);
    EXPECT_EQ(Feed(assembler, Fragment(1001, 0, "x")), R::Dropped);
    EXPECT_EQ(Feed(assembler, Fragment(1000, 0, "x")), R::Pending);
}

} // namespace
