// The file-transfer wire format: the exact bytes of every message the client writes, and what
// the reader accepts or ignores by type and length.
#include "RecordingSessionManager.h"

#include "filemp/FileMsgProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The fields are chosen so that their little-endian layout counts upwards: 0x04030201 is stored as
// 1, 2, 3, 4, then 0x0605 as 5, 6 and 0x0807 as 7, 8. The last eight are single bytes and keep
// their order. A swapped or wrongly sized field would break the run.
const GUID kGuid = {0x04030201, 0x0605, 0x0807, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};

struct WriterCase
{
    const char* name;
    // Each call must send on session 7, because the test looks for the message under that number
    // alone.
    std::function<HRESULT(CFileMsgProcessor&)> write;
    Bytes expected;
};

// Lets a case place the sixteen GUID bytes between its own literal bytes instead of spelling them
// out each time.
Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

class FileMsgWriter : public ::testing::TestWithParam<WriterCase>
{
};

// Writing needs a session manager but no readers, so both are null here. The message count is
// checked before the bytes: a header and body sent separately would fail even if their bytes added
// up to the right ones.
TEST_P(FileMsgWriter, WritesGoldenBytesAsOneMessage)
{
    RecordingSessionManager manager;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, nullptr, nullptr));
    ASSERT_EQ(GetParam().write(processor), S_OK);
    ASSERT_EQ(manager.sent[7].size(), 1u);
    EXPECT_EQ(manager.sent[7][0], GetParam().expected);
}

// Multi-byte values have a different value in each byte, so a wrong byte order shows: 0x0102 must
// appear as 02 01. The two flags differ for the same reason. The name is copied without a length
// check, so it must fit szName with its terminator; the longest one passed here has 200
// characters.
FILEMP_SUBFILE SubFile(const char* name)
{
    FILEMP_SUBFILE sub{};
    sub.dwIndex = 0x0102;
    sub.dwSize = 0x0A0B0C0D;
    sub.bCompressed = 1;
    sub.bMainName = 0;
    std::strcpy(sub.szName, name);
    return sub;
}

const Bytes kGuidBytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Every message opens with a two-byte type, low byte first, so 0x00, 0x14 is type 0x1400. Names
// are preceded by a 16-bit length that counts the terminator: "ab" gives 3 and "d/x" gives 4. A
// login request without a name writes length 0 and nothing after it, not even a terminator, and
// ends at 36 bytes.
INSTANTIATE_TEST_SUITE_P(
    EveryMessage, FileMsgWriter,
    ::testing::Values(
        WriterCase{"SendLoginReq",
                   [](CFileMsgProcessor& p) { return p.WriteSendLoginReq(0x11223344, 0x55667788, &kGuid, 0x01020304, 3, "ab", 7); },
                   Join({{0x00, 0x14, 0, 0, 0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55},
                         kGuidBytes,
                         {0x04, 0x03, 0x02, 0x01, 0x03, 0x00, 0x03, 0x00, 'a', 'b', 0}})},
        WriterCase{"SendLoginReqWithoutName",
                   [](CFileMsgProcessor& p) { return p.WriteSendLoginReq(1, 2, &kGuid, 5, 1, nullptr, 7); },
                   Join({{0x00, 0x14, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, kGuidBytes, {5, 0, 0, 0, 1, 0, 0, 0}})},
        WriterCase{"RecvLoginReq", [](CFileMsgProcessor& p) { return p.WriteRecvLoginReq(9, 0xA0B0C0D0, &kGuid, 7); },
                   Join({{0x01, 0x14, 0, 0, 9, 0, 0, 0, 0xD0, 0xC0, 0xB0, 0xA0}, kGuidBytes})},
        WriterCase{"Bye", [](CFileMsgProcessor& p) { return p.WriteBye(7); }, {0x02, 0x14, 0, 0}},
        WriterCase{"SendReq", [](CFileMsgProcessor& p) { return p.WriteSendReq(SubFile("d/x"), 7); },
                   {0x04, 0x14, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A, 1, 0, 4, 0, 'd', '/', 'x', 0}},
        WriterCase{"RecvReq", [](CFileMsgProcessor& p) { return p.WriteRecvReq(0x0304, 7); }, {0x05, 0x14, 0x04, 0x03}},
        WriterCase{"SendStart", [](CFileMsgProcessor& p) { return p.WriteSendStart(0x01020304, 1, 0xA1B2C3D4, 7); },
                   {0x20, 0x14, 1, 0, 4, 3, 2, 1, 0xD4, 0xC3, 0xB2, 0xA1}},
        WriterCase{"RecvStart", [](CFileMsgProcessor& p) { return p.WriteRecvStart(5, 0, 6, 7); },
                   {0x21, 0x14, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0}},
        WriterCase{"FileSeek", [](CFileMsgProcessor& p) { return p.WriteFileSeek(5, 0x00010000, 7); },
                   {0x22, 0x14, 5, 0, 0, 0, 0, 0, 1, 0}},
        WriterCase{"SendOK", [](CFileMsgProcessor& p) { return p.WriteSendOK(0x0A, 7); }, {0x23, 0x14, 0x0A, 0, 0, 0}},
        WriterCase{"RecvOK", [](CFileMsgProcessor& p) { return p.WriteRecvOK(0x0B, 7); }, {0x24, 0x14, 0x0B, 0, 0, 0}},
        WriterCase{"FileData",
                   [](CFileMsgProcessor& p) {
                       // Three payload bytes follow a 14-byte header made of type, channel, offset
                       // and count, 17 bytes in all. The offset 0x100 comes out as 0, 1, 0, 0.
                       const uint8_t data[3] = {0xEE, 0xDD, 0xCC};
                       return p.WriteFileData(2, 0x100, data, 3, 7);
                   },
                   {0x25, 0x14, 2, 0, 0, 0, 0, 1, 0, 0, 3, 0, 0, 0, 0xEE, 0xDD, 0xCC}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileMsgWriterRules, LengthsFollowTheNameAndRefusalsSendNothing)
{
    RecordingSessionManager manager;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, nullptr, nullptr));
    const std::string name(200, 'n');
    ASSERT_EQ(processor.WriteSendReq(SubFile(name.c_str()), 1), S_OK);
    // The fixed part of a send request is 12 bytes and the terminator adds one, so a name of 200
    // gives 213. The login request below has 36 fixed bytes and comes to 237.
    EXPECT_EQ(manager.sent[1][0].size(), 13u + name.size());
    ASSERT_EQ(processor.WriteSendLoginReq(1, 2, &kGuid, 3, 1, name.c_str(), 1), S_OK);
    EXPECT_EQ(manager.sent[1][1].size(), 37u + name.size());

    const uint8_t byte = 0;
    // Both halves of the rule are tried: no data with a count of 1, then valid data with a count
    // of 0. An empty block is refused when writing, although the reader accepts one.
    EXPECT_EQ(processor.WriteFileData(1, 0, nullptr, 1, 2), E_INVALIDARG);
    EXPECT_EQ(processor.WriteFileData(1, 0, &byte, 0, 2), E_INVALIDARG);
    // A display name that cannot fit the send buffer is refused, not cut.
    const std::string huge(65500, 'h');
    // With its terminator the name is 65,501 bytes, which the 16-bit length field could still
    // express. It is the whole message, 36 bytes more, that is too long. Session 2 is used for
    // refusals only, so finding nothing sent there covers all three.
    EXPECT_EQ(processor.WriteSendLoginReq(1, 2, &kGuid, 3, 1, huge.c_str(), 2), E_INVALIDARG);
    EXPECT_TRUE(manager.sent[2].empty());
    // The readers may be absent, the session manager may not.
    EXPECT_FALSE(CFileMsgProcessor().Init(nullptr, nullptr, nullptr));
}

TEST(FileMsgWriterRules, AFullSendWindowIsHandedBackUnchanged)
{
    RecordingSessionManager manager;
    // The manager now answers every send with this code. It must reach the caller as it is, for
    // control messages as well as file data, so that a full window can be told from a real failure
    // and the write tried again later.
    manager.result = SESSION_E_PENDING;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, nullptr, nullptr));
    const uint8_t data[4] = {};
    EXPECT_EQ(processor.WriteFileData(1, 0, data, 4, 3), SESSION_E_PENDING);
    EXPECT_EQ(processor.WriteSendReq(SubFile("a"), 3), SESSION_E_PENDING);
}

// Every callback records its call as text, so a table can say what a payload must produce.
class RecordingReaders : public CFileControlMsgReader, public CFileDataMsgReader
{
public:
    // The last argument, the session, is dropped here and in the other callbacks, so these tests
    // do not check it.
    bool OnBye(uint32_t user, uint32_t file, uint16_t) override { return Log("Bye " + Ids(user, file)); }
    // The URL is appended as a C string, so the processor has to pass it terminated even when the
    // message was not.
    bool OnSendLoginRep(uint32_t user, uint32_t file, uint16_t result, const char* url, uint16_t) override
    {
        return Log("SendLoginRep " + Ids(user, file) + " " + std::to_string(result) + " " + url);
    }
    // The argument order differs from the wire, where the result comes first: bytes for 0, 16 and
    // 2 are logged as "16 0 2".
    bool OnRecvLoginRep(uint32_t user, uint32_t file, uint32_t total, uint16_t result, uint16_t count, const char* url,
                        uint16_t) override
    {
        return Log("RecvLoginRep " + Ids(user, file) + " " + std::to_string(total) + " " + std::to_string(result) +
                   " " + std::to_string(count) + " " + url);
    }
    // On the wire the order is result, index, channel, tag. The sample with 0, 3, 9, 8 is
    // therefore logged as "9 8 3 0".
    bool OnSendRep(uint32_t user, uint32_t file, uint32_t channel, uint32_t tag, uint16_t index, uint16_t result,
                   uint16_t) override
    {
        return Log("SendRep " + Ids(user, file) + " " + std::to_string(channel) + " " + std::to_string(tag) + " " +
                   std::to_string(index) + " " + std::to_string(result));
    }
    // The two flags are printed without a space between them, so "11" in an expected text means
    // compressed and main name both set, not the number eleven.
    bool OnRecvRep(uint32_t, uint32_t, uint32_t channel, uint32_t tag, const FILEMP_SUBFILE* sub, uint16_t result,
                   uint16_t) override
    {
        return Log("RecvRep " + std::to_string(channel) + " " + std::to_string(tag) + " " +
                   std::to_string(sub->dwIndex) + " " + std::to_string(sub->dwSize) + " " +
                   std::to_string(sub->bCompressed) + std::to_string(sub->bMainName) + " " + sub->szName + " " +
                   std::to_string(result));
    }
    bool OnSendOK(uint32_t channel, uint16_t) override { return Log("SendOK " + std::to_string(channel)); }
    bool OnRecvOK(uint32_t channel, uint16_t) override { return Log("RecvOK " + std::to_string(channel)); }
    bool OnFileSeek(uint32_t channel, uint32_t offset, uint16_t) override
    {
        return Log("FileSeek " + std::to_string(channel) + " " + std::to_string(offset));
    }
    // File data has no terminator, so the text is built from pointer and count. An empty block
    // still reaches this callback and leaves a trailing space in the log.
    bool OnFileData(uint32_t channel, uint32_t offset, const uint8_t* data, uint32_t n, uint16_t) override
    {
        return Log("FileData " + std::to_string(channel) + " " + std::to_string(offset) + " " +
                   std::string(reinterpret_cast<const char*>(data), n));
    }

    // Holds the latest call only and is empty until one is made, which is how a test recognises an
    // ignored message.
    std::string last;

private:
    static std::string Ids(uint32_t user, uint32_t file) { return std::to_string(user) + "/" + std::to_string(file); }
    // Always accepts, so when ProcessMsg answers false in these tests the message was dropped
    // before it got to a reader.
    bool Log(const std::string& text)
    {
        last = text;
        return true;
    }
};

struct ReaderCase
{
    const char* name;
    Bytes payload;
    const char* expected; // "" when the payload must be ignored
};

class FileMsgReader : public ::testing::TestWithParam<ReaderCase>
{
};

// Messages without text or data must have exactly their size: 4 bytes for Bye, 6 for SendOK and
// RecvOK, 10 for FileSeek and 14 for SendRep. One byte more is refused just like one byte less
// where the table tries it. The logged text and the return value are both checked, so a message
// cannot be reported as taken without a callback, or the other way round.
TEST_P(FileMsgReader, FollowsTheLengthRuleOfEachType)
{
    RecordingSessionManager manager;
    RecordingReaders readers;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, &readers, &readers));
    const Bytes& payload = GetParam().payload;
    // The payload is copied into a buffer of exactly its size, so any over-read shows.
    std::vector<uint8_t> exact(payload);
    // The file id goes in first and the user second, while the callbacks get the user first. That
    // is why the expected texts read 34/12.
    const bool taken = processor.ProcessMsg(12, 34, exact.data(), static_cast<uint32_t>(exact.size()), 5);
    EXPECT_EQ(readers.last, GetParam().expected);
    EXPECT_EQ(taken, std::string(GetParam().expected) != "");
}

// A text length counts the terminator, so 0 is refused and 1 is an empty text. A login URL without
// a terminator loses its last character: 'a', 'b' becomes "a". In FileDataCountWraps the count is
// 0xFFFFFFFE; added to the 14 header bytes in 32 bits it gives 12, which is less than the 16
// received. A check that adds would let it through, so the count has to be compared with the bytes
// left after the header.
INSTANTIATE_TEST_SUITE_P(
    LengthRules, FileMsgReader,
    ::testing::Values(
        ReaderCase{"Empty", {}, ""},
        ReaderCase{"OneByte", {0x02}, ""},
        ReaderCase{"Bye", {0x02, 0x14, 0, 0}, "Bye 34/12"},
        ReaderCase{"ByeOfFiveBytes", {0x02, 0x14, 0, 0, 0}, ""},
        ReaderCase{"SendLoginRep", {0x10, 0x14, 0, 0, 3, 0, 'u', 'r', 0}, "SendLoginRep 34/12 0 ur"},
        ReaderCase{"SendLoginRepEmptyUrl", {0x10, 0x14, 7, 0, 1, 0, 0}, "SendLoginRep 34/12 7 "},
        ReaderCase{"SendLoginRepWithoutNulIsCut", {0x10, 0x14, 0, 0, 2, 0, 'a', 'b'}, "SendLoginRep 34/12 0 a"},
        ReaderCase{"SendLoginRepLengthZero", {0x10, 0x14, 0, 0, 0, 0}, ""},
        ReaderCase{"SendLoginRepLengthPastEnd", {0x10, 0x14, 0, 0, 4, 0, 'a', 0}, ""},
        ReaderCase{"SendLoginRepShort", {0x10, 0x14, 0, 0, 1}, ""},
        ReaderCase{"RecvLoginRep", {0x11, 0x14, 0, 0, 0x10, 0, 0, 0, 2, 0, 2, 0, 'x', 0}, "RecvLoginRep 34/12 16 0 2 x"},
        ReaderCase{"RecvLoginRepLengthZero", {0x11, 0x14, 0, 0, 0x10, 0, 0, 0, 2, 0, 0, 0}, ""},
        ReaderCase{"RecvLoginRepShort", {0x11, 0x14, 0, 0, 0x10, 0, 0, 0, 2, 0, 2}, ""},
        ReaderCase{"SendRep", {0x14, 0x14, 0, 0, 3, 0, 9, 0, 0, 0, 8, 0, 0, 0}, "SendRep 34/12 9 8 3 0"},
        ReaderCase{"SendRepLong", {0x14, 0x14, 0, 0, 3, 0, 9, 0, 0, 0, 8, 0, 0, 0, 0}, ""},
        ReaderCase{"SendRepShort", {0x14, 0x14, 0, 0, 3, 0, 9, 0, 0, 0, 8, 0, 0}, ""},
        ReaderCase{"RecvRep",
                   {0x15, 0x14, 0, 0, 2, 0, 9, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 1, 1, 2, 0, 'n', 0},
                   "RecvRep 9 8 2 100 11 n 0"},
        ReaderCase{"RecvRepShorterThan23", {0x15, 0x14, 0, 0, 2, 0, 9, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 1, 1, 0, 0}, ""},
        ReaderCase{"RecvRepLengthMismatch",
                   {0x15, 0x14, 0, 0, 2, 0, 9, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 1, 1, 3, 0, 'n', 0},
                   ""},
        ReaderCase{"FileSeek", {0x22, 0x14, 4, 0, 0, 0, 0, 1, 0, 0}, "FileSeek 4 256"},
        ReaderCase{"FileSeekOfElevenBytes", {0x22, 0x14, 4, 0, 0, 0, 0, 1, 0, 0, 0}, ""},
        ReaderCase{"SendOK", {0x23, 0x14, 6, 0, 0, 0}, "SendOK 6"},
        ReaderCase{"SendOKShort", {0x23, 0x14, 6, 0, 0}, ""},
        ReaderCase{"RecvOK", {0x24, 0x14, 6, 0, 0, 0}, "RecvOK 6"},
        ReaderCase{"RecvOKLong", {0x24, 0x14, 6, 0, 0, 0, 0}, ""},
        ReaderCase{"FileData", {0x25, 0x14, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'h', 'i'}, "FileData 1 2 hi"},
        ReaderCase{"FileDataEmpty", {0x25, 0x14, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}, "FileData 1 2 "},
        ReaderCase{"FileDataCountTooLarge", {0x25, 0x14, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'h', 'i'}, ""},
        ReaderCase{"FileDataCountWraps", {0x25, 0x14, 1, 0, 0, 0, 2, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 'h', 'i'}, ""},
        ReaderCase{"FileDataHeaderOnlyShort", {0x25, 0x14, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, ""},
        ReaderCase{"ClientMessageType", {0x00, 0x14, 0, 0}, ""},
        ReaderCase{"UnknownType", {0xFF, 0xFF, 0, 0}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileMsgReaderRules, ARecvRepNameLongerThanTheRecordIsRefused)
{
    RecordingSessionManager manager;
    RecordingReaders readers;
    CFileMsgProcessor processor;
    ASSERT_TRUE(processor.Init(&manager, &readers, &readers));
    for (const uint32_t nameLength : {1040u, 1041u})
    {
        // The first 20 bytes of a valid reply, up to and including the two flags. The name's
        // length and the name itself are added below.
        Bytes payload = {0x15, 0x14, 0, 0, 2, 0, 9, 0, 0, 0, 8, 0, 0, 0, 100, 0, 0, 0, 0, 0};
        // The length counts the terminator and goes low byte first: 1040 gives 1041, or 0x0411,
        // written as 0x11, 0x04.
        payload.push_back(static_cast<uint8_t>((nameLength + 1) & 0xFF));
        payload.push_back(static_cast<uint8_t>((nameLength + 1) >> 8));
        payload.insert(payload.end(), nameLength, 'n');
        payload.push_back(0);
        readers.last.clear();
        // The stated length matches the bytes present in both passes, so only the size of the name
        // can decide. With 1040 characters it is taken, and with one more the whole message is
        // refused rather than the name being cut.
        EXPECT_EQ(processor.ProcessMsg(0, 0, payload.data(), static_cast<uint32_t>(payload.size()), 1),
                  nameLength <= 1040)
            << nameLength;
    }
}

TEST(FileMsgReaderRules, AbsentReadersAndNoSessionManagerIgnoreEverything)
{
    RecordingSessionManager manager;
    CFileMsgProcessor processor;
    // The same bytes are accepted in the table of cases above, so the refusals here come from the
    // state of the processor and not from the message.
    const uint8_t bye[4] = {0x02, 0x14, 0, 0};
    // Before Init there is no session manager and no reader, and the call must still return
    // without using either.
    EXPECT_FALSE(processor.ProcessMsg(0, 0, bye, 4, 1));
    ASSERT_TRUE(processor.Init(&manager, nullptr, nullptr));
    EXPECT_FALSE(processor.ProcessMsg(0, 0, bye, 4, 1));
    // A second message type is tried because Bye and SendOK are separate callbacks, and each needs
    // its own check for an absent reader.
    const uint8_t ok[6] = {0x23, 0x14, 1, 0, 0, 0};
    EXPECT_FALSE(processor.ProcessMsg(0, 0, ok, 6, 1));
}

} // namespace
