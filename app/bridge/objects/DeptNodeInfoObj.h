// One node of the organisation tree, the application's copy of the core's DeptNodeInfo.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>

struct DeptNodeInfoObj : ValueObject
{
    qint32 nNodeType = 0;
    QString strNodeID = NewText();
    QString strNodeName = NewText();
    QString strParentID = NewText();
    qint32 nLevel = 0;
};
