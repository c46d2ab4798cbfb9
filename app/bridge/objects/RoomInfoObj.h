// One room of the room list, or the current room, and one server of a room: the application's
// copies of the core's RoomInfo and RoomServiceInfo. 32-bit record numbers are held widened to
// 64 bits; changing an object changes nothing in the core until it is converted back.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QList>
#include <QString>

#include <memory>

struct RoomServiceInfoObj : ValueObject
{
    QString strSrvAddr = NewText();
    QString strSrvName = NewText();
};

struct RoomInfoObj : ValueObject
{
    quint64 dwRoomID = 0;
    quint16 wRoomAppID = 0;
    quint64 dwRoomUserID = 0;
    quint64 dwCompanyID = 0;
    quint64 dwMaxUserCount = 0;
    quint64 dwCurUserCount = 0;
    QString strRoomName = NewText();
    qint32 nVerifyMode = 0;
    qint8 bIsTopNode = 0;
    QList<std::shared_ptr<RoomServiceInfoObj>> lsService;
    QString strRoomNodeID = NewText();
    QString strRoomSrvNodeID = NewText();
    QString strToken = NewText();
    quint8 bRoomMode = 0;
    quint8 bRoomLock = 0;
    qint8 bEnableRecord = 0;
    qint8 bEnableChat = 0;
    qint8 bEnableP2PChat = 0;
    qint8 bEnablePubChat = 0;
    qint8 bEnableSendFile = 0;
    qint8 bEnableSaveWB = 0;
    qint8 bReservePresenterVideo = 0;
    qint8 bWaterMarkState = 0;
    quint8 bUserSrvAVSetting = 0;
    quint8 bUserRight = 0;
    qint64 tStartTime = 0;
};
