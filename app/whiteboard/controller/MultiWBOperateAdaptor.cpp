/*
 * Turns the controller's requests into calls on the one whiteboard component and looks after the
 * process-wide references behind them. A request fetches the component pointer under the state's
 * mutex, converts its values into core types and calls the component with the mutex released. The
 * constructor connects the controller before it asks for a component, and the destructor undoes
 * both. Destroy has to come before the adaptor is released, because it reaches the component
 * through the pointer that the destructor clears.
 */
#include "whiteboard/controller/MultiWBOperateAdaptor.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/converters/FileListConverters.h"
#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/TextConverters.h"
#include "whiteboard/controller/CMultiWBNotifyAdaptor.h"
#include "whiteboard/shapes/WBConverters.h"

#include <QFileInfo>

#include <array>
#include <mutex>
#include <utility>

namespace whiteboard {

namespace {

namespace mw = multiwhiteboard;

// The two process-wide references. Requests read the component from any thread; the main
// thread sets and clears both.
struct Shared
{
    // Guards the fields below and is held only while they are read or written. Calls into the
    // component or the notify adaptor run without it, because they can lead back into a request
    // that needs this same mutex.
    std::mutex lock;
    // Not owned: the pointer is only set and forgotten here, and the object is never deleted
    // through it.
    mw::IWMultiWhiteBoard* component = nullptr;
    // Owned: the constructor makes it and the destructor deletes it once notifyInUse is false.
    CMultiWBNotifyAdaptor* notify = nullptr;
    // The core may call the notify adaptor until the component it was given to is destroyed.
    bool notifyInUse = false;
    MultiWBOperateAdaptor::ComponentSource source;
};

Shared& State()
{
    // A function-local static is initialised on first use, and the language makes that safe when
    // several threads arrive together.
    static Shared state;
    return state;
}

mw::IWMultiWhiteBoard* Component()
{
    Shared& state = State();
    const std::lock_guard hold(state.lock);
    return state.component;
}

std::string Utf8(const QString& text)
{
    std::string bytes;
    OCTOCPP_String(text, &bytes);
    return bytes;
}

// One request to the component, when there is one; its answer is not wanted.
template <typename Method, typename... Args>
void Send(Method method, Args&&... args)
{
    // The caller has already built the arguments, so their conversions run even when there is no
    // component to receive them.
    if (mw::IWMultiWhiteBoard* component = Component())
        (component->*method)(std::forward<Args>(args)...);
}

// Each coordinate truncated toward zero.
mw::WBPoint CorePoint(const QPointF& point)
{
    // For example, (12.9, -3.7) becomes (12, -3).
    mw::WBPoint corePoint{0, 0};
    OCTOCPP_WBPoint(point, &corePoint);
    return corePoint;
}

// Record is the concrete core class to create, Shape the interface class to read from, and Family
// the core base class, deduced from the converter, whose fields get filled. For an arrow, a
// WBArrowGraphics is created and filled through the converter that all line kinds share.
template <typename Record, typename Shape, typename Family>
std::unique_ptr<mw::WBGraphicsObj> Filled(const std::shared_ptr<WBGraphicsObj>& shape,
                                          bool (*convert)(const std::shared_ptr<Shape>&, Family*))
{
    auto typed = std::dynamic_pointer_cast<Shape>(shape);
    // The type number and the object's real class can disagree. The failed cast then yields no
    // record, and nothing is sent.
    if (!typed)
        return nullptr;
    auto record = std::make_unique<Record>();
    convert(typed, record.get());
    return record;
}

// The core's record of a shape that travels to the room: the drawing kinds and pictures. Hands,
// and the families' base kinds, stay in this client.
std::unique_ptr<mw::WBGraphicsObj> RecordOf(const std::shared_ptr<WBGraphicsObj>& shape)
{
    if (!shape)
        return nullptr;
    switch (shape->m_obj_type)
    {
    case kTypeBeeLine: return Filled<mw::WBBeeLineGraphics, WBLineGraphics>(shape, &OCTOCPP_WBLineGraphics);
    case kTypeArrow: return Filled<mw::WBArrowGraphics, WBLineGraphics>(shape, &OCTOCPP_WBLineGraphics);
    case kTypePencil: return Filled<mw::WBPencilGraphics, WBLineGraphics>(shape, &OCTOCPP_WBLineGraphics);
    case kTypeMaskPencil: return Filled<mw::WBMaskPencilGraphics, WBLineGraphics>(shape, &OCTOCPP_WBLineGraphics);
    case kTypeRect: return Filled<mw::WBRectGraphics, WBPlaneGraphics>(shape, &OCTOCPP_WBPlaneGraphics);
    case kTypeRoundRect: return Filled<mw::WBRoundRectGraphics, WBPlaneGraphics>(shape, &OCTOCPP_WBPlaneGraphics);
    case kTypeEllipse: return Filled<mw::WBEllipseGraphics, WBPlaneGraphics>(shape, &OCTOCPP_WBPlaneGraphics);
    case kTypeText: return Filled<mw::WBTextGraphics, WBTextGraphics>(shape, &OCTOCPP_WBTextGraphics);
    case kTypePicture: return Filled<mw::WBPictureGraphics, WBPictureGraphics>(shape, &OCTOCPP_WBPictureGraphics);
    // Callers treat a missing record as nothing to send, so a kind that is not listed above is
    // dropped silently.
    default: return nullptr;
    }
}

// The component and the record of a shape about to be sent; no record without a component.
std::pair<mw::IWMultiWhiteBoard*, std::unique_ptr<mw::WBGraphicsObj>> Outgoing(const std::shared_ptr<WBGraphicsObj>& obj)
{
    // The component is read once and returned with the record, so a record that is present proves
    // the component is too. That is why addObject and modifyObject test only the record.
    mw::IWMultiWhiteBoard* component = Component();
    return {component, component ? RecordOf(obj) : nullptr};
}

} // namespace

void MultiWBOperateAdaptor::SetComponentSource(ComponentSource source)
{
    Shared& state = State();
    const std::lock_guard hold(state.lock);
    // Takes effect with the next adaptor that finds no component; a component already in place
    // stays.
    state.source = std::move(source);
}

MultiWBOperateAdaptor::MultiWBOperateAdaptor(MultiWBOperateDelegate* controller) : m_controller(controller)
{
    Shared& state = State();
    std::unique_lock hold(state.lock);
    if (!state.notify)
        state.notify = new CMultiWBNotifyAdaptor;
    CMultiWBNotifyAdaptor* notify = state.notify;
    const bool needComponent = !state.component;
    // Copied so that it can be called after the mutex is released.
    const ComponentSource source = state.source;
    hold.unlock();

    // This comes before the component is created, so events raised during creation already find
    // the controller. It can also wait for running events of the previous controller, and one of
    // those may be sending a request that needs the mutex released above.
    notify->setController(controller);
    if (!needComponent)
        return;
    // The container logs a failed creation itself; the next controller tries again.
    mw::IWMultiWhiteBoard* component =
        source ? source(notify) : ConfDataContainerAdaptor::getInstance()->createWhiteBoard(notify);
    if (!component)
        return;
    hold.lock();
    state.component = component;
    // From here on the notify adaptor must outlive this adaptor unless Destroy returns first.
    state.notifyInUse = true;
}

MultiWBOperateAdaptor::~MultiWBOperateAdaptor()
{
    Shared& state = State();
    std::unique_lock hold(state.lock);
    // This only forgets the component. Later requests behave as if there were none, and the next
    // adaptor asks for a new one.
    state.component = nullptr;
    CMultiWBNotifyAdaptor* notify = state.notify;
    // When Destroy has not run, the notify adaptor stays in the shared state and the next
    // constructor reuses it.
    const bool deletable = !state.notifyInUse;
    if (deletable)
        state.notify = nullptr;
    hold.unlock();
    if (!notify)
        return;
    // Waits for running events to leave this controller before anything is deleted. If another
    // adaptor has already set its own controller, that one stays connected.
    notify->dropController(m_controller);
    if (deletable)
        delete notify;
}

void MultiWBOperateAdaptor::detachController()
{
    // Requests still reach the component after this; only the events stop. The destructor's second
    // drop of the same controller then changes nothing.
    if (CMultiWBNotifyAdaptor* notify = NotifyAdaptor())
        notify->dropController(m_controller);
}

CMultiWBNotifyAdaptor* MultiWBOperateAdaptor::NotifyAdaptor()
{
    Shared& state = State();
    const std::lock_guard hold(state.lock);
    return state.notify;
}

qint64 MultiWBOperateAdaptor::Destroy()
{
    mw::IWMultiWhiteBoard* component = Component();
    if (!component)
        return -1;
    // Runs without the mutex, since the core may still deliver events during this call and their
    // receivers may send requests.
    const qint64 result = component->Destroy();
    Shared& state = State();
    const std::lock_guard hold(state.lock);
    // Cleared whatever the result was, which lets the destructor delete the notify adaptor. The
    // component pointer itself is cleared there, not here.
    state.notifyInUse = false;
    return result;
}

qint64 MultiWBOperateAdaptor::setAccessMode(quint32 mode)
{
    mw::IWMultiWhiteBoard* component = Component();
    return component ? component->SetAccessMode(mode) : -1;
}

qint64 MultiWBOperateAdaptor::setParentGuid(const QString& guid)
{
    mw::IWMultiWhiteBoard* component = Component();
    if (!component)
        return -1;
    GUID parent{};
    OCTOCPP_Guid(guid, &parent);
    return component->SetParentGuid(parent);
}

void MultiWBOperateAdaptor::SetWBFolder(const QString& folder)
{
    // The UTF-8 temporary lives until the end of this statement, so the pointer is valid only
    // during the call.
    Send(&mw::IWMultiWhiteBoard::SetWBFolder, Utf8(folder).c_str());
}

void MultiWBOperateAdaptor::setConvertDocOutType(int type)
{
    Send(&mw::IWMultiWhiteBoard::SetDefaultConvertDocOutType, static_cast<uint32_t>(type));
}

void MultiWBOperateAdaptor::setDefaultDownloadPageCount(int count)
{
    Send(&mw::IWMultiWhiteBoard::SetDefaultDownloadPageCount, static_cast<uint32_t>(count));
}

int MultiWBOperateAdaptor::getCount()
{
    mw::IWMultiWhiteBoard* component = Component();
    // -1 means there is no component, which callers can tell apart from a count of 0.
    return component ? static_cast<int>(component->GetCount()) : -1;
}

void MultiWBOperateAdaptor::closeAll()
{
    Send(&mw::IWMultiWhiteBoard::Clear);
}

void MultiWBOperateAdaptor::close(quint32 wbID)
{
    Send(&mw::IWMultiWhiteBoard::Close, wbID);
}

quint32 MultiWBOperateAdaptor::openWithFilePath(const QString& path, const QSizeF& size, quint32 length)
{
    mw::IWMultiWhiteBoard* component = Component();
    if (!component)
        return static_cast<quint32>(-1);
    // Width comes first, then height. The component gets a bare pointer to the two numbers, valid
    // for the duration of the call.
    const std::array<int32_t, 2> pictureSize{TruncToInt32(size.width()), TruncToInt32(size.height())};
    return component->Open1(Utf8(path).c_str(), pictureSize.data(), length);
}

quint32 MultiWBOperateAdaptor::openWithFileListItem(const std::shared_ptr<FileListItemObj>& item)
{
    mw::IWMultiWhiteBoard* component = Component();
    if (!component)
        return static_cast<quint32>(-1);
    WFILELISTITEM record{};
    OCTOCPP_FileListItem(item, &record);
    return component->Open2(&record);
}

void MultiWBOperateAdaptor::uploadDocument(quint32 wbID, bool isSaveInServer)
{
    Send(&mw::IWMultiWhiteBoard::UploadDocument, wbID, isSaveInServer);
}

void MultiWBOperateAdaptor::SetBkColorIndex(quint32 wbID, int nBkColor)
{
    Send(&mw::IWMultiWhiteBoard::SetBkColorIndex, wbID, nBkColor);
}

void MultiWBOperateAdaptor::setCurPage(quint32 wbID, int nPage)
{
    Send(&mw::IWMultiWhiteBoard::SetCurPage, wbID, nPage);
}

void MultiWBOperateAdaptor::setCurZoom(quint32 wbID, int nZoom)
{
    Send(&mw::IWMultiWhiteBoard::SetCurZoom, wbID, nZoom);
}

void MultiWBOperateAdaptor::setScroll(quint32 wbID, const QPointF& wbScroll)
{
    Send(&mw::IWMultiWhiteBoard::SetScroll, wbID, CorePoint(wbScroll));
}

void MultiWBOperateAdaptor::setActive(quint32 wbID, bool bActive)
{
    Send(&mw::IWMultiWhiteBoard::SetActive, wbID, bActive);
}

void MultiWBOperateAdaptor::setIndicator(quint32 wbID, const QPointF& pt)
{
    Send(&mw::IWMultiWhiteBoard::SetIndicator, wbID, CorePoint(pt));
}

void MultiWBOperateAdaptor::addObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj)
{
    auto [component, record] = Outgoing(obj);
    if (!record)
        return;
    // The shape takes over the record's id so that a later modifyObject or delObject names the
    // same object. It is copied before the call because the record belongs to the core afterwards.
    obj->m_id = record->m_id;
    component->AddObject(wbID, nPage, record.release());
}

void MultiWBOperateAdaptor::modifyObject(quint32 wbID, int nPage, const std::shared_ptr<WBGraphicsObj>& obj)
{
    auto [component, record] = Outgoing(obj);
    if (!record)
        return;
    // A new record does not carry the id under which the shape was added, so the shape's own id is
    // written over it; otherwise the change would name a different object.
    record->m_id = obj->m_id;
    if (auto* picture = dynamic_cast<mw::WBPictureGraphics*>(record.get()))
    {
        // The unchecked cast holds because RecordOf makes a picture record only after a checked
        // cast of the same shape to WBPictureGraphics.
        const auto shape = std::static_pointer_cast<WBPictureGraphics>(obj);
        // Only the last part of the path is sent: "/tmp/pages/a.png" becomes "a.png".
        picture->m_file_name = Utf8(QFileInfo(shape->m_file_name).fileName());
    }
    // release() passes ownership to the core, so the record must not be used after this.
    component->ModifyObject(wbID, nPage, record.release());
}

void MultiWBOperateAdaptor::delObject(quint32 wbID, int nPage, quint32 dwObjID)
{
    Send(&mw::IWMultiWhiteBoard::DelObject, wbID, nPage, dwObjID);
}

} // namespace whiteboard
