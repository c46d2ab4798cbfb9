// Stand-ins around the desktop-share framing: a session that records what it takes and answers
// scripted results, the framework's allocator that can be told to refuse, and a reader that
// records every message the framing hands on.
#pragma once

#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VncMPWire.h"
#include "fakes/NullSessionManager.h"
#include "framework/MemoryAllocator.h"
#include "sessionmanager/sessiondefine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace vncmptest {

using Message = std::vector<uint8_t>;

// Keeps every message it accepts; the scripted results answer the next calls in order (S_OK
// once the script is used up), and only a call answered with S_OK keeps its message.
class ScriptedShareSession : public NullSessionManager
{
public:
    HRESULT SendData(uint16_t session, const uint8_t* data, int32_t length) override
    {
        ++calls;
        sessions.push_back(session);
        HRESULT hr = S_OK;
        if (!script.empty()) {
            hr = script.front();
            script.pop_front();
        }
        if (hr == S_OK)
            sent.emplace_back(data, data + length);
        return hr;
    }

    std::deque<HRESULT> script;
    std::vector<Message> sent;
    std::vector<uint16_t> sessions;
    size_t calls = 0;
};

// The framework's pooled allocator, refusing the next `refusals` requests.
class RefusingAllocator : public IMemoryAllocator
{
public:
    RefusingAllocator() { m_pool.Init(128, 1 << 20, 2); }

    HRESULT QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    HRESULT Alloc(uint32_t size, IWBuffer** out) override
    {
        ++requests;
        if (refusals > 0) {
            --refusals;
            *out = nullptr;
            return E_OUTOFMEMORY;
        }
        return m_pool.Alloc(size, out);
    }

    int refusals = 0;
    int requests = 0;

private:
    CMemoryAllocator m_pool{nullptr};
};

// One call of the reader: its name and its values in the order of the signature, with the
// identifier it pointed at.
struct ReaderCall
{
    std::string name;
    std::vector<uint32_t> values;
    GUID shareId{};

    friend bool operator==(const ReaderCall& a, const ReaderCall& b)
    {
        return a.name == b.name && a.values == b.values && a.shareId == b.shareId;
    }
};

class RecordingShareReader : public vncmp::IVncMPMsgReader
{
public:
    int32_t OnHostLoginRep(const uint8_t* id, uint32_t value, uint16_t result, uint8_t version) override
    {
        return Record("HostLoginRep", id, {value, result, version});
    }
    int32_t OnHostBye(const uint8_t* id, uint32_t user) override { return Record("HostBye", id, {user}); }
    int32_t OnViewLoginRep(const uint8_t* id, uint32_t first, uint32_t second, uint16_t result) override
    {
        return Record("ViewLoginRep", id, {first, second, result});
    }
    int32_t OnViewBye(const uint8_t* id, uint32_t first, uint32_t second) override
    {
        return Record("ViewBye", id, {first, second});
    }
    int32_t OnVncData(const uint8_t* data, uint32_t length) override
    {
        blocks.emplace_back(data, data + length);
        return result;
    }
    int32_t OnFeedBack(uint16_t total, uint16_t weak, uint16_t delay, uint16_t cmd) override
    {
        calls.push_back({"FeedBack", {total, weak, delay, cmd}, {}});
        return result;
    }

    std::vector<ReaderCall> calls;
    std::vector<Message> blocks;
    int32_t result = 0; // what every operation answers

private:
    int32_t Record(const char* name, const uint8_t* id, std::vector<uint32_t> values)
    {
        calls.push_back({name, std::move(values), vncmp::GetShareId(id)});
        return result;
    }
};

// One data piece as the framing writes it, its payload filled with `fill`.
inline Message DataPiece(uint16_t sequence, uint8_t count, uint8_t index, size_t payload, uint8_t fill)
{
    Message m(vncmp::kDataHeadLength + payload, fill);
    vncmp::PutU16(m.data(), vncmp::VNCMP_MSG_DATA);
    vncmp::PutU16(m.data() + 2, sequence);
    m[4] = count;
    m[5] = index;
    return m;
}

} // namespace vncmptest
