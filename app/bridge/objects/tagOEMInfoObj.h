// The branding of an OEM build as the windows see it: product name, titles, help and service
// links, the hot-line number and the error-report upload settings. The stored branding has one
// more text, its "SubSwitch", that the object does not carry.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

struct tagOEMInfoObj : ValueObject
{
    QString sProductName = NewText();
    QString sCopyRight = NewText();
    QString sCopyRightURL = NewText();
    QString sMsgBoxTitle = NewText();
    QString sMainTitle = NewText();
    QString sHotLine = NewText();
    QString sServiceLink = NewText();
    QString sManualFile = NewText();
    QString sTutorialLink = NewText();
    QString sFAQLink = NewText();
    QString sErrSrvAddr = NewText();
    QString sErrUserName = NewText();
    QString sErrUserPwd = NewText();
    QString sErrSrvPath = NewText();
    QString sErrReportExe = NewText();
    QString sVersion = NewText();
    QString sAboutInfo = NewText();
};
