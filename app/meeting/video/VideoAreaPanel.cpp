/*
 * Forwards the meeting window's calls to the one video area controller that the panel makes in its
 * constructor and owns. Most methods are plain pass-throughs, and the panel keeps no state of its
 * own; user ids arrive unsigned and are cast to the signed type the controller takes. Two places
 * do more: the resetVideoListByList overloads meet in a single controller method, and setWndState
 * takes the position list out of the state before handing the state on.
 */
#include "meeting/video/VideoAreaPanel.h"

#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"

#include <optional>

VideoAreaPanel::VideoAreaPanel(TQVideoAreaWindow* window) : m_area(std::make_unique<TQViewVideoAreaCtrl>(window))
{
}

// Defaulted here, where the controller's header is included, because unique_ptr needs the complete
// type to delete it.
VideoAreaPanel::~VideoAreaPanel() = default;

QWidget* VideoAreaPanel::view()
{
    return m_area->view();
}

void VideoAreaPanel::languageChanged()
{
    m_area->languageChanged();
}

void VideoAreaPanel::destroy()
{
    m_area->destroy();
}

void VideoAreaPanel::OnUserLeave(quint64 userID)
{
    // The cast keeps all 64 bits: an id of 2^63 or more turns negative (2^64 - 1 becomes -1) and
    // casting back restores it.
    m_area->OnUserLeave(static_cast<qint64>(userID));
}

bool VideoAreaPanel::onUserVideoState(quint64 userID, quint8 bState, quint8 bID)
{
    return m_area->onUserVideoState(static_cast<qint64>(userID), bState, bID);
}

void VideoAreaPanel::OnUserUpdateInfo(const MeetingUser& user)
{
    m_area->OnUserUpdateInfo(user);
}

void VideoAreaPanel::removeRecvVideoWhenHaveMain()
{
    m_area->removeRecvVideoWhenHaveMain();
}

void VideoAreaPanel::makeUserVideoToFirst(quint64 userID, quint8 mediaID)
{
    m_area->makeUserVideoToFirst(static_cast<qint64>(userID), mediaID);
}

DataBlockObjList VideoAreaPanel::resetVideoListByList()
{
    // The empty optional means "no list given"; only this overload passes the controller's
    // resulting list back.
    return m_area->resetVideoListByList(std::nullopt);
}

void VideoAreaPanel::resetVideoListByList(const DataBlockObjList& list)
{
    m_area->resetVideoListByList(list);
}

qint64 VideoAreaPanel::maxVideoSplitCount()
{
    return m_area->maxVideoSplitCount();
}

void VideoAreaPanel::addUserVideo(quint64 userID, quint8 mediaID)
{
    m_area->addUserVideo(static_cast<qint64>(userID), mediaID);
}

void VideoAreaPanel::viewDidResize()
{
    m_area->viewDidResize();
}

qint32 VideoAreaPanel::splitType()
{
    return m_area->data_SplitScreenModel().splitType();
}

void VideoAreaPanel::setWndState(const std::shared_ptr<RoomWndStateObj>& state)
{
    // A null state leaves the area as it is. A state that is passed must carry its splitArea,
    // which the next line reads through.
    if (!state)
        return;
    m_area->setVideoPositionList(state->splitArea->dataBlockList);
    m_area->setWndState(state);
}

bool VideoAreaPanel::isSingleVideoFullScreen()
{
    return m_area->isSingleVideoFullScreen();
}

QWidget* VideoAreaPanel::view_VideoWidgetArea()
{
    // Called for its effect alone, before the inner area is asked for; the returned widget is
    // dropped.
    m_area->view();
    return m_area->view_VideoWidgetArea();
}

quint64 VideoAreaPanel::titleHeight()
{
    return m_area->titleHeight();
}

void VideoAreaPanel::resetLocalVideoItem()
{
    m_area->resetLocalVideoItem();
}
