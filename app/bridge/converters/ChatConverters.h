// Chat messages and private-talk changes between the core's records and value objects. Source
// first, target second; a null target (or source object) answers false and changes nothing.
// The record's 32-bit numbers fill the objects without sign extension and go back as their low
// 32 bits; a message fills the proxy-user objects (or records) its target already holds.
#pragma once

#include "bridge/objects/ChatObjects.h"
#include "meetingcore/records/ChatMsgInfo.h"
#include "meetingcore/records/PrivateTalkEntry.h"

#include <memory>

bool CPPTOOC_ChatProxyUser(const ChatProxyUser& source,
                           const std::shared_ptr<ChatProxyUserObj>& target);
bool OCTOCPP_ChatProxyUser(const std::shared_ptr<ChatProxyUserObj>& source, ChatProxyUser* target);
// Every field but the font, which no object carries.
bool CPPTOOC_ChatMsgInfo(const ChatMsgInfo& source, const std::shared_ptr<ChatMsgInfoObj>& target);
// The record's font keeps what it held.
bool OCTOCPP_ChatMsgInfo(const std::shared_ptr<ChatMsgInfoObj>& source, ChatMsgInfo* target);
// The state is the record's low byte.
bool CPPTOOC_PrivatetalkInfo(const PrivateTalkEntry& source,
                             const std::shared_ptr<PrivatetalkInfoObj>& target);
