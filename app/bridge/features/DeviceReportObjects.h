// The two small records of the device report: the meeting the report speaks of (of which the
// status and the company reach the report) and the report's event.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QString>
#include <QtGlobal>

struct MeetingInfoObj : ValueObject
{
    QString meetingStatus;
    qint64 bpartnerId = 0;
    QString bpartnerName;
    qint64 userId = 0;
    QString userName;
    qint64 roomId = 0;
    QString roomName;
};

struct EventInfoObj : ValueObject
{
    QString code;
    QString time;
};
