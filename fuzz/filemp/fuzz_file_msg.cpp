// Received file-transfer payloads: whatever the bytes, the reader reads only inside them, hands
// out NUL-terminated strings, sub-file names that fit their record and data that lies inside
// the payload.
#include "RecordingSessionManager.h"

#include "filemp/FileMsgProcessor.h"

#include <cstdlib>
#include <cstring>

namespace {

// One object stands behind both reader interfaces. begin and size describe the payload being
// processed and must be set before each ProcessMsg call, since the handlers measure against them.
class CheckingReaders : public CFileControlMsgReader, public CFileDataMsgReader
{
public:
    const uint8_t* begin = nullptr;
    size_t size = 0;

    bool OnBye(uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnSendLoginRep(uint32_t, uint32_t, uint16_t, const char* url, uint16_t) override
    {
        // A text held in the payload together with its terminator is at most size - 1 bytes long.
        Check(std::strlen(url) < size);
        return true;
    }
    bool OnRecvLoginRep(uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, const char* url, uint16_t) override
    {
        Check(std::strlen(url) < size);
        return true;
    }
    bool OnSendRep(uint32_t, uint32_t, uint32_t, uint32_t, uint16_t, uint16_t, uint16_t) override { return true; }
    bool OnRecvRep(uint32_t, uint32_t, uint32_t, uint32_t, const FILEMP_SUBFILE* sub, uint16_t, uint16_t) override
    {
        // strnlen keeps the scan inside the record even when the name has no terminator.
        Check(strnlen(sub->szName, sizeof(sub->szName)) <= FILEMP_MAX_NAME);
        return true;
    }
    bool OnSendOK(uint32_t, uint16_t) override { return true; }
    bool OnRecvOK(uint32_t, uint16_t) override { return true; }
    bool OnFileSeek(uint32_t, uint32_t, uint16_t) override { return true; }
    bool OnFileData(uint32_t, uint32_t, const uint8_t* data, uint32_t n, uint16_t) override
    {
        // With a size of 10, data at begin + 4 passes with n = 6 and aborts with n = 7.
        Check(data >= begin && data + n <= begin + size);
        // Touching each byte lets the sanitizer see the range; volatile keeps the loop from being
        // optimized away.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum = static_cast<uint8_t>(sum + data[i]);
        return true;
    }

private:
    static void Check(bool ok)
    {
        if (!ok)
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static RecordingSessionManager manager;
    static CheckingReaders readers;
    static CFileMsgProcessor processor;
    static const bool ready = processor.Init(&manager, &readers, &readers);
    (void)ready;
    // An exact copy, so that reading one byte past the payload is caught.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    // An empty input may come with a null pointer, which memcpy must not be given.
    if (size)
        std::memcpy(copy, data, size);
    // begin has to be the copy, not the fuzzer's own buffer, because OnFileData compares addresses
    // with the memory ProcessMsg reads. After the free it is stale until the next input sets it.
    readers.begin = copy;
    readers.size = size;
    processor.ProcessMsg(1, 2, copy, static_cast<uint32_t>(size), 3);
    std::free(copy);
    return 0;
}
