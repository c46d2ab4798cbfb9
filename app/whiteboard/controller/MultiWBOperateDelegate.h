// What the whiteboard core reports, in the interface's values: one call per event of the core's
// notify interface, in its order. The notify adaptor makes these calls on the core's own threads,
// never on the main thread; a receiver moves whatever touches a window to the main thread itself
// and never makes the calling thread wait for the main thread. Objects handed over are new and
// the receiver's to keep.
#pragma once

#include "whiteboard/shapes/WBBoardData.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QtGlobal>

#include <memory>

namespace whiteboard {

class MultiWBOperateDelegate
{
public:
    virtual void OnConnectFail() {}
    virtual void OnLoginRep(quint32) {}
    virtual void OnLogout(bool) {}
    virtual void OnGetDocRep() {}
    virtual void OnCloseAllWB() {}
    virtual bool OnAddWB(quint32, const QString&, int) { return true; }
    virtual void OnInitWB(quint32, const std::shared_ptr<WBData>&) {}
    virtual void OnWBReady(quint32) {}
    virtual void OnActiveWB(quint32) {}
    virtual void OnCloseWB(quint32) {}
    virtual void OnSetTotalPage(quint32, int) {}
    // In percent of the document.
    virtual void OnSetScrollPosition(quint32, const QPointF&) {}
    // The colour of the board's background index, then the colour of the value the core sent.
    virtual void OnSetWBBkColor(quint32, const QColor&, const QColor&) {}
    virtual void OnSetCurZoom(quint32, int) {}
    virtual void OnSetRotateAngle(quint32, int) {}
    virtual void OnSetCurPage(quint32, int) {}
    virtual void OnMessage(quint32, int, const QString&) {}
    virtual void OnAction(quint32, const QString&) {}
    virtual void OnSetIndicator(quint32, const QPointF&) {}
    // Files are named by their GUID's text.
    virtual void OnWillRecvFile(quint32, const QString&) {}
    virtual void OnRecvFileProgress(quint32, const QString&, int) {}
    // A download of the board failed (error: the transfer's FILEMP_ERROR_ code): nothing of it
    // is shown.
    virtual void OnRecvFileFailed(quint32, const QString&, quint32) {}
    // Sub-files count from 0: one picture per page of a received document.
    virtual void OnRecvSubFileComplete(quint32, const QString&, qint64, const std::shared_ptr<WBPictureGraphics>&) {}
    virtual void OnRecvFileComplete(quint32, const QString&) {}
    virtual void OnStopRecvFile(quint32, const QString&) {}
    virtual void OnCanSendFile(quint32, const QString&) {}
    virtual void OnSendFileProgress(quint32, const QString&, int) {}
    virtual void OnSendFileComplete(quint32, const QString&) {}
    virtual void OnWBFileConvertProgress(quint32, int) {}
    virtual void OnWBFileConvertComplete(quint32) {}
    virtual void OnAddWBObject(quint32, int, const std::shared_ptr<WBGraphicsObj>&) {}
    virtual void OnModifyWBObject(quint32, int, const std::shared_ptr<WBGraphicsObj>&) {}
    virtual void OnRemoveWBObject(quint32, int, quint32) {}

protected:
    ~MultiWBOperateDelegate() = default;
};

} // namespace whiteboard
