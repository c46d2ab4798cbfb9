// What the video area needs of the meeting window: its window state in force, the way a changed
// state is applied and published, the product type, the layout chooser and the requests of the
// running meeting that the tile menu makes. The meeting window implements it; the area never
// reaches the window any other way. Main thread only.
#pragma once

#include "bridge/objects/RoomWndStateObj.h"

#include <QtGlobal>

#include <memory>

class TQVideoAreaWindow
{
public:
    // The state in force (MainframeWndState): the window's own object, which the area may
    // change in place before handing it to onWndStateChanged.
    virtual std::shared_ptr<RoomWndStateObj> MainframeWndState() = 0;
    // True when the state's layout mode differs from the state in force.
    virtual bool wndStateModelChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // Applies the state to every panel (this area included) and then onWndStateChanged.
    virtual void meetingRoomWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // Adopts the state as the one in force and sends it to the room when the local user is
    // presenter.
    virtual void onWndStateChanged(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // 0 layouts free, 1 the fixed train layout, 2 video disabled.
    virtual qint32 productType() = 0;
    // The layout chooser's setWndState.
    virtual void setLayoutSetWndState(const std::shared_ptr<RoomWndStateObj>& state) = 0;
    // The broadcast requests of the meeting room state adaptor (state 0 stops, 2 starts).
    virtual void UserVideoState(quint64 dwUserID, quint8 bID, quint8 bState) = 0;
    virtual void UserAudioState(quint64 dwUserID, quint8 bID, quint8 bState) = 0;

protected:
    ~TQVideoAreaWindow() = default;
};
