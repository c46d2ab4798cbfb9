// Owning pointer to a component interface: holds one reference and gives it back when it lets go.
#pragma once

#include <utility>

namespace FRAMEWORKSDK {

template <typename TInterface>
class CFramePtr
{
public:
    CFramePtr() = default;
    // Takes over a reference the caller already holds (as handed out by QueryInterface).
    static CFramePtr Adopt(TInterface* p)
    {
        CFramePtr ptr;
        ptr.m_p = p;
        return ptr;
    }
    // Takes a reference of its own.
    explicit CFramePtr(TInterface* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CFramePtr(const CFramePtr& other) : CFramePtr(other.m_p) {}
    CFramePtr(CFramePtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CFramePtr& operator=(CFramePtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CFramePtr() { Reset(); }

    void Reset()
    {
        if (TInterface* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    // Gives up the reference without releasing it.
    TInterface* Detach() { return std::exchange(m_p, nullptr); }
    // A void** out parameter for QueryInterface-style calls, valid to the end of the statement;
    // drops what was held first.
    class OutParam
    {
    public:
        explicit OutParam(TInterface*& target) : m_target(target) {}
        ~OutParam() { m_target = static_cast<TInterface*>(m_value); }
        OutParam(const OutParam&) = delete;
        OutParam& operator=(const OutParam&) = delete;
        operator void**() { return &m_value; }

    private:
        TInterface*& m_target;
        void* m_value = nullptr;
    };
    OutParam Out()
    {
        Reset();
        return OutParam(m_p);
    }
    // A typed out parameter (Alloc-style calls); drops what was held first.
    TInterface** OutTyped()
    {
        Reset();
        return &m_p;
    }

    TInterface* Get() const { return m_p; }
    TInterface* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    TInterface* m_p = nullptr;
};

} // namespace FRAMEWORKSDK
