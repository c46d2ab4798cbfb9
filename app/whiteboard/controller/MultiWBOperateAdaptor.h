// The downward half of the bridge to the whiteboard core: every request of the whiteboard
// controller, its values converted into the core's, reaches the meeting's whiteboard component
// as exactly one call. The component and the one notify adaptor (the upward half) are
// process-wide: the first adaptor makes the notify adaptor, each adaptor points it at its own
// controller, and each asks the conference data for the component while there is none, so a
// failed creation is tried again by the next controller.
//
// Releasing an adaptor forgets the component and drops its controller from the notify adaptor; the
// notify adaptor itself is deleted only once the component's Destroy has returned (or there
// never was a component), because until then the core may still be calling it.
//
// Without a component every request does nothing and those with a result answer -1
// (4,294,967,295 for the two opens). Requests may come from any thread; the adaptor is made and
// released on the main thread.
#pragma once

#include "bridge/objects/FileListItemObj.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"
#include "whiteboard/controller/MultiWBOperateDelegate.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

namespace whiteboard {

class CMultiWBNotifyAdaptor;

class MultiWBOperateAdaptor
{
public:
    // Where a new adaptor gets the component from: the conference data container unless a test
    // installs another source (an empty one restores the container).
    using ComponentSource =
        std::function<multiwhiteboard::IWMultiWhiteBoard*(multiwhiteboard::IMultiWhiteBoardNotify* notify)>;
    static void SetComponentSource(ComponentSource source);

    // initWithWBVC: points the notify adaptor at the controller (which must outlive the adaptor
    // or be replaced first) and fetches the component when there is none.
    explicit MultiWBOperateAdaptor(MultiWBOperateDelegate* controller);
    ~MultiWBOperateAdaptor();
    MultiWBOperateAdaptor(const MultiWBOperateAdaptor&) = delete;
    MultiWBOperateAdaptor& operator=(const MultiWBOperateAdaptor&) = delete;

    // The process's notify adaptor, while one exists (tests drive the core's events through it).
    static CMultiWBNotifyAdaptor* NotifyAdaptor();

    qint64 Destroy();
    qint64 setAccessMode(quint32 mode);
    qint64 setParentGuid(const QString& guid);
    void SetWBFolder(const QString& folder);
    void setConvertDocOutType(int type);
    void setDefaultDownloadPageCount(int count);
    int getCount();
    void closeAll();
    void close(quint32 wbID);
    quint32 openWithFilePath(const QString& path, const QSizeF& size, quint32 length);
    quint32 openWithFileListItem(const std::shared_ptr<FileListItemObj>& item);
    void uploadDocument(quint32 wbID, bool isSaveInServer);
    void SetBkColorIndex(quint32 wbID, int nBkColor);
    void setCurPage(quint32 wbID, int nPage);
    void setCurZoom(quint32 wbID, int nZoom);
    void setScroll(quint32 wbID, const QPointF& wbScroll);
    void setActive(quint32 wbID, bool bActive);
    void setIndicator(quint32 wbID, const QPointF& pt);
    // Shapes of types 1..8 and 10 only; the shape takes the id of the record the core receives.
    void addObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj);
    // Shapes of types 1..8 and 10 only, sent under the shape's own id.
    void modifyObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj);
    void delObject(quint32 wbID, int nPage, quint32 dwObjID);
    // No event of the core reaches this adaptor's controller once this returns.
    void detachController();

private:
    MultiWBOperateDelegate* const m_controller;
};

} // namespace whiteboard
