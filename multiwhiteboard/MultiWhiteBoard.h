// The whiteboard component ("MultiWhiteBoard"): the one door to the whiteboard core. It holds
// the session manager and file manager it was given and forwards every operation to the core
// it creates in Initialize. Meant for one caller thread; the core does its own queueing.
#pragma once

#include "confproto/IFileManager.h"
#include "framework/FrameUnknown.h"
#include "multiwhiteboard/IMultiWBCore.h"
#include "multiwhiteboard/IWMultiWhiteBoard.h"

namespace multiwhiteboard {

class IMultiWhiteBoardImp : public FRAMEWORKSDK::CFrameUnknown, public IWMultiWhiteBoard
{
public:
    using CoreFactory = IMultiWBCore* (*)();

    // The class table's create function. Null without hr; null and E_FAIL without a framework.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework, HRESULT* hr);
    ~IMultiWhiteBoardImp() override;

    // Tests give a core of their own; the factory's cores are destroyed with DestroyMultiWBCore.
    void SetCoreFactoryForTesting(CoreFactory factory) { m_core_factory = factory; }

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* sessionManager, IUnknown* fileManager) override;
    HRESULT Create(int32_t openType, const GUID& roomId, uint32_t userId, uint32_t secondLogin, uint16_t appId,
                   const char* serverAddr, const char* tempFolder, IMultiWhiteBoardNotify* notify) override;
    HRESULT Destroy() override;
    HRESULT SetAccessMode(uint32_t mode) override;
    HRESULT SetParentGuid(const GUID& parent) override;
    const char* GetFileFilter(uint32_t flags) override;
    HRESULT SetWBFolder(const char* folder) override;
    HRESULT SetDefaultConvertDocOutType(uint32_t type) override;
    HRESULT SetDefaultDownloadPageCount(uint32_t count) override;
    uint32_t GetCount() override;
    HRESULT Clear() override;
    HRESULT Close(uint32_t id) override;
    uint32_t Open1(const char* path, const int32_t* pictureSize, uint32_t pictureLength) override;
    uint32_t Open2(const WFILELISTITEM* item) override;
    HRESULT UploadDocument(uint32_t id, bool saveInServer) override;
    HRESULT SetBkColorIndex(uint32_t id, int32_t index) override;
    HRESULT SetCurPage(uint32_t id, int32_t page) override;
    HRESULT SetCurZoom(uint32_t id, int32_t zoom) override;
    HRESULT SetRotateAngle(uint32_t id, int32_t direction) override;
    HRESULT SetScroll(uint32_t id, const WBPoint& point) override;
    HRESULT SetActive(uint32_t id, bool active) override;
    HRESULT SetIndicator(uint32_t id, const WBPoint& point) override;
    HRESULT AddObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override;
    HRESULT ModifyObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override;
    HRESULT DelObject(uint32_t id, int32_t page, uint32_t objId) override;

private:
    IMultiWhiteBoardImp(IUnknown* outer, IUnknown* framework);
    // The framework ends: the core goes (its worker, its session, its transfers, and the
    // framework's allocator it holds) while the session and file managers still run; later
    // operations are refused. The exit counts as a call of the owner's thread.
    void OnFrameExit() override;
    void DestroyCore();

    IUnknown* m_framework;
    ISessionManager2* m_session_manager = nullptr;
    IFileManager* m_file_manager = nullptr;
    IMultiWBCore* m_core = nullptr;
    CoreFactory m_core_factory = &CreateMultiWBCore;
    bool m_exited = false;
};

} // namespace multiwhiteboard
