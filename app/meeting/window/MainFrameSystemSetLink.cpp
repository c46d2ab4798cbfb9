/*
 * Gives the settings window a way into the running meeting: its user manager, configuration, video
 * tiles and a preview tile of its own. The calls that need the meeting window look it up afresh
 * through Frame() and Area(), so nothing about a window is stored and, while there is none, they
 * answer with 0, false, null or an empty list. Video items go out as wrappers holding a guarded
 * pointer, so a caller may keep one longer than the item lives.
 */
#include "meeting/window/MainFrameHosts.h"

#include "meeting/hosts/MeetingAdaptors.h"
#include "meeting/video/TQViewVideoAreaCtrl.h"
#include "meeting/video/TQViewVideoItem.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "shell/settings/SystemSetMeetingLink.h"
#include "shell/settings/TQWndSystemSetCtrl.h"

#include <QPointer>

namespace {

// A tile of the meeting; a tile that has gone answers as an empty one and does nothing.
template <class Interface>
class Tile : public Interface
{
public:
    explicit Tile(TQViewVideoItem* item) : m_item(item) {}
    qint64 mediaID() override { return m_item ? m_item->mediaID() : 0; }
    bool setUserVideo(qint64 userID, qint64 mediaID) override
    {
        return m_item && m_item->setUserVideo(userID, mediaID);
    }
    bool startVideo() override { return m_item && m_item->startVideo(); }
    bool stopVideo() override { return m_item && m_item->stopVideo(); }
    bool removeVideo() override { return m_item && m_item->removeVideo(); }

protected:
    // QPointer turns null when Qt destroys the item, which is what the tests above rely on. The
    // wrapper does not own the item.
    QPointer<TQViewVideoItem> m_item;
};

class PreviewTile final : public Tile<SystemSetPreviewTile>
{
public:
    using Tile::Tile;
    QWidget* view() override { return m_item; }
    void setIsModifyRecvFlag(bool value) override { Set(&TQViewVideoItem::setIsModifyRecvFlag, value); }
    void setIsShowFunctionArea(bool value) override { Set(&TQViewVideoItem::setIsShowFunctionArea, value); }
    void setIsHideUserName(bool value) override { Set(&TQViewVideoItem::setIsHideUserName, value); }
    void setIsHideVideoInfo(bool value) override { Set(&TQViewVideoItem::setIsHideVideoInfo, value); }

private:
    // Takes the setter as a member pointer so that the test for a gone item stands in one place.
    void Set(void (TQViewVideoItem::*setter)(bool), bool value)
    {
        if (m_item)
            (m_item->*setter)(value);
    }
};

class MeetingLink final : public SystemSetMeetingLink
{
public:
    std::shared_ptr<UserMgrAdaptor> userMgr() override { return meeting::MeetingUserMgr(); }
    std::shared_ptr<ConfConfigAdaptor> config() override { return meeting::MeetingConfig(); }
    qint32 productType() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame ? frame->productType() : 0;
    }
    std::unique_ptr<SystemSetPreviewTile> makePreview(QWidget* parent) override
    {
        // Dropping the returned wrapper does not delete the item, since it holds only a QPointer.
        return std::make_unique<PreviewTile>(new TQViewVideoItem(QRectF(), parent));
    }
    std::unique_ptr<SystemSetVideoTile> getLocalVideoItem() override
    {
        TQViewVideoAreaCtrl* area = Area();
        TQViewVideoItem* item = area ? area->getLocalVideoItem() : nullptr;
        // Null when there is no meeting window, no video area or no local item, so the caller has
        // to test the result.
        return item ? std::make_unique<Tile<SystemSetVideoTile>>(item) : nullptr;
    }
    QList<std::shared_ptr<SystemSetVideoTile>> getLocalVideos() override
    {
        // The wrappers are made anew on every call: two calls give different pointers for the same
        // item.
        QList<std::shared_ptr<SystemSetVideoTile>> tiles;
        if (TQViewVideoAreaCtrl* area = Area())
            for (TQViewVideoItem* item : area->getLocalVideos())
                tiles.append(std::make_shared<Tile<SystemSetVideoTile>>(item));
        return tiles;
    }
    bool isSingleVideoFullScreen() override
    {
        TQWndMainFrameCtrl* frame = Frame();
        return frame && frame->viewCtrl_VideoArea() && frame->viewCtrl_VideoArea()->isSingleVideoFullScreen();
    }
    void updateVideoItem(qint64 userID, qint64 mediaID) override
    {
        if (TQViewVideoAreaCtrl* area = Area())
            area->updateVideoItem(userID, mediaID);
    }

private:
    static TQWndMainFrameCtrl* Frame()
    {
        return TQWndMainFrameCtrl::bExistInstance() ? TQWndMainFrameCtrl::instance() : nullptr;
    }
    static TQViewVideoAreaCtrl* Area()
    {
        TQWndMainFrameCtrl* frame = Frame();
        // Goes through the frame's video view to the area inside it; a missing frame or view gives
        // null.
        return frame && frame->viewCtrl_VideoArea() ? frame->viewCtrl_VideoArea()->videoAreaCtrl() : nullptr;
    }
};

} // namespace

SystemSetMeetingLink& MainFrameSystemSetLink()
{
    // Built on the first call and shared from then on. It has no fields, so nothing from one
    // meeting carries over to the next.
    static MeetingLink link;
    return link;
}
