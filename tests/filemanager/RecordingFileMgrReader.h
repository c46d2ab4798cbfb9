// A reply reader that writes each call down as one line of text, so a test can compare what
// a reply produced with one expected string.
#pragma once

#include "filemanager/IFileMgrMsgReader.h"
#include "wbase/WSysUtil.h"

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace filemgrtest {

inline std::string GuidText(const GUID* guid)
{
    // Braces, hyphens and 32 hex digits make 38 characters, which leaves room for the terminator.
    char text[40] = {};
    WBASELIB::GUIDToString(guid, text, sizeof(text));
    return text;
}

inline std::string Utf8(const wchar_t* text)
{
    if (!text)
        return "null";
    std::string out;
    for (; *text; ++text)
    {
        const auto c = static_cast<uint32_t>(*text);
        if (c < 0x80)
            out += static_cast<char>(c);
        else
        {
            // Holds the two-character prefix, at most eight hex digits of a 32-bit value and the
            // terminator.
            char hex[16];
            std::snprintf(hex, sizeof(hex), "\\u%x", c);
            out += hex;
        }
    }
    return out;
}

// Each callback formats its arguments into one line and hands it to Add(), so the order of calls
// shows the order in which replies were reported. Records and conversion states are too large for
// a line: the line names the GUID, and a full copy is kept beside it.
class RecordingFileMgrReader final : public IFileMgrMsgReader
{
public:
    std::vector<std::string> calls;
    // Files and folders share this list in the order they arrived; the lines in calls tell which
    // is which.
    std::vector<WFILELISTITEM> items;
    std::vector<FileConvertState> states;
    // Returned by every callback. A test sets it to false to see what the caller does when its
    // reader refuses.
    bool answer = true;

    bool OnLoginRep(uint32_t userId, uint16_t result, uint8_t right, uint8_t enableSaveFile) override
    {
        return Add("Login(" + std::to_string(userId) + "," + std::to_string(result) + "," + std::to_string(right) +
                   "," + std::to_string(enableSaveFile) + ")");
    }
    bool OnSendFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override
    {
        // Gives the same argument list as OnRecvFileRep; only the word in front tells an upload
        // reply from a download reply.
        return Add("SendFile(" + Transfer(guid, result, checkCode, appId, addrLink) + ")");
    }
    bool OnAddFileRep(const GUID* guid, int32_t result) override { return Add("AddFileRep(" + Rep(guid, result) + ")"); }
    bool OnAddFile(const WFILELISTITEM* item) override
    {
        // Copied by value, so a test can look at the fields after the callback has returned.
        items.push_back(*item);
        return Add("AddFile(" + GuidText(&item->guidFile) + ")");
    }
    bool OnDeleteFileRep(const GUID* guid, int32_t result) override
    {
        return Add("DeleteFileRep(" + Rep(guid, result) + ")");
    }
    bool OnDeleteFile(const GUID* guid) override { return Add("DeleteFile(" + GuidText(guid) + ")"); }
    bool OnAddDir(const WFILELISTITEM* item) override
    {
        items.push_back(*item);
        return Add("AddDir(" + GuidText(&item->guidFile) + ")");
    }
    bool OnDeleteDir(const GUID* guid) override { return Add("DeleteDir(" + GuidText(guid) + ")"); }
    bool OnAddDirRep(const GUID* guid, int32_t result) override { return Add("AddDirRep(" + Rep(guid, result) + ")"); }
    bool OnDeleteDirRep(const GUID* guid, int32_t result) override
    {
        return Add("DeleteDirRep(" + Rep(guid, result) + ")");
    }
    bool OnRenameRep(const GUID* guid, const wchar_t* name, int32_t result) override
    {
        return Add("Rename(" + GuidText(guid) + "," + Utf8(name) + "," + std::to_string(result) + ")");
    }
    bool OnMoveFileRep(const GUID* guid, const GUID* parent, int32_t result) override
    {
        return Add("Move(" + GuidText(guid) + "," + GuidText(parent) + "," + std::to_string(result) + ")");
    }
    bool OnConvertFile(const FileConvertState* state) override
    {
        states.push_back(*state);
        // The line shows the GUID and the status only; the other fields have to be checked in
        // states.
        return Add("Convert(" + GuidText(&state->guidFile) + "," + std::to_string(state->nConvertStatus) + ")");
    }
    bool OnRecvFileRep(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                       const char* addrLink) override
    {
        return Add("RecvFile(" + Transfer(guid, result, checkCode, appId, addrLink) + ")");
    }

private:
    // The call is recorded before the answer is returned, so a refused call appears in the list
    // too.
    bool Add(std::string call)
    {
        calls.push_back(std::move(call));
        return answer;
    }
    static std::string Rep(const GUID* guid, int32_t result) { return GuidText(guid) + "," + std::to_string(result); }
    static std::string Transfer(const GUID* guid, int32_t result, uint32_t checkCode, uint16_t appId,
                                const char* addrLink)
    {
        // A missing address is written as null, since building a string from a null pointer is
        // undefined.
        return Rep(guid, result) + "," + std::to_string(checkCode) + "," + std::to_string(appId) + "," +
               (addrLink ? addrLink : "null");
    }
};

} // namespace filemgrtest
