// The product configuration as the windows see it: who the client is, its servers, its own
// switches and the room limits it starts from. Changing an object changes nothing in the core
// until the configuration adaptor writes it back.
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

struct ClientCapabilityObj : ValueObject
{
    qint32 nDownloadBitrate = 0;
    qint32 nClientMode = 0;
};

// The room's feature switches and audio and video limits. bEnableWEB and bEnablePhoneInvite
// have no counterpart that the converters carry.
struct RoomConfigObj : ValueObject
{
    quint8 bEnableWB = 0;
    quint8 bEnableWEB = 0;
    quint8 bEnableApp = 0;
    quint8 bEnableMedia = 0;
    quint8 bEnableChat = 0;
    quint8 bEnableFile = 0;
    qint8 bEnableVote = 0;
    qint8 bEnablePhoneInvite = 0;
    quint8 bEnableAudio = 0;
    quint8 bEnableVideo = 0;
    quint8 bEnableMultiVideo = 0;
    quint8 bEnableDualDisp = 0;
    quint8 bEnableAVMix = 0;
    quint8 bWndMode = 0;
    quint64 dwAudioBrdCount = 0;
    quint64 dwVideoBrdCount = 0;
    quint64 dwVideoRcvCountChair = 0;
    quint64 dwVideoRcvCountAttender = 0;
    quint64 dwVideoWidth = 0;
    quint64 dwVideoHeight = 0;
    quint64 dwVideoBitrate = 0;
    quint64 dwVideoFrameRate = 0;
    quint64 dwMediaBitrate = 0;
};

struct ClientConfigObj : ValueObject
{
    QString strClientVersion = NewText();
    QString strGroupName = NewText();
    QString strProductName = NewText();
    QString strProductID = NewText();
    quint16 wFrontSrvAppID = 0;
    quint16 wRoomAppID = 0;
    qint32 Series = 0;
    qint32 ClientType = 0;
    qint32 TerminalType = 0;
    std::shared_ptr<ClientCapabilityObj> ClientCapa = std::make_shared<ClientCapabilityObj>();
    qint8 bUseVirtualChannel = 0;
    qint8 bSupportScreenDevice = 0;
    qint8 bShowUserListTree = 0;
    qint8 bOverlayNameOnLocal = 0;
    qint8 bOverlayNameOnRemote = 0;
    qint32 nInitWndMode = 0;
    qint32 nInitWndVideoRelayID = 0;
    qint32 nInitWndDataActive = 0;
    qint32 nMaxVideoSplitCount = 0;
    qint8 bDataFullMode = 0;
    QString strAdConfigLink = NewText();
    QStringList lsDefServer;
    QMap<QString, QString> mapAppCustomParam;
    std::shared_ptr<RoomConfigObj> config = std::make_shared<RoomConfigObj>();
    qint32 edition = 1;
};

// A caption shown over the video.
struct CaptionParamObj : ValueObject
{
    quint64 dwColor = 0;
    qint32 nSize = 0;
    qint32 nShowType = 0;
    QString strContent = NewText();
};
