// The update-information service's answer: whether a newer version exists, whether the update
// may wait, and what the prompt shows and opens. A member that is absent or of another JSON type
// leaves its field at 0, false or an empty text.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QJsonObject>
#include <QString>

struct UpdateVersionModel : ValueObject
{
    UpdateVersionModel() = default;
    // initWithDic:
    explicit UpdateVersionModel(const QJsonObject& dic);

    // 0 when the answer is valid.
    qint32 flag = 0;
    bool hasNewVersion = false;
    bool optionalUpdate = false;
    QString msg;
    QString version;
    QString title;
    QString desc;
    QString updateUrl;
};
