// Chat messages and private-talk changes between the core's records and value objects:
// generated messages both ways, 32-bit values widened without sign, texts kept or replaced as
// their source says, and the font left where no object carries it.
#include "bridge/converters/ChatConverters.h"

#include "MeetingRecordGenerator.h"
#include "RecordFields.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{

// user_type is signed in the record, so it goes through quint32 first: -1 becomes 4294967295, the
// value the converter puts into the object. A direct cast to qint64 would give -1 and the
// comparison would fail.
auto ProxyFields(const ChatProxyUser& u)
{
    return std::make_tuple(qint64(quint32(u.user_type)), qint64(u.user_id), Utf8(u.display_name));
}

// Keeps the order of the record's overload, so EXPECT_EQ can compare the two position by position.
// A field added to one must be added to the other.
auto ProxyFields(const ChatProxyUserObj& u)
{
    return std::make_tuple(u.user_type, u.user_id, u.display_name);
}

// The font is not in the list, so the round trip says nothing about it; a later test covers it
// alone.
auto ChatFields(const ChatMsgInfo& m)
{
    return std::make_tuple(qint64(m.msg_number), Utf8(m.msg), qint64(m.color), qint8(m.need_check),
                           qint64(m.src_user_id), ProxyFields(m.src_real_user),
                           qint64(m.dst_user_id), ProxyFields(m.dst_real_user));
}

// Both proxy users are dereferenced, so the object passed in must have them set, as a new
// ChatMsgInfoObj does.
auto ChatFields(const ChatMsgInfoObj& m)
{
    return std::make_tuple(m.msg_number, m.msg, m.color, m.need_check, m.src_user_id,
                           ProxyFields(*m.src_real_user), m.dst_user_id,
                           ProxyFields(*m.dst_real_user));
}

TEST(ChatConverters, GeneratedMessagesRoundTripThroughObjects)
{
    MeetingRecordGenerator generate(7676);
    for (int i = 0; i < 200; ++i)
    {
        const ChatMsgInfo record = generate.Chat();
        auto object = std::make_shared<ChatMsgInfoObj>();
        ASSERT_TRUE(CPPTOOC_ChatMsgInfo(record, object));
        EXPECT_EQ(ChatFields(*object), ChatFields(record));
        ChatMsgInfo back;
        ASSERT_TRUE(OCTOCPP_ChatMsgInfo(object, &back));
        EXPECT_EQ(ChatFields(back), ChatFields(record));
    }
}

TEST(ChatConverters, NumbersWidenWithoutSignAndGoBackAsTheirLowBits)
{
    ChatMsgInfo record;
    // With the top bit set, these values would turn negative if they were widened with sign:
    // 0xFFFFFFFF would give -1 instead of 4294967295.
    record.msg_number = 0xFFFFFFFFu;
    record.color = 0x80000000u;
    record.src_user_id = 0xFFFFFFFFu;
    record.dst_user_id = 0xFFFFFFFEu;
    record.src_real_user.user_type = -1;
    record.src_real_user.user_id = 0xFFFFFFFFu;
    auto object = std::make_shared<ChatMsgInfoObj>();
    ASSERT_TRUE(CPPTOOC_ChatMsgInfo(record, object));
    EXPECT_EQ(object->msg_number, 4294967295);
    EXPECT_EQ(object->color, 2147483648);
    EXPECT_EQ(object->src_user_id, 4294967295);
    EXPECT_EQ(object->dst_user_id, 4294967294);
    EXPECT_EQ(object->src_real_user->user_type, 4294967295);
    EXPECT_EQ(object->src_real_user->user_id, 4294967295);

    // Only the low 32 bits go back: 2^32 + 3 gives 3, 2^32 + 2 gives 2, and -1, with its bits all
    // set, gives 0xFFFFFFFF. The source user's type, still 4294967295 from the first half, returns
    // as -1.
    object->msg_number = 4294967296 + 3;
    object->dst_real_user->user_type = 4294967296 + 2;
    object->dst_real_user->user_id = -1;
    ChatMsgInfo back;
    ASSERT_TRUE(OCTOCPP_ChatMsgInfo(object, &back));
    EXPECT_EQ(back.msg_number, 3u);
    EXPECT_EQ(back.src_real_user.user_type, -1);
    EXPECT_EQ(back.dst_real_user.user_type, 2);
    EXPECT_EQ(back.dst_real_user.user_id, 0xFFFFFFFFu);
}

TEST(ChatConverters, CheckSwitchAndTextsFollowTheirSource)
{
    auto object = std::make_shared<ChatMsgInfoObj>();
    object->msg = QStringLiteral("kept");
    object->src_real_user->display_name = QStringLiteral("kept name");
    ChatMsgInfo record;
    record.need_check = true;
    // The bytes are UTF-8, and the object side must decode them as such; taken byte by byte as
    // Latin-1 they would give a different text.
    record.dst_real_user.display_name = "\xe5\xbc\xa0\xe4\xb8\x89";
    ASSERT_TRUE(CPPTOOC_ChatMsgInfo(record, object));
    EXPECT_EQ(object->need_check, 1);
    EXPECT_EQ(object->msg, QStringLiteral("kept")); // an empty record text keeps the object's
    EXPECT_EQ(object->src_real_user->display_name, QStringLiteral("kept name"));
    EXPECT_EQ(object->dst_real_user->display_name, QString::fromUtf8("\xe5\xbc\xa0\xe4\xb8\x89"));

    // Object to record: a null text keeps the record's, an empty one empties it; the font stays.
    ChatMsgInfo target;
    target.msg = "old";
    target.src_real_user.display_name = "old name";
    // The font is an optional of the record alone. With a value in it before the call, a converter
    // that put a new record over the target would be caught.
    target.font = ChatFont{};
    target.font->lfHeight = 12;
    object->msg = QString();
    object->src_real_user->display_name = NewText();
    object->need_check = 0;
    // Set opposite to the object's 0, so the false seen below can only have come from the
    // conversion.
    target.need_check = true;
    ASSERT_TRUE(OCTOCPP_ChatMsgInfo(object, &target));
    EXPECT_EQ(target.msg, "old");
    EXPECT_EQ(target.src_real_user.display_name, "");
    EXPECT_FALSE(target.need_check);
    ASSERT_TRUE(target.font.has_value());
    EXPECT_EQ(target.font->lfHeight, 12);
}

TEST(ChatConverters, NullArgumentsAnswerFalseAndChangeNothing)
{
    ChatMsgInfo record;
    record.msg_number = 5;
    EXPECT_FALSE(CPPTOOC_ChatMsgInfo(record, nullptr));
    EXPECT_FALSE(OCTOCPP_ChatMsgInfo(nullptr, &record));
    EXPECT_FALSE(OCTOCPP_ChatMsgInfo(std::make_shared<ChatMsgInfoObj>(), nullptr));
    EXPECT_FALSE(CPPTOOC_ChatProxyUser(record.src_real_user, nullptr));
    EXPECT_FALSE(OCTOCPP_ChatProxyUser(nullptr, &record.src_real_user));
    EXPECT_FALSE(CPPTOOC_PrivatetalkInfo(PrivateTalkEntry{}, nullptr));
    EXPECT_EQ(record.msg_number, 5u);

    // A message whose proxy users are gone still carries its own fields.
    auto object = std::make_shared<ChatMsgInfoObj>();
    // Only the source user is removed. The converter must skip it rather than give up, so
    // msg_number moves from 5 to 6 while the record's own user id 8 stays.
    object->src_real_user = nullptr;
    object->msg_number = 6;
    record.src_real_user.user_id = 8;
    EXPECT_TRUE(OCTOCPP_ChatMsgInfo(object, &record));
    EXPECT_EQ(record.msg_number, 6u);
    EXPECT_EQ(record.src_real_user.user_id, 8u);
    // The other direction accepts the missing user too and still answers true.
    EXPECT_TRUE(CPPTOOC_ChatMsgInfo(record, object));
}

TEST(ChatConverters, PrivateTalkChangeWidensItsIds)
{
    // The last value is 258, or 0x102, and a one-byte state keeps only the 0x02. The ids with the
    // top bit set would come out negative if they were read as signed.
    const PrivateTalkEntry entry{0xFFFFFFFFu, 7, 0x80000000u, 0x102};
    auto object = std::make_shared<PrivatetalkInfoObj>();
    ASSERT_TRUE(CPPTOOC_PrivatetalkInfo(entry, object));
    EXPECT_EQ(object->dwOptUserID, 4294967295u);
    EXPECT_EQ(object->dwStateUserID, 7u);
    EXPECT_EQ(object->dwDstUserID, 2147483648u);
    EXPECT_EQ(object->bPrivateTalkState, 2); // the record's low byte
}

} // namespace
