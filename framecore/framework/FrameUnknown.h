// The reference-counted, aggregatable base of every component and the program-wide count of
// live component objects.
//
// A component implements each of its interfaces' QueryInterface, AddRef and Release by calling
// the same operation on GetOwner(): for a component on its own that reaches its non-delegating
// methods below, for an aggregated one the outer object, which then owns the count.
#pragma once

#include "framework/IUnknown.h"

#include <atomic>
#include <cstdint>

namespace FRAMEWORKSDK {

// Live CFrameUnknown objects of the whole program; modules can be unloaded only at 0.
extern std::atomic<int32_t> FrameObjectCount;

class INonDelegatingUnknown
{
public:
    virtual HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) = 0;
    virtual uint32_t NonDelegatingAddRef() = 0;
    virtual uint32_t NonDelegatingRelease() = 0;
    virtual ~INonDelegatingUnknown() = default;
};

class CFrameBaseObject
{
};

class CFrameUnknown : public INonDelegatingUnknown, public CFrameBaseObject
{
public:
    // outer: the controlling unknown when aggregated, else null. framework: the framework
    // object's unknown given at creation, kept (not counted) for reaching its services later.
    // The name is for the reader of the code only.
    CFrameUnknown(const char* name, IUnknown* outer, IUnknown* framework);
    ~CFrameUnknown() override;
    CFrameUnknown(const CFrameUnknown&) = delete;
    CFrameUnknown& operator=(const CFrameUnknown&) = delete;

    // Serves IID_IUnknown with this object's non-delegating unknown; overrides add their
    // interfaces and end with this answer.
    HRESULT NonDelegatingQueryInterface(REFIID iid, void** out) override;
    uint32_t NonDelegatingAddRef() override;
    // The release that reaches 0 deletes the object.
    uint32_t NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return m_pOwner; }
    IUnknown* GetFramework() const { return m_pFramework; }

    // Calls OnFrameExit on every live object made with this framework pointer that asked for
    // it, each kept alive by a reference of its own meanwhile, the newest first (components are
    // handed those made before them: a file transfer its session manager), so each stops while
    // what it uses still runs; the framework object does so before it releases the services
    // (network, timers, memory pools) those objects use.
    static void RunFrameExit(IUnknown* framework);

    // Hands out an interface pointer with a reference taken through it, so the count goes to
    // the interface's owner.
    template <typename TInterface>
    static HRESULT GetInterface(TInterface* iface, void** out)
    {
        if (!out)
            return E_POINTER;
        *out = iface;
        iface->AddRef();
        return S_OK;
    }

protected:
    // Lowers the count without acting on it, for objects whose life ends otherwise. Returns the
    // new count.
    uint32_t DropRef() { return m_nRef.fetch_sub(1, std::memory_order_acq_rel) - 1; }

    // Asks for OnFrameExit when the framework ends before this object does: a component that
    // runs threads or holds sockets stops there, while the network and the pools still exist.
    // An aggregated object is not enrolled; its outer object decides.
    void JoinFrameExit();
    // Runs on the exiting thread, possibly while the object's own users still call it.
    virtual void OnFrameExit() {}

private:
    // The non-delegating methods seen as an IUnknown: the owner of an object that is not
    // aggregated, and what IID_IUnknown hands out.
    class NonDelegatingFace final : public IUnknown
    {
    public:
        explicit NonDelegatingFace(CFrameUnknown* self) : m_pSelf(self) {}
        HRESULT QueryInterface(REFIID iid, void** out) override
        {
            return m_pSelf->NonDelegatingQueryInterface(iid, out);
        }
        uint32_t AddRef() override { return m_pSelf->NonDelegatingAddRef(); }
        uint32_t Release() override { return m_pSelf->NonDelegatingRelease(); }

    private:
        CFrameUnknown* m_pSelf;
    };

    // Takes a reference unless the count has already reached 0 (the object is going).
    bool TryAddRef();
    void LeaveFrameExit();

    NonDelegatingFace m_self;
    IUnknown* m_pOwner;
    std::atomic<uint32_t> m_nRef{0};
    IUnknown* m_pFramework;
    std::atomic<bool> m_bExitEnrolled{false};
};

} // namespace FRAMEWORKSDK
