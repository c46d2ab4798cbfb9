// The first bytes of accepted connections: which prefixes may still become a session request
// (and how many bytes decide), and the keeping, completing and expiring of them.
#include "sessionmanager/packets/sessionpacket.h"
#include "sessionmanager/packets/tcpfirstdata.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds a whole request that offers the given number of types, all of them type 0. Each offer
// adds one byte to the fixed part: Req(2) has 12 bytes and Req(15) has 25.
std::vector<uint8_t> Req(uint32_t offers)
{
    std::vector<uint8_t> types(offers, 0);
    std::vector<uint8_t> out(SESSION_REQ_FIXED_SIZE + offers);
    WriteSessionReq(out.data(), 9, 10, 1, types.data(), offers);
    return out;
}

std::vector<uint8_t> Rereq()
{
    std::vector<uint8_t> out(SESSION_REREQ_SIZE);
    WriteSessionRereq(out.data(), 4, SESSION_PROTOCOL_VERSION, 9, 10, 0, 0, 0);
    return out;
}

// Cuts a copy, as bytes is taken by value. An n above the size would append zeros instead of
// cutting, so callers keep it below.
std::vector<uint8_t> Prefix(std::vector<uint8_t> bytes, size_t n)
{
    bytes.resize(n);
    return bytes;
}

// need is the total number of bytes, counted from the first, that must be present before the next
// decision. It is 0 when nothing more has to be awaited, either because the request is whole or
// because the bytes can't become one.
struct DecideCase
{
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t need;
};

class BytesToDecide : public ::testing::TestWithParam<DecideCase>
{
};

TEST_P(BytesToDecide, OfAPrefix)
{
    const DecideCase& c = GetParam();
    EXPECT_EQ(CTcpFirstData::BytesToDecide(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.need);
}

// The cases follow the decision as bytes arrive. A first byte 0 may be the high byte of a small
// size, so 2 bytes are needed; size 0x0C = 12 is possible, so the 5-byte head is needed; a
// request's head then asks for its full size. Sizes 9 and 0x1A = 26 are refused at once, 26 being
// one more than a request with 15 offers.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, BytesToDecide,
    ::testing::Values(DecideCase{"Nothing", {}, 0}, DecideCase{"ZeroByte", {0x00}, 2},
                      DecideCase{"OtherFirstByte", {0x01}, 0}, DecideCase{"SizeOfARequest", {0x00, 0x0C}, 5},
                      DecideCase{"SizeBelowAnyRequest", {0x00, 0x09, 0x00}, 0},
                      DecideCase{"SizeAboveAnyRequest", {0x00, 0x1A, 0x00}, 0},
                      DecideCase{"RequestHead", Prefix(Req(2), 5), 12},
                      DecideCase{"RequestBody", Prefix(Req(15), 24), 25}, DecideCase{"WholeRequest", Req(15), 0},
                      DecideCase{"ReconnectHead", Prefix(Rereq(), 5), SESSION_REREQ_SIZE},
                      DecideCase{"WholeReconnect", Rereq(), 0},
                      DecideCase{"DataHead", {0x00, 0x0C, 0x00, 0x01, 0x03}, 0},
                      DecideCase{"RequestHeadOfWrongSize", {0x00, 0x0B, 0x00, 0x00, 0x13}, 11}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TcpFirstData, KeepsAnIncompleteRequestUntilWholeThenForgetsIt)
{
    CTcpFirstData kept;
    const std::vector<uint8_t> req = Req(2);
    std::vector<uint8_t> whole;
    // The 12-byte request comes as 3, 4 and 5 bytes. After 3 only the size is known, after 7 the
    // head is there too, and both times the part is kept under socket 5.
    EXPECT_EQ(kept.Gather(5, req.data(), 3, 100, &whole), CTcpFirstData::Step::kWait);
    EXPECT_EQ(kept.Gather(5, req.data() + 3, 4, 200, &whole), CTcpFirstData::Step::kWait);
    EXPECT_EQ(kept.GetCount(), 1u);
    const std::vector<uint8_t> rest = {req[7], req[8], req[9], req[10], req[11], 0xAA, 0xBB};
    EXPECT_EQ(kept.Gather(5, rest.data(), static_cast<uint32_t>(rest.size()), 300, &whole),
              CTcpFirstData::Step::kWhole);
    std::vector<uint8_t> expected = req;
    expected.insert(expected.end(), {0xAA, 0xBB});
    EXPECT_EQ(whole, expected) << "the request and what came behind it";
    EXPECT_EQ(kept.GetCount(), 0u);
    // A whole request in one read keeps nothing.
    EXPECT_EQ(kept.Gather(5, req.data(), static_cast<uint32_t>(req.size()), 400, &whole),
              CTcpFirstData::Step::kAsIs);
    EXPECT_EQ(kept.GetCount(), 0u);
}

TEST(TcpFirstData, ExpiresByTheTimeOfTheFirstPartAndForgetsClosedSockets)
{
    CTcpFirstData kept;
    const std::vector<uint8_t> req = Req(1);
    std::vector<uint8_t> whole;
    ASSERT_EQ(kept.Gather(1, req.data(), 4, 1000, &whole), CTcpFirstData::Step::kWait);
    ASSERT_EQ(kept.Gather(2, req.data(), 4, 5000, &whole), CTcpFirstData::Step::kWait);
    ASSERT_EQ(kept.Gather(3, req.data(), 4, 5000, &whole), CTcpFirstData::Step::kWait);
    // A later part does not renew the time.
    ASSERT_EQ(kept.Gather(1, req.data() + 4, 2, 15000, &whole), CTcpFirstData::Step::kWait);
    // Socket 3 has the same time as socket 2, so only this call keeps it out of the list taken at
    // 20000.
    kept.Forget(3);
    // Socket 1 began at 1000 and is 14999 old here, one short of the limit; at 16000 it is exactly
    // 15000 old and expires. Had the part at 15000 renewed its time, it would be only 1000 old
    // then. Taking also removes it, so the last call returns socket 2 alone, at 20000 - 5000 =
    // 15000.
    EXPECT_EQ(kept.TakeExpired(15999, 15000), std::vector<uint32_t>{});
    EXPECT_EQ(kept.TakeExpired(16000, 15000), std::vector<uint32_t>{1});
    EXPECT_EQ(kept.TakeExpired(20000, 15000), std::vector<uint32_t>{2});
    EXPECT_EQ(kept.GetCount(), 0u);
}

} // namespace
