/*
 * Passes a view's render operations on to a borrowed render manager and brings that manager's
 * notifications back to the main thread. Bind ties an adaptor to a manager and lists it under its
 * serial number. Operations that reach the manager ask Manager() for it afresh, so a pointer the
 * container has dropped is not called. addRender hands the serial to the manager as the
 * notification's user value; OnRenderNotify looks it up on a render thread and queues the stored
 * callback. The target and callback are the state both threads share, guarded by the live list's
 * mutex.
 */
#include "bridge/media/VideoRenderManagerAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/RectEdges.h"
#include "bridge/mainthread/LiveList.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "bridge/media/DeviceText.h"

#include "WVideo/IVideoRenderManager.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <limits>
#include <mutex>
#include <utility>

namespace {

constexpr uint32_t kRenderNotifyMsgID = 200;

using Live = LiveList<VideoRenderManagerAdaptor>;

} // namespace

// Only takes a serial. Listing is left to Bind, so an adaptor made directly has a serial that no
// lookup finds.
VideoRenderManagerAdaptor::VideoRenderManagerAdaptor() : m_serial(Live::NextSerial())
{
}

VideoRenderManagerAdaptor::~VideoRenderManagerAdaptor()
{
    // Runs even when destroy was already called, or when the adaptor was never listed, so destroy
    // has to stay repeatable.
    destroy();
}

std::shared_ptr<VideoRenderManagerAdaptor> VideoRenderManagerAdaptor::Bind(bool local, quint64 index,
                                                                           IVideoRenderManager* manager)
{
    if (!manager)
        return nullptr;
    auto adaptor = std::make_shared<VideoRenderManagerAdaptor>();
    adaptor->m_bLocalVideo = local;
    adaptor->m_renderIndex = index;
    adaptor->m_videoRenderManager = manager;
    // Listed last, once the fields are set. The list gets a bare pointer, which is why the
    // destructor must take the entry out again.
    Live::Instance().Add(adaptor->m_serial, adaptor.get());
    return adaptor;
}

std::shared_ptr<VideoRenderManagerAdaptor> VideoRenderManagerAdaptor::initForLocalRenderManagerWithIndex(quint64 index)
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!container)
        return nullptr;
    // With multiple video off, a request for camera 2 becomes 0, and 0 is also what gets stored as
    // the render index.
    const quint64 used = container->m_roomConfig.bEnableMultiVideo ? index : 0;
    // The container takes a 32-bit index. Without this test 4294967296 would narrow to 0 and bind
    // the first camera's manager.
    if (used > std::numeric_limits<uint32_t>::max())
        return nullptr;
    // Binds the index actually used, not the one requested, because Manager() repeats this lookup
    // with the stored index and compares the pointers.
    return Bind(true, used, container->GetLocalRenderManager(static_cast<uint32_t>(used)));
}

std::shared_ptr<VideoRenderManagerAdaptor> VideoRenderManagerAdaptor::initForRemoteRenderManager()
{
    CConfDataContainer* container = BridgeDataContainer();
    return container ? Bind(false, 0, container->m_pRemoteRenderManager) : nullptr;
}

void VideoRenderManagerAdaptor::destroy()
{
    // Renders added earlier are not removed from the manager here. Call removeRender first: once
    // this pointer is null, Manager() answers null and removeRender does nothing.
    m_videoRenderManager = nullptr;
    Live::Instance().Remove(m_serial);
}

size_t VideoRenderManagerAdaptor::liveCount()
{
    return Live::Instance().Count();
}

std::weak_ptr<void> VideoRenderManagerAdaptor::target() const
{
    // OnRenderNotify reads the target on render threads, so even this copy has to be made under
    // the lock. The same holds for the callback's accessors.
    std::lock_guard<std::mutex> guard(Live::Instance().Mutex());
    return m_target;
}

void VideoRenderManagerAdaptor::setTarget(std::weak_ptr<void> target)
{
    std::lock_guard<std::mutex> guard(Live::Instance().Mutex());
    m_target = std::move(target);
}

TargetCallback VideoRenderManagerAdaptor::callback() const
{
    std::lock_guard<std::mutex> guard(Live::Instance().Mutex());
    return m_callback;
}

void VideoRenderManagerAdaptor::setCallback(TargetCallback callback)
{
    std::lock_guard<std::mutex> guard(Live::Instance().Mutex());
    m_callback = std::move(callback);
}

// Called by the manager on a render thread. It answers true whether the notification was queued or
// dropped.
bool VideoRenderManagerAdaptor::OnRenderNotify(uint32_t msgID, void* p1, uint64_t p2, uint32_t reserved, void* user)
{
    // The user value is a number carried in a pointer's place and must not be dereferenced; only
    // the list can turn it into an adaptor.
    const auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
    Live::Instance().With(serial, true, [&](VideoRenderManagerAdaptor& adaptor) {
        // The strong reference moves into the queued call, so the target stays alive until its
        // callback has run.
        std::shared_ptr<void> target = adaptor.m_target.lock();
        if (!target || !adaptor.m_callback)
            return true;
        QVariantMap info;
        info.insert(QStringLiteral("nMsgID"), msgID);
        // Only the low 32 bits of both parameters are passed on: a p2 of 0x100000005 arrives as 5,
        // and on a 64-bit system p1 can't be turned back into a pointer.
        info.insert(QStringLiteral("wParam"), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)));
        info.insert(QStringLiteral("lParam"), static_cast<uint32_t>(p2));
        info.insert(QStringLiteral("dwReserved"), reserved);
        // Queued under the lock, so that once destroy has returned nothing more is queued.
        postToMainThread([target = std::move(target), callback = adaptor.m_callback, info = std::move(info)] {
            // Works on the target and callback taken when the notification was queued, so a later
            // setTarget or setCallback does not redirect it.
            callback(target, info);
        });
        return true;
    });
    return true;
}

IVideoRenderManager* VideoRenderManagerAdaptor::Manager() const
{
    CConfDataContainer* container = BridgeDataContainer();
    if (!m_videoRenderManager || !container)
        return nullptr;
    // Looks the manager up again and compares addresses only; the stored pointer is not followed
    // before it is known to be current. The narrowing loses nothing, since larger indexes were
    // refused at binding.
    IVideoRenderManager* held = m_bLocalVideo ? container->GetLocalRenderManager(static_cast<uint32_t>(m_renderIndex))
                                              : container->m_pRemoteRenderManager;
    return held == m_videoRenderManager ? m_videoRenderManager : nullptr;
}

quint64 VideoRenderManagerAdaptor::addRender(void* view, quint32* renderId, std::weak_ptr<void> target,
                                             TargetCallback action)
{
    IVideoRenderManager* manager = Manager();
    if (!manager)
        return 0;
    {
        // Stored before AddRender, so that a notification raised during that call already finds
        // them. The block ends the lock before the call, because OnRenderNotify needs the same
        // mutex. An adaptor has one target and callback: adding a second render redirects the
        // first one's notifications too.
        std::lock_guard<std::mutex> guard(Live::Instance().Mutex());
        m_target = std::move(target);
        m_callback = std::move(action);
    }
    WBASE_NOTIFY notify = Live::SerialNotify(&VideoRenderManagerAdaptor::OnRenderNotify, kRenderNotifyMsgID, m_serial);
    // The manager gets a valid place for the id even when the caller passes null. The caller's
    // value goes in, and is what comes back if the manager writes none.
    uint32_t id = renderId ? *renderId : 0;
    const HRESULT result = manager->AddRender(view, &notify, &id);
    if (renderId)
        *renderId = id;
    // A failure such as 0x80004005 comes out as 2147500037, a positive number, so a test for a
    // negative result would miss it.
    return static_cast<uint32_t>(result);
}

qint64 VideoRenderManagerAdaptor::setMaxPictureSize(quint32 renderId, quint32 width, quint32 height)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->SetMaxPictureSize(renderId, width, height) : 0;
}

qint64 VideoRenderManagerAdaptor::removeRender(quint32 renderId)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->RemoveRender(renderId) : 0;
}

qint64 VideoRenderManagerAdaptor::setSyncTime(quint32 renderId, IPlaySyncTimeAdaptor* syncTime)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->SetSyncTime(renderId, syncTime ? syncTime->getPlaySyncTimePtr() : nullptr) : 0;
}

qint64 VideoRenderManagerAdaptor::write(quint32 renderId, const void* data, qint64 dataLen)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->Write(renderId, data, static_cast<uint32_t>(dataLen)) : 0;
}

qint64 VideoRenderManagerAdaptor::setRenderPos(quint32 renderId, const QRectF& rect)
{
    IVideoRenderManager* manager = Manager();
    if (!manager)
        return 0;
    // The edges are summed before truncation: x 10.6 with width 100.7 gives left 10 and right 111,
    // where adding truncated parts would give 110.
    const RectEdges edges = TruncatedEdges(rect);
    WRect position;
    position.left = edges.left;
    position.top = edges.top;
    position.right = edges.right;
    position.bottom = edges.bottom;
    return manager->SetRenderPos(renderId, &position);
}

qint64 VideoRenderManagerAdaptor::show(quint32 renderId, bool showOrNot)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->Show(renderId, showOrNot) : 0;
}

qint64 VideoRenderManagerAdaptor::showText(quint32 renderId, const QString& text)
{
    IVideoRenderManager* manager = Manager();
    // The converted text is a temporary that lasts until this statement ends, so the pointer is
    // good for the length of the call only. showText2 and showText3 pass theirs the same way.
    return manager ? manager->ShowText(renderId, ToDeviceWideText(text).text) : 0;
}

qint64 VideoRenderManagerAdaptor::onDraw(quint32 renderId)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->OnDraw(renderId) : 0;
}

qint64 VideoRenderManagerAdaptor::savePicture(quint32 renderId, const QString& filePath)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->SavePicture(renderId, filePath.toUtf8().constData()) : 0;
}

qint64 VideoRenderManagerAdaptor::getState(quint32 renderId, const std::shared_ptr<VideoRender_StateObj>& state)
{
    IVideoRenderManager* manager = Manager();
    if (!manager)
        return 0;
    // Zeroed first, so a field the manager does not set reaches the object as 0. The copy below
    // does not depend on the result: a failed call overwrites the object too.
    RenderState record{};
    const HRESULT result = manager->GetState(renderId, &record);
    if (state)
    {
        state->nFrameRate = record.nFrameRate;
        state->nBitrate = record.nBitrate;
        state->nEncoderID = record.nEncoderID;
        state->dwWidth = record.dwWidth;
        state->dwHeight = record.dwHeight;
    }
    return result;
}

qint64 VideoRenderManagerAdaptor::showText2(quint32 renderId, const QString& text, quint64 color, int num, int den,
                                            int xPos, int yPos)
{
    IVideoRenderManager* manager = Manager();
    // Of the colour only the low 32 bits are passed on.
    return manager ? manager->ShowText2(renderId, ToDeviceWideText(text).text, static_cast<uint32_t>(color), num, den,
                                        xPos, yPos)
                   : 0;
}

qint64 VideoRenderManagerAdaptor::showText3(quint32 renderId, int textIndex, const QString& text, quint64 color,
                                            int num, int den, int xPos, int yPos)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->ShowText3(renderId, textIndex, ToDeviceWideText(text).text,
                                        static_cast<uint32_t>(color), num, den, xPos, yPos)
                   : 0;
}

qint64 VideoRenderManagerAdaptor::setDisplayMode(quint32 renderId, int mode)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->SetDisplayMode(renderId, mode) : 0;
}

qint64 VideoRenderManagerAdaptor::readLastFrame(quint32 renderId, void* buffer, quint64* size)
{
    IVideoRenderManager* manager = Manager();
    if (!manager)
        return 0;
    // A local of the manager's own integer type stands between it and the caller's quint64, which
    // can be a different type of the same width. The caller's value goes in, and the length is
    // copied back whatever the result. A null size is passed on as null.
    uint64_t length = size ? *size : 0;
    const HRESULT result = manager->ReadLastFrame(renderId, static_cast<uint8_t*>(buffer), size ? &length : nullptr);
    if (size)
        *size = length;
    return result;
}

qint64 VideoRenderManagerAdaptor::setRenderWnd(quint32 renderId, void* wnd)
{
    IVideoRenderManager* manager = Manager();
    return manager ? manager->SetRenderWnd(renderId, wnd) : 0;
}

qint64 VideoRenderManagerAdaptor::pauseRender(quint32, bool)
{
    return 0;
}

qint64 VideoRenderManagerAdaptor::setRawDataCallback(quint32, std::weak_ptr<void>, TargetCallback)
{
    return 0;
}
