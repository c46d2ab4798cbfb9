// A whiteboard component without a core for the whiteboard interface's tests: it writes each
// request it receives as a line of text ("Close 7", "AddObject 7 1 type=3 id=…"), keeps the
// records it is handed, and answers the results the test set. Requests may come from any thread.
#pragma once

#include "multiwhiteboard/IWMultiWhiteBoard.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace wbtest {

// Each override formats its arguments into one line and passes it to Log or Keep, which append
// under m_lock. The public answer fields lie outside that lock, so a test sets them before other
// threads start calling.
class WBCoreFake final : public multiwhiteboard::IWMultiWhiteBoard
{
public:
    using Record = multiwhiteboard::WBGraphicsObj;

    // Returns a copy made under the lock, so a test can walk it while further requests arrive.
    QStringList Requests() const
    {
        const std::lock_guard hold(m_lock);
        return m_requests;
    }
    // Only the lines that start with that request's name.
    QStringList Requests(const QString& name) const
    {
        QStringList matching;
        // Requests() takes m_lock itself, so this method must not hold it: the mutex is not
        // recursive. The space in the prefix keeps "SetCur" from matching "SetCurPage 7 2", while
        // a bare "Clear" matches by equality.
        for (const QString& line : Requests())
            if (line == name || line.startsWith(name + QLatin1Char(' ')))
                matching.append(line);
        return matching;
    }
    void Forget()
    {
        // Drops the lines only; Records() still returns what was handed over earlier.
        const std::lock_guard hold(m_lock);
        m_requests.clear();
    }
    // The records handed over by AddObject and ModifyObject, in order.
    std::vector<std::shared_ptr<Record>> Records() const
    {
        // The copied pointers share ownership, so a record stays valid for as long as the test
        // holds it.
        const std::lock_guard hold(m_lock);
        return m_records;
    }
    multiwhiteboard::IMultiWhiteBoardNotify* notify = nullptr;
    // Shared by Open1 and Open2, so a test that needs different answers changes it between the
    // calls.
    uint32_t openAnswer = 1;
    uint32_t countAnswer = 0;

    HRESULT QueryInterface(REFIID, void** out) override
    {
        // COM requires the out pointer to be null when the interface is refused.
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants and Release deletes nothing, so the lifetime belongs to whoever
    // created the fake.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    HRESULT Initialize(IUnknown*, IUnknown*) override { return Log("Initialize"); }
    HRESULT Create(int32_t, const GUID&, uint32_t, uint32_t, uint16_t, const char*, const char*,
                   multiwhiteboard::IMultiWhiteBoardNotify*) override
    {
        return Log("Create");
    }
    HRESULT Destroy() override { return Log("Destroy"); }
    HRESULT SetAccessMode(uint32_t mode) override { return Log(QStringLiteral("SetAccessMode %1").arg(mode)); }
    HRESULT SetParentGuid(const GUID& guid) override
    {
        // Only Data1 is written, as eight hex digits padded with zeros: 0x42 gives "SetParentGuid
        // 00000042".
        return Log(QStringLiteral("SetParentGuid %1").arg(guid.Data1, 8, 16, QLatin1Char('0')));
    }
    const char* GetFileFilter(uint32_t) override { return ""; }
    HRESULT SetWBFolder(const char* folder) override { return Log(QStringLiteral("SetWBFolder %1").arg(QString::fromUtf8(folder))); }
    HRESULT SetDefaultConvertDocOutType(uint32_t type) override { return Log(QStringLiteral("SetDefaultConvertDocOutType %1").arg(type)); }
    HRESULT SetDefaultDownloadPageCount(uint32_t count) override { return Log(QStringLiteral("SetDefaultDownloadPageCount %1").arg(count)); }
    uint32_t GetCount() override
    {
        Log("GetCount");
        return countAnswer;
    }
    HRESULT Clear() override { return Log("Clear"); }
    HRESULT Close(uint32_t id) override { return Log(QStringLiteral("Close %1").arg(id)); }
    uint32_t Open1(const char* path, const int32_t* size, uint32_t length) override
    {
        // A null size is logged as -1 -1; otherwise it must point to at least two values. A 640 x
        // 480 size with length 5 ends the line in "640 480 5".
        Log(QStringLiteral("Open1 %1 %2 %3 %4")
                .arg(QString::fromUtf8(path))
                .arg(size ? size[0] : -1)
                .arg(size ? size[1] : -1)
                .arg(length));
        return openAnswer;
    }
    uint32_t Open2(const WFILELISTITEM* item) override
    {
        // A null item is logged as 00000000, the same as a Data1 of zero.
        Log(QStringLiteral("Open2 %1").arg(item ? item->guidFile.Data1 : 0, 8, 16, QLatin1Char('0')));
        return openAnswer;
    }
    // The flag is written as 1 or 0, as in "UploadDocument 7 1".
    HRESULT UploadDocument(uint32_t id, bool keep) override { return Log(QStringLiteral("UploadDocument %1 %2").arg(id).arg(keep)); }
    HRESULT SetBkColorIndex(uint32_t id, int32_t index) override { return Log(QStringLiteral("SetBkColorIndex %1 %2").arg(id).arg(index)); }
    HRESULT SetCurPage(uint32_t id, int32_t page) override { return Log(QStringLiteral("SetCurPage %1 %2").arg(id).arg(page)); }
    HRESULT SetCurZoom(uint32_t id, int32_t zoom) override { return Log(QStringLiteral("SetCurZoom %1 %2").arg(id).arg(zoom)); }
    HRESULT SetRotateAngle(uint32_t id, int32_t angle) override { return Log(QStringLiteral("SetRotateAngle %1 %2").arg(id).arg(angle)); }
    HRESULT SetScroll(uint32_t id, const multiwhiteboard::WBPoint& point) override
    {
        return Log(QStringLiteral("SetScroll %1 %2 %3").arg(id).arg(point.x).arg(point.y));
    }
    HRESULT SetActive(uint32_t id, bool active) override { return Log(QStringLiteral("SetActive %1 %2").arg(id).arg(active)); }
    HRESULT SetIndicator(uint32_t id, const multiwhiteboard::WBPoint& point) override
    {
        return Log(QStringLiteral("SetIndicator %1 %2 %3").arg(id).arg(point.x).arg(point.y));
    }
    HRESULT AddObject(uint32_t id, int32_t page, Record* obj) override { return Keep("AddObject", id, page, obj); }
    HRESULT ModifyObject(uint32_t id, int32_t page, Record* obj) override { return Keep("ModifyObject", id, page, obj); }
    HRESULT DelObject(uint32_t id, int32_t page, uint32_t objId) override
    {
        return Log(QStringLiteral("DelObject %1 %2 %3").arg(id).arg(page).arg(objId));
    }

private:
    HRESULT Log(const QString& line)
    {
        // Callers must not already hold m_lock, or this would lock it twice on one thread.
        const std::lock_guard hold(m_lock);
        m_requests.append(line);
        return 0;
    }
    HRESULT Log(const char* line) { return Log(QString::fromLatin1(line)); }
    HRESULT Keep(const char* name, uint32_t id, int32_t page, Record* obj)
    {
        // Takes ownership of the raw pointer, so the object must come from new, and handing over
        // the same pointer twice would delete it twice.
        std::shared_ptr<Record> record(obj);
        const std::lock_guard hold(m_lock);
        // Appends directly rather than through Log, which would lock again. Line and record go in
        // under one lock, so the n-th record belongs to the n-th AddObject or ModifyObject line,
        // even with several threads.
        m_requests.append(QStringLiteral("%1 %2 %3 type=%4 id=%5")
                              .arg(QLatin1String(name))
                              .arg(id)
                              .arg(page)
                              .arg(record ? record->m_obj_type : -1)
                              .arg(record ? record->m_id : 0));
        // A null record is stored too, with type=-1 id=0 in its line, which keeps both lists in
        // step. The move comes last because the line above still reads the record.
        m_records.push_back(std::move(record));
        return 0;
    }

    // Mutable so that the const readers can lock it.
    mutable std::mutex m_lock;
    QStringList m_requests;
    std::vector<std::shared_ptr<Record>> m_records;
};

} // namespace wbtest
