// How the settings window reaches the meeting it belongs to, which lives in a library above the
// shell: the meeting library implements this interface and installs it when it makes the
// settings window. It hands out the configuration and participant facades the meeting's views
// use, the meeting window's product type, a video tile for the camera preview and the meeting's
// own local video tiles. Without one installed the window reads the data container adaptor's
// facades and sees no meeting window (product type 0, no tiles). Main thread only.
#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>

class ConfConfigAdaptor;
class QWidget;
class UserMgrAdaptor;

// A video tile as the settings window drives it.
class SystemSetVideoTile
{
public:
    virtual ~SystemSetVideoTile() = default;
    virtual qint64 mediaID() = 0;
    // False, with the ids cleared, when the user is not in the participant list.
    virtual bool setUserVideo(qint64 userID, qint64 mediaID) = 0;
    virtual bool startVideo() = 0;
    virtual bool stopVideo() = 0;
    virtual bool removeVideo() = 0;
};

// The tile the window shows as its camera preview; the window places its view.
class SystemSetPreviewTile : public SystemSetVideoTile
{
public:
    virtual QWidget* view() = 0;
    virtual void setIsModifyRecvFlag(bool value) = 0;
    virtual void setIsShowFunctionArea(bool value) = 0;
    virtual void setIsHideUserName(bool value) = 0;
    virtual void setIsHideVideoInfo(bool value) = 0;
};

class SystemSetMeetingLink
{
public:
    virtual ~SystemSetMeetingLink() = default;

    // Null before the core has started.
    virtual std::shared_ptr<UserMgrAdaptor> userMgr() = 0;
    virtual std::shared_ptr<ConfConfigAdaptor> config() = 0;
    // 0 layouts free, 1 the fixed train layout, 2 video disabled; 0 without a meeting window.
    virtual qint32 productType() = 0;
    // A new, empty tile in that parent.
    virtual std::unique_ptr<SystemSetPreviewTile> makePreview(QWidget* parent) = 0;
    // The meeting window's video area: its tile of the local user's current video (null when
    // none or without a meeting window), every tile of the local user, whether it shows one
    // video over the whole area, and the tile of that single video switched to another video.
    virtual std::unique_ptr<SystemSetVideoTile> getLocalVideoItem() = 0;
    virtual QList<std::shared_ptr<SystemSetVideoTile>> getLocalVideos() = 0;
    virtual bool isSingleVideoFullScreen() = 0;
    virtual void updateVideoItem(qint64 userID, qint64 mediaID) = 0;
};

// Not owned; null uninstalls.
void setSystemSetMeetingLink(SystemSetMeetingLink* link);
SystemSetMeetingLink* systemSetMeetingLink();
