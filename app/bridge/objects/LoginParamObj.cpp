#include "bridge/objects/LoginParamObj.h"

namespace
{

// A text the source has replaces the receiver's; a null one leaves the receiver's as it is.
void TakeUnlessNull(const QString& source, QString& target)
{
    if (!source.isNull())
        target = source;
}

} // namespace

LoginParamObj::LoginParamObj(const std::shared_ptr<LoginParamObj>& source)
{
    for (QString* text : {&strLastServerAddr, &strLastUserName, &strLastNickName, &strUserPassword,
                          &strRoomPassword, &strLoginAddrLink, &strRunSeq, &strLastLoginRoomName})
        *text = QString();
    copyFrom(source);
}

void LoginParamObj::copyFrom(const std::shared_ptr<LoginParamObj>& source)
{
    if (!source)
        return;
    // QStringList is a value: the receiver's lists are its own, holding the same texts.
    lsServerAddr = source->lsServerAddr;
    TakeUnlessNull(source->strLastServerAddr, strLastServerAddr);
    lsUserName = source->lsUserName;
    lsNickName = source->lsNickName;
    for (auto [from, to] : {std::pair{&source->strLastUserName, &strLastUserName},
                            std::pair{&source->strLastNickName, &strLastNickName},
                            std::pair{&source->strUserPassword, &strUserPassword},
                            std::pair{&source->strRoomPassword, &strRoomPassword},
                            std::pair{&source->strLoginAddrLink, &strLoginAddrLink},
                            std::pair{&source->strRunSeq, &strRunSeq}})
        TakeUnlessNull(*from, *to);
    // The room name follows the source even when that has none.
    strLastLoginRoomName = source->strLastLoginRoomName;
    dwLoginRoomID = source->dwLoginRoomID;
    dwMeetingModel = 0;
    bLoginWithUnRegister = source->bLoginWithUnRegister;
    nUserLoginType = source->nUserLoginType;
}
