/*
 * Starts, configures and stops the meeting's desktop-share viewer and brings its size reports to
 * the panel's delegate. A start lists the adaptor under a fresh token and gives the viewer that
 * token as its user value. OnVncNotify unpacks a report on the viewer's thread and posts it with
 * the token; Deliver then looks the token up on the main thread and reaches the delegate only if
 * it is still listed. The token therefore has to be revoked before the viewer is stopped or
 * replaced.
 */
#include "bridge/desktopshare/VncViewMPAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/RectEdges.h"
#include "bridge/mainthread/LiveList.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"

#include "WVncMP/IVncViewMP.h"
#include "WVncMP/VncViewConfig.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace
{

using LiveViewers = LiveList<VncViewMPAdaptor>;

template <class Record, class Object, class Copy>
void CopyViewerSwitches(Record& record, Object& object, Copy copy)
{
    // The zoom is not in this shared list: OCTOCPP copies it by itself, and CPPTOOC leaves the
    // object's value alone.
    copy(record.bSendKeyboardEvent, object.bSendKeyboardEvent);
    copy(record.bSendPointerEvent, object.bSendPointerEvent);
    copy(record.bSendClipboard, object.bSendClipboard);
    copy(record.bServerCutText, object.bServerCutText);
    copy(record.bEnableMouseAutoScroll, object.bEnableMouseAutoScroll);
}

} // namespace

VncViewMPAdaptor::VncViewMPAdaptor() = default;

VncViewMPAdaptor::~VncViewMPAdaptor()
{
    Revoke();
}

bool VncViewMPAdaptor::OCTOCPP(const std::shared_ptr<VNCViewConfigObj>& obj, VncViewConfig* outObj)
{
    if (!obj || !outObj)
        return false;
    outObj->hWndParent = obj->hWndParent;
    const RectEdges edges = TruncatedEdges(obj->rcView);
    outObj->rcView = {edges.left, edges.top, edges.right, edges.bottom};
    CopyViewerSwitches(*outObj, *obj, [](uint8_t& field, bool value) { field = value ? 1 : 0; });
    outObj->hWndViewer = obj->hWndViewer;
    outObj->nZoomPercent = obj->nZoomPercent;
    return true;
}

bool VncViewMPAdaptor::CPPTOOC(const VncViewConfig& obj, const std::shared_ptr<VNCViewConfigObj>& outObj)
{
    if (!outObj)
        return false;
    // The width and height in 64 bits: a right edge far left of the left one stays exact.
    const int64_t left = obj.rcView.left;
    const int64_t top = obj.rcView.top;
    outObj->rcView = QRectF(static_cast<double>(left), static_cast<double>(top),
                            static_cast<double>(obj.rcView.right - left),
                            static_cast<double>(obj.rcView.bottom - top));
    outObj->hWndParent = obj.hWndParent;
    outObj->hWndViewer = obj.hWndViewer;
    CopyViewerSwitches(obj, *outObj, [](const uint8_t& field, bool& value) { value = field != 0; });
    return true;
}

void VncViewMPAdaptor::Revoke()
{
    // Zero means no start, so stopView followed by the destructor removes the entry just once.
    if (m_token == 0)
        return;
    LiveViewers::Instance().Remove(m_token);
    m_token = 0;
}

bool VncViewMPAdaptor::startView(quint64 userID, const std::shared_ptr<VNCViewConfigObj>& config,
                                 VNCViewDelegate* obj)
{
    m_delegate.reset(obj);
    VncViewConfig record;
    CConfDataContainer* container = BridgeDataContainer();
    // Tested before the revocation: a start refused for a missing container or config leaves the
    // earlier viewer and its token in place.
    if (!container || !OCTOCPP(config, &record))
        return false;
    // The container stops the earlier viewer: its reports are this start's no more.
    Revoke();
    m_token = LiveViewers::NextSerial();
    // Listed before the container is called, because the new viewer may report from its own thread
    // before that call returns.
    LiveViewers::Instance().Add(m_token, this);
    WBASE_NOTIFY notify =
        LiveViewers::SerialNotify(&VncViewMPAdaptor::OnVncNotify, kNotifyMsgID, m_token);
    m_vncViewMP = container->StartVncViewWithConfig(static_cast<uint32_t>(userID), &record, &notify);
    return m_vncViewMP != nullptr;
}

qint64 VncViewMPAdaptor::setConfig(const std::shared_ptr<VNCViewConfigObj>& config)
{
    VncViewConfig record;
    if (!m_vncViewMP || !OCTOCPP(config, &record))
        return 0;
    return m_vncViewMP->SetConfig(&record);
}

bool VncViewMPAdaptor::getConfig(const std::shared_ptr<VNCViewConfigObj>& config)
{
    if (!m_vncViewMP || !config)
        return false;
    VncViewConfig record;
    m_vncViewMP->GetConfig(&record);
    return CPPTOOC(record, config);
}

qint64 VncViewMPAdaptor::stopView()
{
    // Revoked before the viewer's thread is stopped, and without the list's lock held while
    // it ends: a report made meanwhile finds no adaptor.
    Revoke();
    if (m_vncViewMP)
    {
        if (CConfDataContainer* container = BridgeDataContainer())
            container->StopVncView();
        // Forgotten even when there is no container left to ask, so later setConfig and getConfig
        // calls answer as they do without a viewer.
        m_vncViewMP = nullptr;
    }
    return 0;
}

void VncViewMPAdaptor::onVncNotifyCallBack(const QList<quint64>& size)
{
    if (size.size() != 2)
        return;
    if (VNCViewDelegate* delegate = m_delegate.get())
        delegate->onVNCCallBack(QSizeF(static_cast<double>(size[0]), static_cast<double>(size[1])));
}

bool VncViewMPAdaptor::OnVncNotify(uint32_t msgID, void*, uint64_t second, uint32_t event, void* user)
{
    // Tested ahead of the message id, so a zero value answers false whatever the message is.
    if (second == 0)
        return false;
    if (msgID != kNotifyMsgID || event != kViewChangedEvent)
        return true;
    // The user pointer is the token in pointer form: it is turned back into a number and never
    // dereferenced, so a late report does not touch an adaptor that is gone.
    const auto token = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
    // The width sits from bit 16 up and the height in the low 16 bits: 0x07800438 gives 0x0780 =
    // 1920 and 0x0438 = 1080.
    const QList<quint64> size{second >> 16, second & 0xFFFF};
    postToMainThread([token, size] { Deliver(token, size); });
    return true;
}

void VncViewMPAdaptor::Deliver(uint64_t token, const QList<quint64>& size)
{
    // Main thread, where the adaptor is also stopped and destroyed: found here, it lives on
    // through the call below.
    VncViewMPAdaptor* adaptor =
        LiveViewers::Instance().With(token, static_cast<VncViewMPAdaptor*>(nullptr),
                                     [](VncViewMPAdaptor& live) { return &live; });
    // The delegate is called after With has returned, so one that reacts with stopView removes the
    // entry outside the lookup.
    if (adaptor)
        adaptor->onVncNotifyCallBack(size);
}
