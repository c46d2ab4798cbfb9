// One participant, the application's copy of the core's RoomUserInfo. The object owns its
// channel adaptor, which owns the copy of the participant's channel manager that the user
// conversion gives it; releasing the object releases both. The buy-server value is carried by
// neither conversion and stays 0.
#pragma once

#include "bridge/objects/ChannelObjects.h"
#include "bridge/objects/ValueObject.h"
#include "bridge/objects/VideoChannelMgrAdaptor.h"

#include <QString>

#include <memory>

struct RoomUserInfoObj : ValueObject
{
    quint64 dwUserID = 0;
    qint32 nSeatList = 0;
    quint64 dwPrivateTalkDstUserID = 0;
    qint32 TerminalType = 0;
    quint8 bUserState = 0;
    quint8 bUserType = 0;
    quint8 bUserRight = 0;
    quint8 bUserLevel = 0;
    quint8 bSex = 0;
    quint8 bCallRight = 0;
    quint64 dwBuyServer = 0;
    quint8 bDataState = 0;
    quint8 bVNCState = 0;
    quint8 bVNCAudioID = 0;
    quint8 bPrivateTalkState = 0;
    quint8 bAudioShareID = 0;
    quint8 bVideoShareID = 0;
    quint8 bMediaShareState = 0;
    quint8 bAudioOutMute = 0;
    quint8 bGroupState = 0;
    quint8 bEnableChat = 0;
    quint8 bWBMarkState = 0;
    quint8 bEnableWaterMark = 0;
    std::shared_ptr<VideoChannelMgrAdaptor> vclMgr = std::make_shared<VideoChannelMgrAdaptor>();
    std::shared_ptr<AudioChannelObj> audioChannel = std::make_shared<AudioChannelObj>();
    QString strUserIP = NewText();
    QString strDeptID = NewText();
    QString strNodeID = NewText();
    QString strUserName = NewText();
    QString strNickName = NewText();
    QString strTel = NewText();
    QString strMobile = NewText();
    QString strEMail = NewText();
};
