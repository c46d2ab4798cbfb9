// One group (breakout) room and one of its members, as a window hands them to the core and the
// container adaptor gives a stored one back. The member map may be absent (the object straight from
// make_shared has none), which adds no member to a record.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

struct GroupRoomUserObj : ValueObject
{
    quint64 dwUserID = 0;
    quint8 bUserRight = 0;
};

// Keyed by the member's user id.
using GroupRoomUserObjMap = QMap<qint64, std::shared_ptr<GroupRoomUserObj>>;

struct GroupRoomInfoObj : ValueObject
{
    quint64 dwRoomID = 0;
    quint64 dwCreator = 0;
    quint64 dwLocalTime = 0;
    quint64 dwDuration = 0;
    quint64 dwMaxUserCount = 0;
    quint8 bEnableJoin = 0;
    quint8 bEnableLeave = 0;
    QString strTheme = NewText();
    QString strRoomSrvNodeID = NewText();
    QString strSrvAddr = NewText();
    QString strToken = NewText();
    std::optional<GroupRoomUserObjMap> mapUser;
};
