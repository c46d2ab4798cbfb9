// A heap-backed IMemoryAllocator for the session layer's tests: it counts live buffers so that
// a leaked or doubly released packet shows, and it can be told to refuse allocations.
#pragma once

#include "framework/IMemoryAllocator.h"

#include <atomic>
#include <cstring>
#include <vector>

// Reference-counted like a real buffer: the creator holds the first reference and the last Release
// deletes the object. The private destructor keeps tests from putting one on the stack or deleting
// it directly.
class FakeBuffer final : public IWBuffer
{
public:
    // The counter belongs to the allocator, which must therefore outlive its buffers.
    FakeBuffer(uint32_t capacity, std::atomic<int>* live) : m_data(capacity), m_pLive(live) { ++*m_pLive; }

    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++m_nRef; }
    uint32_t Release() override
    {
        // The result is kept in a local: only the thread that took the count to 0 deletes, and no
        // member may be read after that.
        const uint32_t n = --m_nRef;
        if (n == 0)
        {
            --*m_pLive;
            delete this;
        }
        return n;
    }
    HRESULT GetUserData(void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_pUser;
        return S_OK;
    }
    HRESULT SetUserData(void* value) override
    {
        m_pUser = value;
        return S_OK;
    }
    HRESULT GetDataLen(uint32_t* out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_nLen;
        return S_OK;
    }
    HRESULT SetDataLen(uint32_t length) override
    {
        m_nLen = length;
        return S_OK;
    }
    HRESULT GetBufferSize(uint32_t* out) override
    {
        if (!out)
            return E_POINTER;
        *out = static_cast<uint32_t>(m_data.size());
        return S_OK;
    }
    HRESULT GetBuffer(void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = m_data.data();
        return S_OK;
    }
    HRESULT SetData(const void* source, uint32_t length) override
    {
        if (!source)
            return E_POINTER;
        // Checked before the copy, so a refused call leaves the earlier bytes and length as they
        // were.
        if (length > m_data.size())
            return E_OUTOFMEMORY;
        std::memcpy(m_data.data(), source, length);
        m_nLen = length;
        return S_OK;
    }
    HRESULT AppendData(const void* source, uint32_t length) override
    {
        if (!source)
            return E_POINTER;
        // Summed in 64 bits: with 16 bytes held, a length of 0xFFFFFFF0 would wrap to 0 in 32 bits
        // and pass the check.
        if (static_cast<uint64_t>(m_nLen) + length > m_data.size())
            return E_OUTOFMEMORY;
        // An empty append skips the copy, as data() of an empty vector may be null.
        if (length)
            std::memcpy(m_data.data() + m_nLen, source, length);
        m_nLen += length;
        return S_OK;
    }

    // Copies the used length, not the capacity: 5 bytes set in a buffer of 16 give 5.
    std::vector<uint8_t> Bytes() const { return {m_data.begin(), m_data.begin() + m_nLen}; }

private:
    ~FakeBuffer() = default;

    std::vector<uint8_t> m_data;
    uint32_t m_nLen = 0;
    void* m_pUser = nullptr;
    std::atomic<uint32_t> m_nRef{1};
    std::atomic<int>* m_pLive;
};

class FakeAllocator final : public IMemoryAllocator
{
public:
    HRESULT QueryInterface(REFIID, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return ++refs; }
    // Never deletes, since the test owns the allocator; refs back at 1 means every borrower has
    // let go.
    uint32_t Release() override { return --refs; }
    HRESULT Alloc(uint32_t size, IWBuffer** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // Refused calls count too, so refusal lasts once it starts: with failAfter 2, calls 1 and
        // 2 succeed and call 3 and later ones fail.
        ++allocations;
        if (failAfter >= 0 && allocations > failAfter)
            return E_OUTOFMEMORY;
        *out = new FakeBuffer(size + extraCapacity, &live);
        return S_OK;
    }

    std::atomic<int> live{0};
    std::atomic<int> allocations{0};
    std::atomic<uint32_t> refs{1};
    int failAfter = -1;        // refuse every allocation after this many (-1: never)
    // Asking for 16 with 8 extra gives a buffer size of 24, which exposes code that takes the
    // capacity for the data length.
    uint32_t extraCapacity = 0; // pooled buffers are often larger than asked
};

// Reads through the interface alone, so it works for any IWBuffer. The caller keeps its reference,
// and b must not be null.
inline std::vector<uint8_t> BufferBytes(IWBuffer* b)
{
    void* p = nullptr;
    uint32_t len = 0;
    b->GetBuffer(&p);
    b->GetDataLen(&len);
    auto* bytes = static_cast<uint8_t*>(p);
    return {bytes, bytes + len};
}
