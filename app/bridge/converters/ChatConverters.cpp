/*
 * Copies chat messages, their proxy users and private-talk changes field by field. The message
 * converters copy the plain fields through a shared list, then hand the two real users to the
 * proxy-user converters. The results of those nested calls are ignored, so a message whose object
 * lacks a proxy user still converts and answers true. Private talk goes from record to object
 * only, by direct assignment.
 */
#include "bridge/converters/ChatConverters.h"

#include "bridge/converters/FieldCopy.h"

#include <cstdint>

namespace
{

// The record's signed party kind read as the unsigned 32-bit value it travels as, so that it
// widens without sign as the other 32-bit numbers do. (A signed and an unsigned integer of one
// size may name the same object.)
const uint32_t& Unsigned(const int32_t& value)
{
    // A kind of -1 is read as 4294967295, so a wider object field gets that number and not -1.
    return reinterpret_cast<const uint32_t&>(value);
}

// Returning a reference lets the copy write through to the record's own field; a returned value
// could not be assigned.
uint32_t& Unsigned(int32_t& value)
{
    return reinterpret_cast<uint32_t&>(value);
}

template <class Record, class Object, class Copy>
void CopyProxyUserFields(Record& record, Object& object, Copy copy)
{
    copy(Unsigned(record.user_type), object.user_type);
    copy(record.user_id, object.user_id);
    copy(record.display_name, object.display_name);
}

template <class Record, class Object, class Copy>
void CopyChatFields(Record& record, Object& object, Copy copy)
{
    copy(record.msg_number, object.msg_number);
    copy(record.msg, object.msg);
    copy(record.color, object.color);
    copy(record.need_check, object.need_check);
    copy(record.src_user_id, object.src_user_id);
    copy(record.dst_user_id, object.dst_user_id);
}

} // namespace

bool CPPTOOC_ChatProxyUser(const ChatProxyUser& source,
                           const std::shared_ptr<ChatProxyUserObj>& target)
{
    if (!target)
        return false;
    CopyProxyUserFields(source, *target, ToObject{});
    return true;
}

bool OCTOCPP_ChatProxyUser(const std::shared_ptr<ChatProxyUserObj>& source, ChatProxyUser* target)
{
    if (!source || !target)
        return false;
    CopyProxyUserFields(*target, *source, ToRecord{});
    return true;
}

bool CPPTOOC_ChatMsgInfo(const ChatMsgInfo& source, const std::shared_ptr<ChatMsgInfoObj>& target)
{
    if (!target)
        return false;
    CopyChatFields(source, *target, ToObject{});
    CPPTOOC_ChatProxyUser(source.src_real_user, target->src_real_user);
    CPPTOOC_ChatProxyUser(source.dst_real_user, target->dst_real_user);
    return true;
}

bool OCTOCPP_ChatMsgInfo(const std::shared_ptr<ChatMsgInfoObj>& source, ChatMsgInfo* target)
{
    if (!source || !target)
        return false;
    CopyChatFields(*target, *source, ToRecord{});
    // A null user object leaves the record's user as it was, while the fields above have already
    // been copied.
    OCTOCPP_ChatProxyUser(source->src_real_user, &target->src_real_user);
    OCTOCPP_ChatProxyUser(source->dst_real_user, &target->dst_real_user);
    return true;
}

bool CPPTOOC_PrivatetalkInfo(const PrivateTalkEntry& source,
                             const std::shared_ptr<PrivatetalkInfoObj>& target)
{
    if (!target)
        return false;
    target->dwOptUserID = source.operatorID;
    target->dwStateUserID = source.userID;
    target->dwDstUserID = source.partnerID;
    // A state of 257 would arrive as 1.
    target->bPrivateTalkState = static_cast<quint8>(source.state);
    return true;
}
