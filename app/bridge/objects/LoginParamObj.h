// What the login window remembers: the servers, user and nick names given before, the last
// ones used, the passwords and how the client was started. The passwords reach the core only
// through the configuration, which keeps them in the desktop's secret store.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>
#include <QStringList>

#include <memory>

struct LoginParamObj : ValueObject
{
    LoginParamObj() = default;
    // A new object made from the source alone (the design's init:): the plain initialiser does
    // not run, so the switches copyFrom leaves alone are off and every text the source has
    // null stays null here. A null source gives an object whose texts are all null.
    explicit LoginParamObj(const std::shared_ptr<LoginParamObj>& source);

    // Takes the source's lists (fresh lists, the same texts), its texts where the source has
    // them, the room id, bLoginWithUnRegister and nUserLoginType; dwMeetingModel becomes 0. The
    // switches of how the client logs in and was started are not copied. A null source does
    // nothing.
    void copyFrom(const std::shared_ptr<LoginParamObj>& source);

    qint8 bSetServerAddr = 0;
    QStringList lsServerAddr;
    QString strLastServerAddr = NewText();
    QStringList lsUserName;
    QStringList lsNickName;
    QString strLastUserName = NewText();
    QString strLastNickName = NewText();
    QString strUserPassword = NewText();
    QString strRoomPassword = NewText();
    qint8 bLoginWithUnRegister = 0;
    qint8 bSaveUserPassword = 0;
    qint32 nUserLoginType = 0;
    QString strLoginAddrLink = NewText();
    quint64 dwLoginRoomID = 0;
    qint8 bAutoLogin = 0;
    qint8 bRunFromCmdLine = 0;
    QString strRunSeq = NewText();
    quint64 dwMeetingModel = 0;
    QString strLastLoginRoomName = NewText();
    qint8 bExitNormalOnMeetingRoom = 0;
    qint8 bMainSpeakerWhenException = 0;
};
