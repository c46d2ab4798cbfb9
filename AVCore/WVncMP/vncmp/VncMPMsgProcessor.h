// The desktop-share framing on one session: writes the login and bye messages, cuts blocks of
// the RFB stream into numbered data pieces, holds pieces the session cannot take yet in a send
// queue, and parses every received message into a call of the reader. The host and the viewer
// each own one per share and call it from their own thread only; it has no lock.
#pragma once

#include "WVncMP/vncmp/BlockReassembler.h"
#include "framework/IMemoryAllocator.h"
#include "sessionmanager/isessionmanager.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace vncmp {

class IVncMPMsgReader;

class CVncMPMsgProcessor
{
public:
    CVncMPMsgProcessor() = default;
    ~CVncMPMsgProcessor();
    CVncMPMsgProcessor(const CVncMPMsgProcessor&) = delete;
    CVncMPMsgProcessor& operator=(const CVncMPMsgProcessor&) = delete;

    // Binds the processor to a session; received blocks of several pieces are collected in a
    // buffer of capacity bytes. False, changing nothing, for an empty pointer or session 0.
    bool Init(ISessionManager2* sessionManager, IMemoryAllocator* allocator, IVncMPMsgReader* reader,
              uint16_t sessionId, uint32_t capacity);

    // Sends one block of the RFB stream (fewer than kBlockLengthLimit bytes) as numbered pieces.
    // Once the session refuses a piece for now, that piece and every later one wait in the send
    // queue, in order, until FlushQueue sends them.
    void Write(const void* data, uint32_t length);
    // Sends what waits, in order, until the session refuses; called on its send-ready event.
    void FlushQueue();
    size_t GetQueuedCount() const { return m_queue.size(); }
    uint32_t GetQueuedBytes() const { return m_queuedBytes; }

    // One received session message; the reader's result, or 0 for a message that is ignored
    // (unknown type, or not of its type's exact length).
    int32_t ParseMessage(const uint8_t* data, uint32_t length);

    // The fixed messages, sent at once (never queued); the session's result.
    HRESULT SendHostLogin(const GUID& shareId, uint32_t localUserId, uint32_t checkCode);
    HRESULT SendHostBye(const GUID& shareId, uint32_t localUserId);
    HRESULT SendViewLogin(const GUID& shareId, uint32_t localUserId, uint32_t remoteUserId, uint32_t checkCode);
    HRESULT SendViewBye(const GUID& shareId, uint32_t localUserId, uint32_t remoteUserId);

    // Drops the send queue and the buffers and starts the numbering again; the session binding
    // stays, and a later Init may bind it anew.
    void Destroy();

private:
    struct BufferRelease
    {
        void operator()(IWBuffer* buffer) const { buffer->Release(); }
    };
    using BufferPtr = std::unique_ptr<IWBuffer, BufferRelease>;

    // A buffer of exactly size bytes at the back of the send queue, for the caller to fill;
    // null when none can be had.
    uint8_t* Enqueue(uint32_t size);
    // The buffer direct sends are built in, made on first use.
    uint8_t* SendBuffer();
    HRESULT SendFixed(const uint8_t* message, uint32_t size);

    ISessionManager2* m_sessionManager = nullptr;
    IMemoryAllocator* m_allocator = nullptr;
    IVncMPMsgReader* m_reader = nullptr;
    uint16_t m_sessionId = 0;
    uint16_t m_sendSequence = 0;
    std::deque<BufferPtr> m_queue;
    uint32_t m_queuedBytes = 0;
    BufferPtr m_sendBuffer;
    BlockReassembler m_reassembler;
};

} // namespace vncmp
