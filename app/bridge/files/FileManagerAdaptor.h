// The file panel's access to the meeting's file manager (IFileManager): the folders and files of
// the room's shared list, uploads and downloads with their notifications, sub-files, progress,
// addresses and error codes.
//
// The file manager is the one the data container holds at the time of each call (it is made when
// the room's file component starts and released when the room is left); without one every
// method answers E_UNEXPECTED (0x8000FFFF), but the sub-file count and the save-in-server flag,
// which answer 0. GUIDs are texts in the comma form
// ("bridge/files/FileManagerConverters.h"); a text of fewer than eleven fields is refused with
// E_INVALIDARG (0x80070057) before anything reaches the core. Results are the core's: result
// codes widened with their sign, item ids and counts as they are.
//
// Transfer notifications: each transfer start stores the receiver (held weakly) and the callback
// that every later notification of every transfer goes to, as the list
// [200, event, parameter, value]. They reach the callback on the main thread: directly when the
// file manager notifies there, posted when it notifies from another thread, never waited for. A
// notification whose adaptor is gone (or whose receiver is) is dropped. Main thread only, but for
// the notifications.
#pragma once

#include "bridge/files/SubFileObject.h"
#include "bridge/files/WFILELISTITEMObj.h"

#include "wbase/WNotify.h"

#include <QString>
#include <QVariantList>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>

class FileManagerAdaptor
{
public:
    using TransferCallback =
        std::function<void(const std::shared_ptr<void>& target, const QVariantList& info)>;

    FileManagerAdaptor();
    ~FileManagerAdaptor();
    FileManagerAdaptor(const FileManagerAdaptor&) = delete;
    FileManagerAdaptor& operator=(const FileManagerAdaptor&) = delete;

    std::weak_ptr<void> target() const;
    void setTarget(std::weak_ptr<void> target);
    TransferCallback callback() const;
    void setCallback(TransferCallback callback);

    qint64 AddDir(const QString& guid, const QString& guidParent, const QString& displayName);
    qint64 DeleteDir(const QString& guid);
    qint64 DeleteFile(const QString& guid);
    qint64 Rename(const QString& guid, const QString& diplayName);
    qint64 MoveFile(const QString& guid, const QString& guidParent);
    // The item id, 0 when the core refused; a refused GUID answers E_INVALIDARG.
    qint64 StartSendFile(const QString& guid, const QString& filePath, const QString& mainFileName,
                         std::weak_ptr<void> delegate, TransferCallback action);
    qint64 StartSendFile2(const std::shared_ptr<WFILELISTITEMObj>& item, const QString& filePath,
                          const QString& mainFileName, std::weak_ptr<void> delegate,
                          TransferCallback action);
    // The wanted file name must be a plain name (one path component, not "." or ".."; empty for
    // none): the core joins it to the local folder, and a download's name comes from the room's
    // file list, which other participants set. Another one answers E_INVALIDARG.
    qint64 StartRecvFile(const QString& guid, qint64 checkCode, int applicationID,
                         const QString& serverAddrLink, const QString& filePath,
                         const QString& fileName, bool append, std::weak_ptr<void> delegate,
                         TransferCallback action);
    // Check code, application id and address are written back; the address as the core gave it,
    // read from a buffer of at most 512 bytes whatever size says.
    qint64 GetFileSrvInfo(qint64 fileID, qint64* checkCode, int* applicationID,
                          QString& serverAddrLink, qint64 size);
    qint64 GetSubFileCount(qint64 fileID);
    // The sub-file record goes to the core filled from the object and comes back into it.
    qint64 GetSubFileInfo(qint64 fileID, qint64 fileIndex, ISubFileObject& subFile);
    qint64 TransferSubFile(qint64 fileID, qint64 fileIndex, qint64 range, bool limitRange);
    qint64 StopFile(qint64 fileID);
    // Both values go in and come back.
    qint64 GetProgress(qint64 fileID, qint64* totalBytes, qint64* transferedBytes);
    // The address as the core wrote it into a buffer of size characters (at most 4,096).
    qint64 GetFileUrl(qint64 fileID, QString& fileUrl, qint64 size);
    qint64 GetErrorCode(qint64 fileID);
    qint64 EnableSaveFileInServer();
    qint64 Refresh();

    // How many adaptors can still be notified (for tests).
    static size_t liveCount();

private:
    // Stores the receiver and callback for every later notification; the target to hand the core.
    WBASE_NOTIFY StartNotifying(std::weak_ptr<void> delegate, TransferCallback action);
    static bool OnTransferNotify(uint32_t msgID, void* p1, uint64_t p2, uint32_t reserved,
                                 void* user);
    static void Deliver(uint64_t serial, const QVariantList& info);

    const uint64_t m_serial;
    // Read by notifying threads under the live list's lock.
    std::weak_ptr<void> m_target;
    TransferCallback m_callback;
};
