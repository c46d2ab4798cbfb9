// A participant's audio channel and one of its video channels, the application's copies of the
// core's AudioChannel and VideoChannel. The source id of an audio channel is not carried by
// either conversion and stays 0.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QMap>
#include <QString>

#include <memory>

struct AudioChannelObj : ValueObject
{
    qint32 nCapDevIndex = 0;
    qint32 nOperation = 0;
    quint8 bID = 0;
    quint8 bState = 0;
    quint8 bHasAudio = 0;
    quint64 dwSourceID = 0;
    QString strName = NewText();
};

struct VideoChannelObj : ValueObject
{
    qint32 nCapDevIndex = 0;
    qint32 nOperation = 0;
    quint8 bID = 0;
    quint8 bState = 0;
    quint8 bHasVideo = 0;
    quint8 bRecvVideo = 0;
    QString strName = NewText();
};

// A participant's video channels keyed by channel id.
using VideoChannelObjMap = QMap<qint64, std::shared_ptr<VideoChannelObj>>;
