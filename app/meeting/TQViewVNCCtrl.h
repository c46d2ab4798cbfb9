// The desktop-share item of the meeting data area: the viewer of another participant's shared
// desktop, or the local user's own sharing tab. Main thread only.
#pragma once

#include "meeting/TQViewMeetingDataItemCtrl.h"

class TQViewVNCCtrl : public TQViewMeetingDataItemCtrl
{
public:
    explicit TQViewVNCCtrl(QObject* parent = nullptr);
    ~TQViewVNCCtrl() override;

    // A remote participant's share state: 2 shows that share, 0 for the shown sharer ends it.
    void OnUserVNCState(quint64 userID, quint8 bVNCState);
    // The local user's own share state: 2 starts sharing, anything else ends it.
    void UserVNCState(quint64 userID, quint8 bVNCState);
    // The sharer shown, or the local user while sharing; 0 for none.
    qint64 getVNCHostUserID() const { return m_vncHostUserID; }

    void onItemClosed() override;

private:
    qint64 m_vncHostUserID = 0;
};
