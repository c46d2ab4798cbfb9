// A whiteboard and a graphics helper without a whiteboard server: each records what the
// container asks of it and answers the results the test set; board operations do nothing.
#pragma once

#include "FakeComponentSet.h"

#include "multiwhiteboard/IMultiWBGraphicsHelper.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"

namespace fakes {

// Stands in for the whiteboard and its graphics helper so that a test can check what the container
// does with them. Each fake is built from a FakeComponentSet: its recorder gets the set's log and
// the class name, and its results are fetched from the set by that same name. Calls such as
// Initialize, Create and Destroy go through the recorder, which supplies their return value. The
// remaining board and drawing operations return fixed values and leave no trace in the log.
class FakeWhiteBoard : public multiwhiteboard::IWMultiWhiteBoard
{
public:
    static constexpr const char* kClassName = "MultiWhiteBoard";
    explicit FakeWhiteBoard(FakeComponentSet& set) : m_name(kClassName), m_calls(&set.log, kClassName)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeWhiteBoard() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The pointer is checked first because the next statement writes through it. Only the
        // whiteboard's own id matches: a query for IUnknown gets a null pointer and E_NOINTERFACE,
        // just as an unrelated id does.
        if (!out)
            return E_POINTER;
        *out = iid == multiwhiteboard::IID_IWMultiWhiteBoard ? static_cast<IWMultiWhiteBoard*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    // The counts are constants, so Release never reaches 0 and never deletes the fake. Whoever
    // created the object has to destroy it.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager) override
    {
        return m_calls.Call("Initialize", sessionManager, fileManager);
    }
    HRESULT Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t checkCode, uint16_t appId,
                   const char* serverAddr, const char* tempFolder, multiwhiteboard::IMultiWhiteBoardNotify* notify) override
    {
        // Of the room GUID only Data1 is logged, so two rooms that differ in the other fields look
        // alike in the log. The notify pointer is just one more recorded argument; the fake makes
        // no callback on it.
        return m_calls.Call("Create", openType, static_cast<uint32_t>(roomId.Data1), userId, checkCode, appId,
                            serverAddr, tempFolder, notify);
    }
    HRESULT Destroy() override { return m_calls.Call("Destroy"); }
    HRESULT SetAccessMode(uint32_t mode) override { return m_calls.Call("SetAccessMode", mode); }
    HRESULT SetWBFolder(const char* folder) override { return m_calls.Call("SetWBFolder", folder); }
    HRESULT SetDefaultConvertDocOutType(uint32_t type) override
    {
        return m_calls.Call("SetDefaultConvertDocOutType", type);
    }

    // From here on nothing reaches the recorder. The HRESULT methods return 1, which differs from
    // S_OK but, being non-negative, is no failure by the COM convention.
    HRESULT SetParentGuid(const GUID&) override { return 1; }
    const char* GetFileFilter(uint32_t) override { return ""; }
    HRESULT SetDefaultDownloadPageCount(uint32_t) override { return 1; }
    uint32_t GetCount() override { return 0; }
    HRESULT Clear() override { return 1; }
    HRESULT Close(uint32_t) override { return 1; }
    // Both open calls hand back 0, in step with GetCount, which reports no boards whatever was
    // opened before.
    uint32_t Open1(const char*, const int32_t*, uint32_t) override { return 0; }
    uint32_t Open2(const WFILELISTITEM*) override { return 0; }
    HRESULT UploadDocument(uint32_t, bool) override { return 1; }
    HRESULT SetBkColorIndex(uint32_t, int32_t) override { return 1; }
    HRESULT SetCurPage(uint32_t, int32_t) override { return 1; }
    HRESULT SetCurZoom(uint32_t, int32_t) override { return 1; }
    HRESULT SetRotateAngle(uint32_t, int32_t) override { return 1; }
    HRESULT SetScroll(uint32_t, const multiwhiteboard::WBPoint&) override { return 1; }
    HRESULT SetActive(uint32_t, bool) override { return 1; }
    HRESULT SetIndicator(uint32_t, const multiwhiteboard::WBPoint&) override { return 1; }
    HRESULT AddObject(uint32_t, int32_t, multiwhiteboard::WBGraphicsObj*) override { return 1; }
    HRESULT ModifyObject(uint32_t, int32_t, multiwhiteboard::WBGraphicsObj*) override { return 1; }
    HRESULT DelObject(uint32_t, int32_t, uint32_t) override { return 1; }

    std::string m_name;

private:
    CallRecorder m_calls;
};

// The helper's counterpart of the whiteboard fake. When both are built from one set they share its
// log, so a test can check the order of calls across the two, such as which was destroyed first.
class FakeGraphicsHelper : public multiwhiteboard::IMultiWBGraphicsHelper
{
public:
    static constexpr const char* kClassName = "MultiWBGraphicsHelper";
    explicit FakeGraphicsHelper(FakeComponentSet& set) : m_name(kClassName), m_calls(&set.log, kClassName)
    {
        m_calls.SetResults(set.ResultsFor(kClassName));
    }
    virtual ~FakeGraphicsHelper() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = iid == multiwhiteboard::IID_IMultiWBGraphicsHelper ? static_cast<IMultiWBGraphicsHelper*>(this)
                                                                   : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    HRESULT Initialize(IUnknown* whiteboard) override { return m_calls.Call("Initialize", whiteboard); }
    HRESULT Destroy() override { return m_calls.Call("Destroy"); }

    using Obj = multiwhiteboard::WBGraphicsObj;
    // No drawing object ever exists here: allocation gives null, and so do the Modify methods
    // below, which leave the caller's pointer as it was.
    Obj* AllocEmptyWBGraphicsObj(int32_t) override { return nullptr; }
    Obj* AllocWBGraphicsObj(const Obj*) override { return nullptr; }
    HRESULT FreeWBGraphincsObj(Obj**) override { return 1; }
    Obj* ModifyPointAttributes(Obj**, const std::vector<multiwhiteboard::WBPoint>*, const int32_t*,
                               const uint32_t*) override
    {
        return nullptr;
    }
    Obj* ModifyLineAttributes(Obj**, const int32_t*) override { return nullptr; }
    Obj* ModifyPlaneAttributes(Obj**, const int32_t*, const uint32_t*, const int32_t*) override { return nullptr; }
    Obj* ModifyTextAttributes(Obj**, const char*, const uint32_t*, const multiwhiteboard::WBFont*) override
    {
        return nullptr;
    }
    Obj* ModifyPictureAttributes(Obj**, const char*, const uint32_t*, const uint32_t*) override { return nullptr; }
    int32_t GetDefaultLineStyle() override { return 0; }
    int32_t GetDefaultLineWidth() override { return 0; }
    // The colour is not written, so the caller's variable keeps what it held before the call. The
    // other colour getters and GetDefaultFont do the same.
    HRESULT GetDefaultLineColor(uint32_t*) override { return 1; }
    int32_t GetDefaultFillMode() override { return 0; }
    int32_t GetDefaultFillStyle() override { return 0; }
    HRESULT GetDefaultFillColor(uint32_t*) override { return 1; }
    HRESULT GetDefaultTextColor(uint32_t*) override { return 1; }
    HRESULT GetDefaultFont(multiwhiteboard::WBFont*) override { return 1; }

    std::string m_name;

private:
    CallRecorder m_calls;
};

} // namespace fakes
