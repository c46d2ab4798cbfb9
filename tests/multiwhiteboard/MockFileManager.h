// A file manager component for the whiteboard's tests: every operation mocked, answering to
// IID_IFileManager, with a reference count the tests can read.
#pragma once

#include "confproto/IFileManager.h"

#include <gmock/gmock.h>

#include <atomic>

namespace wbtest {

// Stands in for the file manager so tests can script its calls and watch its lifetime.
// QueryInterface hands out the object itself and counts the reference through AddRef, while
// Release only counts down, so the test owns the object and must keep it alive longer than the
// code that uses it. The remaining operations are gmock methods: without an expectation or action,
// a call returns zero, which for an HRESULT reads as S_OK.
class MockFileManager : public IFileManager
{
public:
    // Starts at zero, not one, so a balanced run of AddRef and Release brings it back to 0.
    std::atomic<int> refs{0};

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        // Both identifiers yield the same pointer, so a caller comparing interfaces sees one
        // object.
        if (iid == IID_IFileManager || iid == IID_IUnknown)
        {
            *out = static_cast<IFileManager*>(this);
            // Success leaves the caller with a reference to release; the failing path clears the
            // output and leaves the count alone.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    // Reaching zero deletes nothing. One Release too many makes refs -1 and returns 4294967295,
    // which a test can detect.
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }

    MOCK_METHOD(HRESULT, Init, (IUnknown*, const char*, const char*), (override));
    MOCK_METHOD(HRESULT, Login,
                (uint16_t, const char*, const char*, int32_t, int32_t, uint8_t, const char*, const wchar_t*,
                 const char*, const char*, IFileListNotify*),
                (override));
    MOCK_METHOD(HRESULT, Logout, (), (override));
    MOCK_METHOD(HRESULT, AddDir, (const GUID*, const GUID*, const wchar_t*), (override));
    MOCK_METHOD(HRESULT, DeleteDir, (const GUID*), (override));
    MOCK_METHOD(HRESULT, DeleteFile, (const GUID*), (override));
    MOCK_METHOD(HRESULT, Rename, (const GUID*, const wchar_t*), (override));
    MOCK_METHOD(HRESULT, MoveFile, (const GUID*, const GUID*), (override));
    MOCK_METHOD(uint32_t, StartSendFile, (const GUID*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY*),
                (override));
    MOCK_METHOD(uint32_t, StartSendFile2,
                (const WFILELISTITEM*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY*), (override));
    MOCK_METHOD(uint32_t, StartSendFile3,
                (const GUID*, const GUID*, const wchar_t*, const wchar_t*, uint8_t, const char*, uint16_t,
                 const WBASE_NOTIFY*),
                (override));
    // Output parameters here stay untouched unless a test's action fills them in.
    MOCK_METHOD(HRESULT, GetFileSrvInfo, (uint32_t, uint32_t*, uint16_t*, char*, uint32_t), (override));
    MOCK_METHOD(HRESULT, GetConvertState, (uint32_t, FileConvertState*), (override));
    MOCK_METHOD(uint32_t, StartRecvFile,
                (const GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, uint8_t,
                 const WBASE_NOTIFY*),
                (override));
    MOCK_METHOD(uint32_t, StartRecvUnattendedFile,
                (const GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const WBASE_NOTIFY*), (override));
    MOCK_METHOD(uint32_t, GetSubFileCount, (uint32_t), (override));
    MOCK_METHOD(HRESULT, GetSubFileInfo, (uint32_t, uint32_t, FILEMP_SUBFILE_INFO*), (override));
    MOCK_METHOD(HRESULT, TransferSubFile, (uint32_t, int32_t, int32_t, uint8_t), (override));
    MOCK_METHOD(HRESULT, StopFile, (uint32_t), (override));
    MOCK_METHOD(HRESULT, StopFileByGuid, (const GUID*), (override));
    MOCK_METHOD(void, GiveBackUnattended, (uint64_t), (override));
    MOCK_METHOD(HRESULT, GetProgress, (uint32_t, uint64_t*, uint64_t*), (override));
    MOCK_METHOD(HRESULT, GetFileUrl, (uint32_t, wchar_t*, uint32_t), (override));
    MOCK_METHOD(HRESULT, GetErrorCode, (uint32_t), (override));
    MOCK_METHOD(uint8_t, EnableSaveFileInServer, (), (override));
    MOCK_METHOD(HRESULT, Refresh, (), (override));
};

} // namespace wbtest
