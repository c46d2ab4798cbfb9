// The graphics helper component behind IMultiWBGraphicsHelper.
#pragma once

#include "multiwhiteboard/IMultiWBGraphicsHelper.h"

#include "framework/FrameUnknown.h"

#include <mutex>

namespace multiwhiteboard {

// Joins two bases: CFrameUnknown supplies the component's identity and lifetime,
// IMultiWBGraphicsHelper the calls that create, copy, free and change drawing objects. Instances
// come from CreateInstance, and Initialize then attaches the whiteboard. Objects handed out belong
// to the caller and are not tracked here. The lock guards the whiteboard pointer alone, so threads
// that share one drawing object must agree among themselves.
class IMultiWBGraphicsHelperImp : public FRAMEWORKSDK::CFrameUnknown, public IMultiWBGraphicsHelper
{
public:
    // The class table's create function. Null without hr; null and E_FAIL without a framework.
    static FRAMEWORKSDK::INonDelegatingUnknown* CreateInstance(IUnknown* outer, IUnknown* framework,
                                                               HRESULT* hr);
    ~IMultiWBGraphicsHelperImp() override;

    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    // These three calls go to the owner, so that under an outer object the helper shares its
    // identity and reference count. NonDelegatingQueryInterface answers for the helper itself.
    HRESULT QueryInterface(REFIID iid, void** out) override { return GetOwner()->QueryInterface(iid, out); }
    uint32_t AddRef() override { return GetOwner()->AddRef(); }
    uint32_t Release() override { return GetOwner()->Release(); }

    HRESULT Initialize(IUnknown* whiteboard) override;
    HRESULT Destroy() override;
    WBGraphicsObj* AllocEmptyWBGraphicsObj(int32_t type) override;
    WBGraphicsObj* AllocWBGraphicsObj(const WBGraphicsObj* source) override;
    HRESULT FreeWBGraphincsObj(WBGraphicsObj** obj) override;
    // The modify calls change *obj in place and return that same pointer, so the result must not
    // be freed as a second object.
    WBGraphicsObj* ModifyPointAttributes(WBGraphicsObj** obj, const std::vector<WBPoint>* points,
                                         const int32_t* width, const uint32_t* color) override;
    WBGraphicsObj* ModifyLineAttributes(WBGraphicsObj** obj, const int32_t* style) override;
    WBGraphicsObj* ModifyPlaneAttributes(WBGraphicsObj** obj, const int32_t* fillMode,
                                         const uint32_t* fillColor, const int32_t* fillStyle) override;
    WBGraphicsObj* ModifyTextAttributes(WBGraphicsObj** obj, const char* text, const uint32_t* color,
                                        const WBFont* font) override;
    WBGraphicsObj* ModifyPictureAttributes(WBGraphicsObj** obj, const char* fileName,
                                           const uint32_t* streamPos, const uint32_t* streamLength) override;
    int32_t GetDefaultLineStyle() override;
    int32_t GetDefaultLineWidth() override;
    HRESULT GetDefaultLineColor(uint32_t* color) override;
    int32_t GetDefaultFillMode() override;
    int32_t GetDefaultFillStyle() override;
    HRESULT GetDefaultFillColor(uint32_t* color) override;
    HRESULT GetDefaultTextColor(uint32_t* color) override;
    HRESULT GetDefaultFont(WBFont* font) override;

private:
    // Private: CreateInstance is the way in, and it refuses a null framework before this runs.
    IMultiWBGraphicsHelperImp(IUnknown* outer, IUnknown* framework);

    // The whiteboard given to Initialize, kept with a reference; guarded because a second
    // Initialize may come from another thread than the release.
    std::mutex m_lock;
    IUnknown* m_pWhiteBoard = nullptr;
};

} // namespace multiwhiteboard
