/*
 * Carries the panel's share settings to the meeting's desktop-share host and back. The container,
 * or the host it holds, is looked up afresh in each operation, so the class keeps no state.
 * Outgoing settings pass through OCTOCPP into a zero-filled record, which goes to the container to
 * start a host or to the running host to change it; incoming ones return through CPPTOOC.
 */
#include "bridge/desktopshare/VncHostAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/RectEdges.h"

#include "WVncMP/IVncHostMP.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"
#include "vnchost/VncHostConfig.h"

#include <cstddef>
#include <cstring>

namespace
{

// The host's record as the host component reads it.
static_assert(sizeof(VncHostConfig) == 64);
// The size alone would not notice two fields trading places, so offsets are pinned too: the last
// field starts at 56 and its 8 bytes end the record at 64.
static_assert(offsetof(VncHostConfig, nQualityBias) == 48);
static_assert(offsetof(VncHostConfig, pfnReserved) == 56);

// The object's fourteen switches and the record's first fourteen, in order.
template <class Record, class Object, class Copy>
void CopySwitches(Record& record, Object& object, Copy copy)
{
    // The record comes first in both directions and the copy function decides which side is
    // written, so one list serves OCTOCPP and CPPTOOC alike.
    copy(record.bAcceptKeyboardEvent, object.bAcceptKeyboardEvent);
    copy(record.bAcceptPointerEvent, object.bAcceptPointerEvent);
    copy(record.bAcceptClipboard, object.bAcceptClipboard);
    copy(record.bSendClipboard, object.bSendClipboard);
    copy(record.bDisableLocalInputs, object.bDisableLocalInputs);
    copy(record.bRemoveWallpaper, object.bRemoveWallpaper);
    copy(record.bRemovePattern, object.bRemovePattern);
    copy(record.bDisableEffects, object.bDisableEffects);
    copy(record.bUseCaptureBlt, object.bUseCaptureBlt);
    copy(record.bUseCopyRect, object.bUseCopyRect);
    copy(record.bPollConsoleWindows, object.bPollConsoleWindows);
    copy(record.bSupportsLocalCursor, object.bSupportsLocalCursor);
    copy(record.bSupportsDesktopResize, object.bSupportsDesktopResize);
    copy(record.bUseMirrorDriver, object.bUseMirrorDriver);
}

// What the host component sees before the settings go in: every byte zero, the record's own
// defaults included.
VncHostConfig ZeroFilled()
{
    VncHostConfig record;
    // The fill has to follow the construction, which sets the defaults it wipes out.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    return record;
}

IVncHostMP* ContainerHost()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->m_pVncHost : nullptr;
}

} // namespace

IVncHostMP* VncHostAdaptor::vncHostMP() const
{
    return ContainerHost();
}

bool VncHostAdaptor::OCTOCPP(const std::shared_ptr<VncHostConfigObj>& obj, VncHostConfig* outObj)
{
    if (!obj || !outObj)
        return false;
    outObj->nShareMode = obj->nShareMode;
    // The record holds edges where the object holds a size: x 10 and width 300 become left 10 and
    // right 310. Fractions of a point do not survive a round trip.
    const RectEdges edges = TruncatedEdges(obj->rcShare);
    outObj->rcShare[0] = edges.left;
    outObj->rcShare[1] = edges.top;
    outObj->rcShare[2] = edges.right;
    outObj->rcShare[3] = edges.bottom;
    // The cast keeps the value modulo 2^32: 4294967297 becomes 1, and -1 becomes 4294967295.
    outObj->dwSharedProcessID = static_cast<uint32_t>(obj->dwSharedProcessID);
    outObj->hSharedWnd = obj->hSharedWnd;
    CopySwitches(*outObj, *obj, [](uint8_t& field, bool value) { field = value ? 1 : 0; });
    outObj->nQualityBias = obj->nQualityBias;
    return true;
}

bool VncHostAdaptor::CPPTOOC(const VncHostConfig& obj,
                             const std::shared_ptr<VncHostConfigObj>& outObj)
{
    if (!outObj)
        return false;
    outObj->nShareMode = obj.nShareMode;
    // The width and height in 64 bits: a right edge far left of the left one stays exact.
    const int64_t left = obj.rcShare[0];
    const int64_t top = obj.rcShare[1];
    outObj->rcShare = QRectF(static_cast<double>(left), static_cast<double>(top),
                             static_cast<double>(obj.rcShare[2] - left),
                             static_cast<double>(obj.rcShare[3] - top));
    outObj->dwSharedProcessID = obj.dwSharedProcessID;
    outObj->hSharedWnd = obj.hSharedWnd;
    CopySwitches(obj, *outObj, [](const uint8_t& field, bool& value) { value = field != 0; });
    outObj->nQualityBias = obj.nQualityBias;
    return true;
}

qint64 VncHostAdaptor::startVncHost(const std::shared_ptr<VncHostConfigObj>& config)
{
    CConfDataContainer* container = BridgeDataContainer();
    VncHostConfig record = ZeroFilled();
    // Tested before the container is asked to start anything, so a refused start leaves a running
    // host alone.
    if (!container || !OCTOCPP(config, &record))
        return 0;
    return container->StartVncHost(&record) ? 1 : 0;
}

void VncHostAdaptor::stopVncHost()
{
    CConfDataContainer* container = BridgeDataContainer();
    if (container && container->m_pVncHost)
        container->StopVncHost();
}

qint64 VncHostAdaptor::setConfig(const std::shared_ptr<VncHostConfigObj>& config)
{
    IVncHostMP* host = ContainerHost();
    VncHostConfig record = ZeroFilled();
    if (!host || !OCTOCPP(config, &record))
        return 0;
    // The whole record is sent, not a difference: the fields OCTOCPP leaves alone reach the host
    // as zero each time.
    return host->SetConfig(&record);
}

qint64 VncHostAdaptor::getConfig(const std::shared_ptr<VncHostConfigObj>& config)
{
    IVncHostMP* host = ContainerHost();
    if (!host || !config)
        return 0;
    // Zeroed first, so a field that GetConfig leaves unwritten has a defined value when it is
    // converted.
    VncHostConfig record = ZeroFilled();
    host->GetConfig(&record);
    return CPPTOOC(record, config) ? 1 : 0;
}
