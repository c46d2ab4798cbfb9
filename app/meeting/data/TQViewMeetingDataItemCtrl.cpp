/*
 * Stores an item's kind and supplies the do-nothing default of the user-state hook.
 */
#include "meeting/data/TQViewMeetingDataItemCtrl.h"

TQViewMeetingDataItemCtrl::TQViewMeetingDataItemCtrl(qint32 itemType, QWidget* view, QObject* parent)
    : TQViewController(view, parent), m_itemType(itemType)
{
}

void TQViewMeetingDataItemCtrl::OnUserDataState(quint64, quint8) {}
