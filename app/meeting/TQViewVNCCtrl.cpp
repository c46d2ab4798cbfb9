// Until the viewer and host are wired in, the item only keeps whose share it stands for.
#include "meeting/TQViewVNCCtrl.h"

TQViewVNCCtrl::TQViewVNCCtrl(QObject* parent) : TQViewMeetingDataItemCtrl(kDesktopShareItem, nullptr, parent) {}

TQViewVNCCtrl::~TQViewVNCCtrl() = default;

void TQViewVNCCtrl::OnUserVNCState(quint64 userID, quint8 bVNCState)
{
    if (bVNCState == 2)
        m_vncHostUserID = static_cast<qint64>(userID);
    else if (bVNCState == 0 && static_cast<qint64>(userID) == m_vncHostUserID)
        m_vncHostUserID = 0;
}

void TQViewVNCCtrl::UserVNCState(quint64 userID, quint8 bVNCState)
{
    m_vncHostUserID = bVNCState == 2 ? static_cast<qint64>(userID) : 0;
}

void TQViewVNCCtrl::onItemClosed()
{
    m_vncHostUserID = 0;
}
