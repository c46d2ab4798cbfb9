// A chat message, sent or received, with the real parties behind its sender and addressee, and
// a change of a participant's private-talk state: the application's copies of the core's
// ChatMsgInfo, ChatProxyUser and PrivateTalkEntry. The 32-bit record numbers are held widened
// without sign.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

#include <memory>

struct ChatProxyUserObj : ValueObject
{
    qint64 user_type = 0;
    qint64 user_id = 0;
    QString display_name = NewText();
};

struct ChatMsgInfoObj : ValueObject
{
    qint64 msg_number = 0;
    QString msg = NewText();
    qint64 color = 0;
    qint8 need_check = 0;
    qint64 src_user_id = 0;
    std::shared_ptr<ChatProxyUserObj> src_real_user = std::make_shared<ChatProxyUserObj>();
    qint64 dst_user_id = 0; // 0 for the whole room
    std::shared_ptr<ChatProxyUserObj> dst_real_user = std::make_shared<ChatProxyUserObj>();
};

struct PrivatetalkInfoObj : ValueObject
{
    quint64 dwOptUserID = 0;   // who made the change
    quint64 dwStateUserID = 0; // whose state changes
    quint64 dwDstUserID = 0;   // the partner
    quint8 bPrivateTalkState = 0;
};
