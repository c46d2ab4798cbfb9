/*
 * Forwards file operations to the core's file manager, converting Qt texts, GUID strings and
 * 64-bit numbers to the core's types and results back again. The manager is looked up for every
 * call, and most calls answer E_UNEXPECTED without one. A transfer first stores its receiver in
 * the adaptor, then gives the core a notification record that carries only the adaptor's serial.
 * Notifications come back through OnTransferNotify, which finds the adaptor by that serial in the
 * live list, and reach the receiver through Deliver on the main thread. The list's mutex guards
 * the target and callback of all adaptors.
 */
#include "bridge/files/FileManagerAdaptor.h"

#include "bridge/container/BridgeDataContainer.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/files/FileManagerConverters.h"
#include "bridge/mainthread/LiveList.h"
#include "bridge/mainthread/QtMainThreadDispatcher.h"
#include "bridge/objects/ValueObject.h"

#include "confproto/IFileManager.h"
#include "frameclient/MainThreadDispatcher.h"
#include "meetingcore/confctrl/container/ConfDataContainer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace
{

using LiveManagers = LiveList<FileManagerAdaptor>;

// The message id of the transfer notifications the adaptor asks for.
constexpr uint32_t kTransferMsgID = 200;
// The address link field of a file-list item; the core's address never needs more.
constexpr qint64 kAddrLinkBytes = 512;
// Limits the buffer GetFileUrl allocates, whatever size the caller passes.
constexpr qint64 kMaxUrlChars = 4096;

IFileManager* Manager()
{
    // Nothing is cached: the container or its file manager may be absent at one call and present
    // at the next, so callers test the result each time.
    CConfDataContainer* container = BridgeDataContainer();
    return container ? container->m_pFileManager : nullptr;
}

// A text for the core: wide (UTF-32) or UTF-8, null for a null text, alive until the call returns.
struct WideArg
{
    explicit WideArg(const QString& text) : isNull(text.isNull()), wide(text.toStdWString()) {}
    // A std::wstring cannot be null, so the flag keeps a null text (null pointer) apart from an
    // empty one (pointer to a terminator). The pointer lives only as long as this object; a
    // temporary in the argument list lasts until the call is over.
    const wchar_t* get() const { return isNull ? nullptr : wide.c_str(); }
    bool isNull;
    std::wstring wide;
};

struct Utf8Arg
{
    explicit Utf8Arg(const QString& text) : isNull(text.isNull()), bytes(text.toStdString()) {}
    const char* get() const { return isNull ? nullptr : bytes.c_str(); }
    bool isNull;
    std::string bytes;
};

// One path component that names a file inside the download folder, or empty for none.
bool IsPlainName(const QString& name)
{
    // An empty name passes, and so does "..a"; "a/b", "." and ".." are refused.
    return !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

qint64 Unexpected()
{
    return static_cast<qint64>(E_UNEXPECTED);
}

qint64 InvalidArg()
{
    return static_cast<qint64>(E_INVALIDARG);
}

// Runs call(file manager, GUIDs) when there is a file manager and every text is a GUID.
template <size_t N, class Call>
qint64 WithGuids(const std::array<const QString*, N>& texts, Call call)
{
    // The manager is tested before the texts, so without one the result is E_UNEXPECTED even for a
    // malformed GUID.
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // The GUIDs keep the order of the texts, so guids[0] in the callback belongs to the first one.
    // A single text that does not convert ends the call before the core is reached.
    std::array<GUID, N> guids{};
    for (size_t i = 0; i < N; ++i)
        if (!OCTOCPP_CommaGuid(*texts[i], &guids[i]))
            return InvalidArg();
    return call(*manager, guids.data());
}

} // namespace

// The serial is drawn before the body runs, so the adaptor is listed under its final number.
FileManagerAdaptor::FileManagerAdaptor() : m_serial(LiveManagers::NextSerial())
{
    LiveManagers::Instance().Add(m_serial, this);
}

FileManagerAdaptor::~FileManagerAdaptor()
{
    // From here on the serial leads to no adaptor, so a notification still under way for it is
    // dropped instead of reaching a destroyed object.
    LiveManagers::Instance().Remove(m_serial);
}

size_t FileManagerAdaptor::liveCount()
{
    return LiveManagers::Instance().Count();
}

std::weak_ptr<void> FileManagerAdaptor::target() const
{
    // This is the mutex of the live list, not one per adaptor. It is a plain std::mutex, so these
    // accessors must not be called while it is already held.
    std::lock_guard<std::mutex> guard(LiveManagers::Instance().Mutex());
    return m_target;
}

void FileManagerAdaptor::setTarget(std::weak_ptr<void> target)
{
    std::lock_guard<std::mutex> guard(LiveManagers::Instance().Mutex());
    m_target = std::move(target);
}

FileManagerAdaptor::TransferCallback FileManagerAdaptor::callback() const
{
    std::lock_guard<std::mutex> guard(LiveManagers::Instance().Mutex());
    return m_callback;
}

void FileManagerAdaptor::setCallback(TransferCallback callback)
{
    std::lock_guard<std::mutex> guard(LiveManagers::Instance().Mutex());
    m_callback = std::move(callback);
}

// Stores the receiver and builds the record for the core. An adaptor has one receiver at a time:
// transfers started from the same adaptor carry the same serial, so a later start also redirects
// the notifications of an earlier one.
WBASE_NOTIFY FileManagerAdaptor::StartNotifying(std::weak_ptr<void> delegate,
                                                TransferCallback action)
{
    {
        // Both members change under one lock, so a notification cannot pair the new target with
        // the old callback.
        std::lock_guard<std::mutex> guard(LiveManagers::Instance().Mutex());
        m_target = std::move(delegate);
        m_callback = std::move(action);
    }
    // The serial, not the adaptor: the file manager keeps the target for as long as the transfer.
    return LiveManagers::SerialNotify(&FileManagerAdaptor::OnTransferNotify, kTransferMsgID,
                                      m_serial);
}

bool FileManagerAdaptor::OnTransferNotify(uint32_t msgID, void* p1, uint64_t p2, uint32_t reserved,
                                          void* user)
{
    if (msgID != kTransferMsgID)
        return false;
    // The user pointer is the serial in disguise and must not be dereferenced.
    const auto serial = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(user));
    // Asks only whether the target has expired, without taking a reference. A reference taken here
    // could become the last one, and the target would then be destroyed on the notifying thread.
    const bool deliverable = LiveManagers::Instance().With(serial, false,
                                                   [](FileManagerAdaptor& adaptor) {
                                                       return !adaptor.m_target.expired() &&
                                                              static_cast<bool>(adaptor.m_callback);
                                                   });
    if (!deliverable)
        return false;
    // The receiver gets four values in this order: message id, p1, p2, reserved. p1 and p2 are cut
    // to 32 bits: p1 = 7, p2 = 0x100000002 and reserved = 0 arrive as 200, 7, 2, 0.
    const QVariantList info{kTransferMsgID, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p1)),
                            static_cast<uint32_t>(p2), reserved};
    // The file manager notifies on the main thread; a notification from elsewhere is posted, so
    // that no core thread ever waits for the windows.
    if (GetMainThreadDispatcher()->IsMainThread())
        Deliver(serial, info);
    else
        postToMainThread([serial, info] { Deliver(serial, info); });
    // For a posted notification true means accepted, not delivered: the adaptor or its target may
    // be gone by the time Deliver runs.
    return true;
}

// Looks the adaptor up again instead of relying on the check in OnTransferNotify, because time may
// have passed in the main thread's queue.
void FileManagerAdaptor::Deliver(uint64_t serial, const QVariantList& info)
{
    // Declared outside the lookup so that the copies outlive it: the strong reference keeps the
    // target alive during the callback and is released only after the lock is.
    std::shared_ptr<void> target;
    TransferCallback callback;
    LiveManagers::Instance().With(serial, false,
                          [&](FileManagerAdaptor& adaptor)
                          {
                              target = adaptor.m_target.lock();
                              callback = adaptor.m_callback;
                              return true;
                          });
    // Called without the lock: the receiver may start another transfer or drop the adaptor.
    if (target && callback)
        callback(target, info);
}

// A null display name reaches the core as a null pointer, an empty one as an empty string.
qint64 FileManagerAdaptor::AddDir(const QString& guid, const QString& guidParent,
                                  const QString& displayName)
{
    return WithGuids<2>({&guid, &guidParent},
                        [&](IFileManager& manager, GUID* guids) {
                            return manager.AddDir(&guids[0], &guids[1], WideArg(displayName).get());
                        });
}

qint64 FileManagerAdaptor::DeleteDir(const QString& guid)
{
    return WithGuids<1>({&guid}, [](IFileManager& manager, GUID* guids)
                        { return manager.DeleteDir(guids); });
}

qint64 FileManagerAdaptor::DeleteFile(const QString& guid)
{
    return WithGuids<1>({&guid}, [](IFileManager& manager, GUID* guids)
                        { return manager.DeleteFile(guids); });
}

qint64 FileManagerAdaptor::Rename(const QString& guid, const QString& diplayName)
{
    return WithGuids<1>({&guid}, [&](IFileManager& manager, GUID* guids)
                        { return manager.Rename(guids, WideArg(diplayName).get()); });
}

qint64 FileManagerAdaptor::MoveFile(const QString& guid, const QString& guidParent)
{
    return WithGuids<2>({&guid, &guidParent}, [](IFileManager& manager, GUID* guids)
                        { return manager.MoveFile(&guids[0], &guids[1]); });
}

// The receiver is replaced only once the manager is found and the GUID converts, so a call refused
// earlier leaves the previous receiver in place. A failure reported by the core itself does not
// bring the old one back.
qint64 FileManagerAdaptor::StartSendFile(const QString& guid, const QString& filePath,
                                         const QString& mainFileName, std::weak_ptr<void> delegate,
                                         TransferCallback action)
{
    return WithGuids<1>({&guid},
                        [&](IFileManager& manager, GUID* guids) -> qint64
                        {
                            // Must come before the core call, so that a notification sent during
                            // that call already finds its receiver.
                            const WBASE_NOTIFY notify =
                                StartNotifying(std::move(delegate), std::move(action));
                            return manager.StartSendFile(guids, WideArg(filePath).get(),
                                                         WideArg(mainFileName).get(), &notify);
                        });
}

qint64 FileManagerAdaptor::StartSendFile2(const std::shared_ptr<WFILELISTITEMObj>& item,
                                          const QString& filePath, const QString& mainFileName,
                                          std::weak_ptr<void> delegate, TransferCallback action)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // Over 10 kB: on the heap.
    auto record = std::make_unique<WFILELISTITEM>();
    // Clears the whole record, so whatever the conversion does not set reaches the core as zero.
    std::memset(static_cast<void*>(record.get()), 0, sizeof(WFILELISTITEM));
    // Converted before StartNotifying, so a refused item does not disturb the current receiver.
    if (!OCTOCPP_WFILELISTITEM(item, record.get()))
        return InvalidArg();
    const WBASE_NOTIFY notify = StartNotifying(std::move(delegate), std::move(action));
    return manager->StartSendFile2(record.get(), WideArg(filePath).get(),
                                   WideArg(mainFileName).get(), &notify);
}

qint64 FileManagerAdaptor::StartRecvFile(const QString& guid, qint64 checkCode, int applicationID,
                                         const QString& serverAddrLink, const QString& filePath,
                                         const QString& fileName, bool append,
                                         std::weak_ptr<void> delegate, TransferCallback action)
{
    return WithGuids<1>(
        {&guid},
        [&](IFileManager& manager, GUID* guids) -> qint64
        {
            // The name is checked before StartNotifying, so a refusal leaves the current receiver
            // untouched.
            if (!IsPlainName(fileName))
                return InvalidArg();
            const WBASE_NOTIFY notify = StartNotifying(std::move(delegate), std::move(action));
            // The check code keeps its low 32 bits and the application id its low 16, so an id of
            // 65537 would arrive as 1.
            return manager.StartRecvFile(guids, static_cast<uint32_t>(checkCode),
                                         static_cast<uint16_t>(applicationID),
                                         Utf8Arg(serverAddrLink).get(), WideArg(filePath).get(),
                                         WideArg(fileName).get(), append ? 1 : 0, &notify);
        });
}

qint64 FileManagerAdaptor::GetFileSrvInfo(qint64 fileID, qint64* checkCode, int* applicationID,
                                          QString& serverAddrLink, qint64 size)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // Both numbers go in and come out: the core starts from the caller's values. A null pointer
    // sends 0 and discards the answer.
    uint32_t code = checkCode ? static_cast<uint32_t>(*checkCode) : 0;
    uint16_t app = applicationID ? static_cast<uint16_t>(*applicationID) : 0;
    // The caller's size never exceeds the buffer the core writes into.
    char link[kAddrLinkBytes] = {};
    // A size of 1000 becomes 512 and a negative one 0.
    const auto capacity = static_cast<uint32_t>(std::clamp<qint64>(size, 0, kAddrLinkBytes));
    const HRESULT result =
        manager->GetFileSrvInfo(static_cast<uint32_t>(fileID), &code, &app, link, capacity);
    // The outputs are written whatever the result, so the caller has to look at the returned code
    // before using them.
    if (checkCode)
        *checkCode = code;
    if (applicationID)
        *applicationID = app;
    QString text = NewText();
    // The length is bounded by the array, because a link that fills all 512 bytes leaves no room
    // for a terminator.
    CPPTOOC_String(std::string(link, strnlen(link, sizeof link)), &text);
    serverAddrLink = text;
    return result;
}

qint64 FileManagerAdaptor::GetSubFileCount(qint64 fileID)
{
    IFileManager* manager = Manager();
    // The answer is a count, not a result code, so a missing file manager reads as no sub-files.
    return manager ? manager->GetSubFileCount(static_cast<uint32_t>(fileID)) : 0;
}

qint64 FileManagerAdaptor::GetSubFileInfo(qint64 fileID, qint64 fileIndex, ISubFileObject& subFile)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // 16 kB of path: on the heap.
    auto record = std::make_unique<FILEMP_SUBFILE_INFO>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(FILEMP_SUBFILE_INFO));
    // The caller's object is input as well as output: its content is copied into the record before
    // the core fills it.
    OCTOCPP_SubFile(subFile, record.get());
    const HRESULT result = manager->GetSubFileInfo(static_cast<uint32_t>(fileID),
                                                   static_cast<uint32_t>(fileIndex), record.get());
    // Copied back on failure too, so the object then holds whatever the core left in the record.
    CPPTOOC_SubFile(*record, subFile);
    return result;
}

qint64 FileManagerAdaptor::TransferSubFile(qint64 fileID, qint64 fileIndex, qint64 range,
                                           bool limitRange)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // Index and range stay signed, so -1 reaches the core as -1; in GetSubFileInfo the same index
    // would become 4294967295.
    return manager->TransferSubFile(static_cast<uint32_t>(fileID), static_cast<int32_t>(fileIndex),
                                    static_cast<int32_t>(range), limitRange ? 1 : 0);
}

qint64 FileManagerAdaptor::StopFile(qint64 fileID)
{
    IFileManager* manager = Manager();
    return manager ? manager->StopFile(static_cast<uint32_t>(fileID)) : Unexpected();
}

qint64 FileManagerAdaptor::GetProgress(qint64 fileID, qint64* totalBytes, qint64* transferedBytes)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    // Seeded with the caller's numbers, so a total the core does not write comes back unchanged.
    uint64_t total = totalBytes ? static_cast<uint64_t>(*totalBytes) : 0;
    uint64_t transferred = transferedBytes ? static_cast<uint64_t>(*transferedBytes) : 0;
    const HRESULT result =
        manager->GetProgress(static_cast<uint32_t>(fileID), &total, &transferred);
    if (totalBytes)
        *totalBytes = static_cast<qint64>(total);
    if (transferedBytes)
        *transferedBytes = static_cast<qint64>(transferred);
    return result;
}

qint64 FileManagerAdaptor::GetFileUrl(qint64 fileID, QString& fileUrl, qint64 size)
{
    IFileManager* manager = Manager();
    if (!manager)
        return Unexpected();
    const auto capacity = static_cast<uint32_t>(std::clamp<qint64>(size, 0, kMaxUrlChars));
    // One element more than the core is told about: it stays zero and ends a URL that fills the
    // whole capacity. It also keeps the buffer non-empty for a size of 0 or less.
    std::vector<wchar_t> buffer(capacity + 1, L'\0');
    const HRESULT result =
        manager->GetFileUrl(static_cast<uint32_t>(fileID), buffer.data(), capacity);
    QString text = NewText();
    // Only the characters before the first zero are converted, not the unused rest of the buffer.
    CPPTOOC_WString(std::wstring_view(buffer.data(), wcsnlen(buffer.data(), buffer.size())), &text);
    fileUrl = text;
    return result;
}

qint64 FileManagerAdaptor::GetErrorCode(qint64 fileID)
{
    IFileManager* manager = Manager();
    // A missing file manager is reported through the same number as the file's own error code, as
    // E_UNEXPECTED.
    return manager ? manager->GetErrorCode(static_cast<uint32_t>(fileID)) : Unexpected();
}

qint64 FileManagerAdaptor::EnableSaveFileInServer()
{
    // A flag, not a result code: without a file manager saving is not enabled.
    IFileManager* manager = Manager();
    return manager ? manager->EnableSaveFileInServer() : 0;
}

qint64 FileManagerAdaptor::Refresh()
{
    IFileManager* manager = Manager();
    return manager ? manager->Refresh() : Unexpected();
}
