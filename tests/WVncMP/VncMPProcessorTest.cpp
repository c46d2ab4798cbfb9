// The desktop-share framing: the eight messages byte for byte, the cutting of blocks into
// pieces, the send queue of a session that cannot take more, and the exact lengths every
// received message is checked against.
#include "CaptureLogMgr.h"
#include "VncMPDoubles.h"

#include "WVncMP/vncmp/VncMPMsgProcessor.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace vncmptest;
using vncmp::CVncMPMsgProcessor;

namespace {

// Fields whose bytes tell their positions apart.
constexpr GUID kGoldenShare = {0x04030201, 0x0605, 0x0807, {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10}};
constexpr uint16_t kGoldenSession = 0x1234;

// kGoldenShare as it travels: the three integer fields go low byte first, so 0x04030201 becomes 01
// 02 03 04 and 0x0605 becomes 05 06, while the eight trailing bytes keep their order.
const Message kGoldenShareBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
                                   0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10};

Message Concat(std::initializer_list<Message> parts)
{
    Message all;
    for (const Message& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The i / 251 term keeps full pieces from looking alike. i * 7 alone repeats every 256 bytes, and
// a full piece of 64,512 bytes is 252 such runs, so every piece would hold the same bytes. With
// the term, the second piece starts at 64512 / 251 = 257, which is 1 as a byte, where the first
// starts at 0.
Message PatternBytes(size_t length)
{
    Message data(length);
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return data;
}

// A bound processor with its doubles. The processor is declared last, so it is destroyed first,
// while the session, allocator and reader it was given still exist.
class ProcessorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The capacity of 2,048 bounds received blocks that are collected from several pieces. It
        // does not limit writes: WriteTable sends more than 16 MB under the same setting.
        ASSERT_TRUE(processor.Init(&session, &allocator, &reader, kGoldenSession, 2048));
    }

    // The cast lets results compare with unsigned literals; a negative result would become a huge
    // number and fail the checks for 0 and 42.
    size_t Parse(const Message& m) { return static_cast<size_t>(processor.ParseMessage(m.data(), m.size())); }

    frametest::CaptureLogMgr log;
    ScriptedShareSession session;
    RefusingAllocator allocator;
    RecordingShareReader reader;
    CVncMPMsgProcessor processor;
};

} // namespace

TEST_F(ProcessorFixture, SentMessagesHaveTheirGoldenBytes)
{
    ASSERT_EQ(processor.SendHostLogin(kGoldenShare, 0x11223344, 0xA1B2C3D4), S_OK);
    ASSERT_EQ(processor.SendHostBye(kGoldenShare, 0x11223344), S_OK);
    ASSERT_EQ(processor.SendViewLogin(kGoldenShare, 0x11223344, 0x55667788, 0xA1B2C3D4), S_OK);
    ASSERT_EQ(processor.SendViewBye(kGoldenShare, 0x11223344, 0x55667788), S_OK);
    const char abc[] = {'a', 'b', 'c'};
    processor.Write(abc, 3);

    // Numbers go low byte first: 0x11223344 is 44 33 22 11, and the type 0x1300 is 00 13. In the
    // last entry the six bytes before 'a' are the type, sequence 0, count 1 and index 0.
    const std::vector<Message> expected = {
        Concat({{0x00, 0x13, 0x01, 0x00}, kGoldenShareBytes, {0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1}}),
        Concat({{0x01, 0x13, 0x00, 0x00}, kGoldenShareBytes, {0x44, 0x33, 0x22, 0x11}}),
        Concat({{0x02, 0x13, 0x01, 0x00},
                kGoldenShareBytes,
                {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xD4, 0xC3, 0xB2, 0xA1}}),
        Concat({{0x03, 0x13, 0x00, 0x00}, kGoldenShareBytes, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}}),
        {0x04, 0x13, 0x00, 0x00, 0x01, 0x00, 'a', 'b', 'c'},
    };
    EXPECT_EQ(session.sent, expected);
    // One session number per send: all five must carry the number given to Init.
    EXPECT_EQ(session.sessions, std::vector<uint16_t>(5, kGoldenSession));
}

TEST_F(ProcessorFixture, ReceivedMessagesReachTheReaderFieldByField)
{
    const GUID share = kGoldenShare;
    // 0xEE stands in bytes the reader must not be given, so a field read from the wrong place
    // shows up. In FeedBack, 2C 01 is 0x012C, or 300. HostLoginRep takes its version from the
    // single byte 07 and its result from 05 00, and reports them after the value that follows the
    // share.
    const std::vector<std::pair<Message, ReaderCall>> cases = {
        {Concat({{0x01, 0x13, 0x00, 0x00}, kGoldenShareBytes, {0x44, 0x33, 0x22, 0x11}}),
         {"HostBye", {0x11223344}, share}},
        {Concat({{0x03, 0x13, 0x00, 0x00}, kGoldenShareBytes, {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55}}),
         {"ViewBye", {0x11223344, 0x55667788}, share}},
        {{0x05, 0x13, 0xEE, 0xEE, 0x03, 0x00, 0x01, 0x00, 0x2C, 0x01, 0x02, 0x00}, {"FeedBack", {3, 1, 300, 2}, {}}},
        {Concat({{0x10, 0x13, 0x07, 0xEE, 0x05, 0x00}, kGoldenShareBytes, {0x78, 0x56, 0x34, 0x12}}),
         {"HostLoginRep", {0x12345678, 5, 7}, share}},
        {Concat({{0x12, 0x13, 0xEE, 0xEE, 0x03, 0x00},
                 kGoldenShareBytes,
                 {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22}}),
         {"ViewLoginRep", {0x11111111, 0x22222222, 3}, share}},
    };
    // A value the framing would not return by itself: ignored messages give 0, so 42 shows that
    // the reader's answer is passed through.
    reader.result = 42;
    for (const auto& [message, call] : cases) {
        SCOPED_TRACE(call.name);
        reader.calls.clear();
        EXPECT_EQ(Parse(message), 42u);
        ASSERT_EQ(reader.calls.size(), 1u);
        EXPECT_EQ(reader.calls[0], call);
    }
    // A data piece of a block of one: the reader's answer comes back.
    EXPECT_EQ(Parse({0x04, 0x13, 0x09, 0x00, 0x01, 0x00, 'x'}), 42u);
    EXPECT_EQ(reader.blocks, std::vector<Message>{{'x'}});
}

TEST_F(ProcessorFixture, MessagesOfAnyOtherLengthOrTypeAreIgnored)
{
    // Whole message lengths, head included. HOST_BYE, for example, is 4 bytes of head, 16 of share
    // and 4 of user, 24 in all.
    const std::vector<std::pair<uint16_t, size_t>> exact = {
        {vncmp::VNCMP_MSG_HOST_BYE, 24},       {vncmp::VNCMP_MSG_VIEW_BYE, 28},
        {vncmp::VNCMP_MSG_FEEDBACK, 12},       {vncmp::VNCMP_MSG_HOST_LOGIN_REP, 26},
        {vncmp::VNCMP_MSG_VIEW_LOGIN_REP, 30},
    };
    // With the reader answering 1, a result of 0 can't have come from it.
    reader.result = 1;
    for (const auto& [type, length] : exact) {
        // 3 bytes still hold a type but no complete message; 64,518 is the size of a full data
        // piece, 6 + 64,512, which is valid for data but not for these types.
        for (const size_t wrong : {size_t{3}, length - 1, length + 1, size_t{64518}}) {
            SCOPED_TRACE(std::to_string(type) + " of " + std::to_string(wrong));
            Message m(wrong, 0);
            vncmp::PutU16(m.data(), type);
            EXPECT_EQ(Parse(m), 0u);
        }
    }
    // Data without payload, or past the largest piece; logins, which only the server reads;
    // an unknown type; too short to hold a type.
    const std::vector<Message> ignored = {
        DataPiece(0, 1, 0, 0, 0),
        DataPiece(0, 1, 0, vncmp::kMaxPiecePayload + 1, 0),
        Concat({{0x00, 0x13, 0x01, 0x00}, kGoldenShareBytes, Message(8, 0)}),
        Concat({{0x02, 0x13, 0x01, 0x00}, kGoldenShareBytes, Message(12, 0)}),
        {0x06, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0x04, 0x13},
    };
    for (const Message& m : ignored)
        EXPECT_EQ(Parse(m), 0u);
    // The length of 12 would suit a FeedBack message, so the null pointer itself has to be
    // refused.
    EXPECT_EQ(processor.ParseMessage(nullptr, 12), 0);
    EXPECT_TRUE(reader.calls.empty());
    EXPECT_TRUE(reader.blocks.empty());
}

TEST(VncMPProcessorInit, RefusesAnEmptyPointerOrSessionZero)
{
    ScriptedShareSession session;
    RefusingAllocator allocator;
    RecordingShareReader reader;
    struct Case
    {
        const char* name;
        ISessionManager2* session;
        IMemoryAllocator* allocator;
        vncmp::IVncMPMsgReader* reader;
        uint16_t id;
        bool accepted;
    };
    // Each refused row has one bad argument and the rest valid, so a refusal points at that
    // argument. The capacity passed below is 0 in every row, and the complete row is still
    // accepted.
    const Case cases[] = {
        {"no session manager", nullptr, &allocator, &reader, 1, false},
        {"no allocator", &session, nullptr, &reader, 1, false},
        {"no reader", &session, &allocator, nullptr, 1, false},
        {"session 0", &session, &allocator, &reader, 0, false},
        {"complete", &session, &allocator, &reader, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVncMPMsgProcessor processor;
        EXPECT_EQ(processor.Init(c.session, c.allocator, c.reader, c.id, 0), c.accepted);
        // Nothing bound: a write goes nowhere.
        const uint8_t byte = 1;
        processor.Write(&byte, 1);
    }
    // The four refused processors write nothing; the single call comes from the complete one.
    EXPECT_EQ(session.calls, 1u);
}

// Block length, pieces sent, payload of the last piece, whether the sequence advanced.
struct WriteCase
{
    uint32_t length;
    size_t pieces;
    size_t lastPayload;
    // Also true for an empty block, which sends no piece but still uses up a number.
    bool advances;
};

class WriteTable : public ProcessorFixture, public ::testing::WithParamInterface<WriteCase>
{
};

TEST_P(WriteTable, CutsABlockIntoNumberedPieces)
{
    const WriteCase c = GetParam();
    const Message data = PatternBytes(c.length);
    processor.Write(data.data(), c.length);

    ASSERT_EQ(session.sent.size(), c.pieces);
    Message joined;
    for (size_t i = 0; i < session.sent.size(); ++i) {
        const Message& piece = session.sent[i];
        ASSERT_GE(piece.size(), vncmp::kDataHeadLength);
        EXPECT_EQ(vncmp::GetU16(piece.data()), vncmp::VNCMP_MSG_DATA);
        // The fixture's processor is new for each case, so this block is number 0, and all its
        // pieces share that number.
        EXPECT_EQ(vncmp::GetU16(piece.data() + 2), 0u);
        EXPECT_EQ(piece[4], c.pieces);
        EXPECT_EQ(piece[5], i);
        const size_t payload = piece.size() - vncmp::kDataHeadLength;
        EXPECT_EQ(payload, i + 1 == c.pieces ? c.lastPayload : vncmp::kMaxPiecePayload);
        joined.insert(joined.end(), piece.begin() + vncmp::kDataHeadLength, piece.end());
    }
    // Without pieces there is nothing to compare: the refused block has data, but none of it was
    // sent.
    if (c.pieces > 0) {
        EXPECT_TRUE(joined == data);
    }
    EXPECT_EQ(log.Count("Write data too big."), c.advances ? 0u : 1u);

    // The next block shows where the numbering stands.
    const uint8_t byte = 0;
    processor.Write(&byte, 1);
    EXPECT_EQ(vncmp::GetU16(session.sent.back().data() + 2), c.advances ? 1u : 0u);
}

// The piece count is a single byte, so 255 is the most it can hold. 255 * 64,512 is 16,450,560,
// and a block of exactly that size is already refused; one byte less is accepted, with 64,511
// bytes in its last piece.
INSTANTIATE_TEST_SUITE_P(VncMPWrite, WriteTable,
                         ::testing::Values(WriteCase{0, 0, 0, true}, WriteCase{64512, 1, 64512, true},
                                           WriteCase{64513, 2, 1, true}, WriteCase{16450559, 255, 64511, true},
                                           WriteCase{16450560, 0, 0, false}));

TEST_F(ProcessorFixture, RefusedPieceQueuesTheRestAndFlushKeepsTheOrder)
{
    const Message first = PatternBytes(2 * vncmp::kMaxPiecePayload + 10);
    const Message second = {'s', 'e', 'c'};
    // The block makes three pieces of 64,512, 64,512 and 10 bytes. Once these two answers are used
    // the session accepts everything, so a further try would show up as a third call and a second
    // sent message.
    session.script = {S_OK, SESSION_E_PENDING};
    processor.Write(first.data(), static_cast<uint32_t>(first.size()));
    // Piece 0 went out, piece 1 was refused; piece 2 and the next block wait without a try.
    processor.Write(second.data(), static_cast<uint32_t>(second.size()));
    EXPECT_EQ(session.calls, 2u);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(processor.GetQueuedCount(), 3u);
    // Queued bytes include the 6-byte head of each piece: 64,518 + 16 + 9 = 64,543.
    EXPECT_EQ(processor.GetQueuedBytes(), (vncmp::kMaxPiecePayload + 6) + (10 + 6) + (3 + 6));

    // Still full: the first waiting piece stays first.
    session.script = {SESSION_E_PENDING};
    // The flush has to stop at the first refusal. Going on to the next piece would meet S_OK,
    // because the script is used up, and send piece 2 ahead of piece 1.
    processor.FlushQueue();
    EXPECT_EQ(processor.GetQueuedCount(), 3u);

    processor.FlushQueue();
    EXPECT_EQ(processor.GetQueuedCount(), 0u);
    EXPECT_EQ(processor.GetQueuedBytes(), 0u);
    ASSERT_EQ(session.sent.size(), 4u);
    const std::vector<std::pair<uint16_t, uint8_t>> order = {{0, 0}, {0, 1}, {0, 2}, {1, 0}};
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(vncmp::GetU16(session.sent[i].data() + 2), order[i].first);
        EXPECT_EQ(session.sent[i][5], order[i].second);
    }

    // The receiving side gets both blocks whole.
    RecordingShareReader far;
    CVncMPMsgProcessor receiver;
    ScriptedShareSession farSession;
    // The first block is 129,034 bytes in three pieces, far beyond the fixture's 2,048, so this
    // receiver gets 4 MB to collect it.
    ASSERT_TRUE(receiver.Init(&farSession, &allocator, &far, 1, 4 << 20));
    for (const Message& m : session.sent)
        receiver.ParseMessage(m.data(), static_cast<uint32_t>(m.size()));
    EXPECT_EQ(far.blocks, (std::vector<Message>{first, second}));

    // With the queue empty, writes go straight to the session again.
    processor.Write(second.data(), 3);
    EXPECT_EQ(session.sent.size(), 5u);
}

// Unlike SESSION_E_PENDING, another error queues nothing: piece 1 is lost and piece 2 is never
// tried.
TEST_F(ProcessorFixture, AFailedSendDropsTheRestOfItsBlockOnly)
{
    const Message block = PatternBytes(3 * vncmp::kMaxPiecePayload);
    session.script = {S_OK, E_FAIL};
    processor.Write(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(session.calls, 2u);
    EXPECT_EQ(processor.GetQueuedCount(), 0u);
    // The logged length is that of the whole block, 3 * 64,512, not of the failed piece; 80004005
    // is E_FAIL in hex.
    EXPECT_EQ(log.Count("Write data failed,hr = 80004005,datalen = 193536"), 1u);

    const uint8_t byte = 9;
    processor.Write(&byte, 1);
    // The broken block has used up number 0, so the next one is 1.
    EXPECT_EQ(vncmp::GetU16(session.sent.back().data() + 2), 1u);
}

TEST_F(ProcessorFixture, NoBufferForARefusedPieceStopsTheBlock)
{
    const Message block = PatternBytes(2 * vncmp::kMaxPiecePayload);
    const uint8_t byte = 9;
    processor.Write(&byte, 1); // the send buffer exists from here on
    session.script = {SESSION_E_PENDING};
    // Meets the request for a buffer to keep the refused piece in; with none to be had, the piece
    // can't be queued.
    allocator.refusals = 1;
    processor.Write(block.data(), static_cast<uint32_t>(block.size()));
    EXPECT_EQ(log.Count("Write data failed,out of memoey,datalen = 129024"), 1u);
    EXPECT_EQ(processor.GetQueuedCount(), 0u);
    // One call for the single byte and one for the refused piece; the second piece is not tried.
    EXPECT_EQ(session.calls, 2u);
}

TEST_F(ProcessorFixture, DestroyDropsTheQueueAndRestartsTheNumbering)
{
    // One refusal is enough to queue both blocks, since the second waits behind the first without
    // a try.
    session.script = {SESSION_E_PENDING};
    const Message block = PatternBytes(100);
    processor.Write(block.data(), 100);
    processor.Write(block.data(), 100);
    ASSERT_EQ(processor.GetQueuedCount(), 2u);

    processor.Destroy();
    EXPECT_EQ(processor.GetQueuedCount(), 0u);
    EXPECT_EQ(processor.GetQueuedBytes(), 0u);
    // The session binding stays; numbering starts again.
    processor.Write(block.data(), 100);
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(vncmp::GetU16(session.sent[0].data() + 2), 0u);
    // The reassembly buffer went with it: a block of two pieces no longer fits anywhere.
    Parse(DataPiece(3, 2, 0, 10, 1));
    // Together the two pieces hold 20 bytes, well within the 2,048 given to Init, so size is not
    // what keeps the block back.
    Parse(DataPiece(3, 2, 1, 10, 1));
    EXPECT_TRUE(reader.blocks.empty());
}
