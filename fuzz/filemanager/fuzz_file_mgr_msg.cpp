// Arbitrary text as a reply of the file server (plain payload, or compressed when the first
// byte's low bit is set, so the zlib path sees the same inputs) through ProcessMsg, with a
// reader that traps when a record or text it is handed breaks its field's limits.
#include "ConfPayload.h"

#include "fakes/NullSessionManager.h"
#include "filemanager/FileMgrMsgProcessor.h"
#include "filemanager/IFileMgrMsgReader.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <optional>
#include <vector>

namespace {

// The array reference lets N come from the field itself. wcsnlen stops after N characters, so a
// field without a terminator gives N and traps instead of being read past its end; the longest
// text that passes has N - 1 characters.
template <size_t N>
void CheckText(const wchar_t (&field)[N])
{
    if (wcsnlen(field, N) >= N)
        __builtin_trap();
}

template <size_t N>
void CheckText(const char (&field)[N])
{
    if (strnlen(field, N) >= N)
        __builtin_trap();
}

// A link arrives as a bare pointer, so its bound is borrowed from the record field of the same
// kind. Null passes; a length equal to the field's size traps, because no room would be left for
// the terminator.
void CheckLink(const char* link)
{
    if (link && std::strlen(link) >= sizeof(WFILELISTITEM::szServerAddrLink))
        __builtin_trap();
}

void CheckItem(const WFILELISTITEM* item)
{
    CheckText(item->szDisplayName);
    CheckText(item->szFileName);
    CheckText(item->szExtName);
    CheckText(item->szFileUrl);
    CheckText(item->szServerAddrLink);
}

// Handlers that get neither a record nor a text check nothing, and GUID pointers are not followed.
class CheckingReader final : public IFileMgrMsgReader
{
public:
    bool OnLoginRep(uint32_t, uint16_t, uint8_t, uint8_t) override { return true; }
    bool OnSendFileRep(const GUID*, int32_t, uint32_t, uint16_t, const char* link) override
    {
        CheckLink(link);
        return true;
    }
    bool OnAddFileRep(const GUID*, int32_t) override { return true; }
    bool OnAddFile(const WFILELISTITEM* item) override
    {
        CheckItem(item);
        return true;
    }
    bool OnDeleteFileRep(const GUID*, int32_t) override { return true; }
    bool OnDeleteFile(const GUID*) override { return true; }
    bool OnAddDir(const WFILELISTITEM* item) override
    {
        CheckItem(item);
        return true;
    }
    bool OnDeleteDir(const GUID*) override { return true; }
    bool OnAddDirRep(const GUID*, int32_t) override { return true; }
    bool OnDeleteDirRep(const GUID*, int32_t) override { return true; }
    bool OnRenameRep(const GUID*, const wchar_t* name, int32_t) override
    {
        // Null passes, and 1039 characters is the longest name accepted.
        if (name && std::wcslen(name) >= 1040)
            __builtin_trap();
        return true;
    }
    bool OnMoveFileRep(const GUID*, const GUID*, int32_t) override { return true; }
    bool OnConvertFile(const FileConvertState* state) override
    {
        CheckText(state->szExtName);
        CheckText(state->szFileUrl);
        CheckText(state->szServerAddrLink);
        return true;
    }
    bool OnRecvFileRep(const GUID*, int32_t, uint32_t, uint16_t, const char* link) override
    {
        CheckLink(link);
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The bytes 02 61 become the plain payload 00 61, while 01 61 becomes 01 followed by the zlib
    // stream of 61. An input that yields no payload ends the run here.
    const std::optional<std::vector<uint8_t>> payload = ConfPayload(data, size);
    if (!payload)
        return 0;
    // Replies only: the session manager serves nothing.
    static NullSessionManager sessions;
    // The reader and the processor live across inputs, and Bind runs only on the first input that
    // yields a payload. Both objects handed to Bind are constructed before the processor, so they
    // are also destroyed after it.
    static CheckingReader reader;
    static CFileMgrMsgProcessor processor;
    static const bool bound = processor.Bind(&sessions, &reader);
    if (!bound)
        __builtin_trap();
    processor.ProcessMsg(payload->data(), static_cast<uint32_t>(payload->size()));
    return 0;
}
