// A file manager without a file server: records Init, Login and Logout, hands the login's
// values to the test's hook (which may post the login result the way the file-list
// dispatcher does), and refuses every file operation.
#pragma once

#include "FakeComponentSet.h"

#include "confproto/IFileManager.h"

namespace fakes {

// Answers the file manager interface from settings taken once, when the object is built: the
// scripted results go into the call recorder and the login hook is copied, so a test has to fill
// the set before the framework creates this class. Init, Login and Logout pass through the
// recorder, which logs them and supplies their result; a successful Login then calls the hook. The
// remaining operations return constants and touch neither log nor state. FrameworkFake derives
// from this class and supplies the real reference counting.
class FakeFileManager : public IFileManager
{
public:
    static constexpr const char* kClassName = "FileManager2";
    // The name carries no number, so log entries of two instances would look alike. The recorder
    // keeps a pointer to the set's log, so the set must outlive this object.
    explicit FakeFileManager(FakeComponentSet& set)
        : m_name(kClassName), m_calls(&set.log, kClassName), m_onLogin(set.settings.onFileLogin)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeFileManager() = default;

    // Hands out the pointer without counting it, because FrameworkFake adds the reference after a
    // success and answers IID_IUnknown itself. An unknown id clears *out.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IID_IFileManager ? static_cast<IFileManager*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // Constants that never delete the object; FrameworkFake overrides both to reach the owner's
    // count.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Init(IUnknown* sessionManager, const char* upload, const char* download) override
    {
        return m_calls.Call("Init", sessionManager, upload, download);
    }
    HRESULT Login(uint16_t appId, const char* serverAddr, const char* roomNodeId, int32_t terminalType, int32_t roomId,
                  uint8_t loginNameType, const char* userNodeId, const wchar_t* userName, const char* userPassword,
                  const char* roomPassword, IFileListNotify* notify) override
    {
        // Passwords are not logged, only whether they were given.
        const HRESULT hr = m_calls.Call("Login", appId, serverAddr, roomNodeId, terminalType, roomId, loginNameType,
                                        userNodeId, userName, notify);
        // Filled by position, so the order must match the fields of FakeFileLogin. Null strings
        // become empty ones, since a std::string must not be built from null; the hook cannot tell
        // the two apart.
        FakeFileLogin login{appId,
                            serverAddr ? serverAddr : "",
                            roomNodeId ? roomNodeId : "",
                            terminalType,
                            roomId,
                            loginNameType,
                            userNodeId ? userNodeId : "",
                            userName ? userName : L"",
                            userPassword ? userPassword : "",
                            roomPassword ? roomPassword : "",
                            notify != nullptr};
        // Runs on the caller's thread before Login returns. With results["FileManager2"]["Login"]
        // = E_FAIL the hook is skipped and the caller gets E_FAIL.
        if (m_onLogin && SUCCEEDED(hr))
            m_onLogin(login);
        return hr;
    }
    HRESULT Logout() override { return m_calls.Call("Logout"); }

    // From here on nothing goes through m_calls, so results set for these names have no effect.
    HRESULT AddDir(const GUID*, const GUID*, const wchar_t*) override { return E_FAIL; }
    HRESULT DeleteDir(const GUID*) override { return E_FAIL; }
    HRESULT DeleteFile(const GUID*) override { return E_FAIL; }
    HRESULT Rename(const GUID*, const wchar_t*) override { return E_FAIL; }
    HRESULT MoveFile(const GUID*, const GUID*) override { return E_FAIL; }
    uint32_t StartSendFile(const GUID*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY*) override { return 0; }
    uint32_t StartSendFile2(const WFILELISTITEM*, const wchar_t*, const wchar_t*, const WBASE_NOTIFY*) override
    {
        return 0;
    }
    uint32_t StartSendFile3(const GUID*, const GUID*, const wchar_t*, const wchar_t*, uint8_t, const char*, uint16_t,
                            const WBASE_NOTIFY*) override
    {
        return 0;
    }
    // Output parameters stay unwritten here and in the queries below.
    HRESULT GetFileSrvInfo(uint32_t, uint32_t*, uint16_t*, char*, uint32_t) override { return E_FAIL; }
    HRESULT GetConvertState(uint32_t, FileConvertState*) override { return E_FAIL; }
    uint32_t StartRecvFile(const GUID*, uint32_t, uint16_t, const char*, const wchar_t*, const wchar_t*, uint8_t,
                           const WBASE_NOTIFY*) override
    {
        return 0;
    }
    uint32_t StartRecvUnattendedFile(const GUID*, uint32_t, uint16_t, const char*, const wchar_t*,
                                     const WBASE_NOTIFY*) override
    {
        return 0;
    }
    uint32_t GetSubFileCount(uint32_t) override { return 0; }
    HRESULT GetSubFileInfo(uint32_t, uint32_t, FILEMP_SUBFILE_INFO*) override { return E_FAIL; }
    HRESULT TransferSubFile(uint32_t, int32_t, int32_t, uint8_t) override { return E_FAIL; }
    HRESULT StopFile(uint32_t) override { return E_FAIL; }
    HRESULT StopFileByGuid(const GUID*) override { return E_FAIL; }
    void GiveBackUnattended(uint64_t) override {}
    HRESULT GetProgress(uint32_t, uint64_t*, uint64_t*) override { return E_FAIL; }
    HRESULT GetFileUrl(uint32_t, wchar_t*, uint32_t) override { return E_FAIL; }
    HRESULT GetErrorCode(uint32_t) override { return E_FAIL; }
    uint8_t EnableSaveFileInServer() override { return 0; }
    HRESULT Refresh() override { return E_FAIL; }

    // Public because FrameworkFake copies it for its "Released" entry.
    std::string m_name;

private:
    CallRecorder m_calls;
    std::function<void(const FakeFileLogin&)> m_onLogin;
};

} // namespace fakes
