// The desktop-share framing and the viewer's reader as a hostile server meets them: the input
// is a run of session messages (u16 little-endian length, then the message), each parsed by
// a framing processor (byte 0, bit 0: the host's capacity of 2,048 bytes, else 256 KiB, which
// holds blocks of several pieces as the viewer's 4 MiB does and costs each run far less); the
// blocks it hands on are read, in order, by the viewer's message reader. Whatever arrives may
// be dropped or end the reading with an exception, never more.
#include "WVncMP/rdr/Exception.h"
#include "WVncMP/rdr/MemInStream.h"
#include "WVncMP/rfb/LogWriter.h"
#include "WVncMP/rfb/messages/CMsgHandler.h"
#include "WVncMP/rfb/pixels/PixelFormat.h"
#include "WVncMP/vncmp/IVncMPMsgReader.h"
#include "WVncMP/vncmp/VNCClientMsgReader.h"
#include "WVncMP/vncmp/VncMPMsgProcessor.h"
#include "fakes/NullSessionManager.h"
#include "framework/MemoryAllocator.h"

#include <cstdint>
#include <vector>

namespace {

// Blocks kept for the reader, at most this many bytes of them.
constexpr size_t kMaxKept = 8u << 20;

class KeepingReader : public vncmp::IVncMPMsgReader
{
public:
    int32_t OnVncData(const uint8_t* data, uint32_t length) override
    {
        if (stream.size() + length <= kMaxKept)
            stream.insert(stream.end(), data, data + length);
        return 0;
    }
    std::vector<uint8_t> stream;
};

class FuzzViewHandler : public rfb::CMsgHandler, public vncview::CMsgHandlerEx
{
public:
    FuzzViewHandler()
    {
        cp.width = 1280;
        cp.height = 720;
        cp.setPF(rfb::PixelFormat(32, 24, false, true, 255, 255, 255, 16, 8, 0));
    }
    void serverPixelFormatChanged(const rfb::PixelFormat& pf) override { cp.setPF(pf); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool quiet = rfb::LogWriter::setLogParams("*::0");
    (void)quiet;
    static CMemoryAllocator* allocator = [] {
        auto* pool = new CMemoryAllocator(nullptr);
        pool->Init(128, 1 << 20, 2);
        return pool;
    }();

    NullSessionManager session;
    KeepingReader reader;
    vncmp::CVncMPMsgProcessor processor;
    processor.Init(&session, allocator, &reader, 1, (data[0] & 1) ? 2048 : 262144);
    size_t at = 1;
    while (at + 2 <= size) {
        const size_t length = data[at] | (data[at + 1] << 8);
        at += 2;
        const size_t take = length < size - at ? length : size - at;
        processor.ParseMessage(data + at, static_cast<uint32_t>(take));
        at += take;
    }

    rdr::MemInStream in(reader.stream.data(), reader.stream.size());
    FuzzViewHandler handler;
    vncview::CVNCClientMsgReader viewer(&handler, &handler, &in, [] { return 0u; });
    try {
        while (in.avail() > 0)
            viewer.readMsg();
    } catch (const rdr::Exception&) {
    }
    return 0;
}
