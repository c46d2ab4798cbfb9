// Stand-ins for the neighbours of a board until the real ones exist: a notify that records each
// call as one line, a small container of boards by id, a file manager that records calls, and
// a writer that records each message it is asked to send.
#pragma once

#include "multiwhiteboard/IMultiWBContainer.h"
#include "multiwhiteboard/IMultiWBFileManager.h"
#include "multiwhiteboard/IMultiWhiteBoardNotify.h"
#include "multiwhiteboard/IXMLDocMsgWriter.h"
#include "multiwhiteboard/container/WBContainer.h"
#include "multiwhiteboard/graphics/WBGraphics.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wbtest {

using namespace multiwhiteboard;

// A null GUID gives an empty string, not a marker, so a recorded line then shows two spaces in a
// row or ends in one.
inline std::string GuidText(const GUID* guid)
{
    std::string text;
    if (guid)
        FileGuidText(*guid, &text);
    return text;
}

// Formats as printf does, one format letter per argument, with no check by the template: a
// uint32_t needs %u, an int32_t %d, and a std::string has to be passed as c_str(). A temporary
// such as GuidText(f).c_str() is still valid in here, since it lives until the end of the whole
// calling expression.
template <typename... Args>
std::string Line(const char* format, Args... args)
{
    char buffer[512];
    // snprintf cuts the text at 511 characters and still ends it with a zero, so a longer line is
    // recorded short and would not equal the full text a test expects.
    std::snprintf(buffer, sizeof(buffer), format, args...);
    return buffer;
}

class RecordingNotify : public IMultiWhiteBoardNotify
{
public:
    // The lines stand in the order the calls came in. Nothing locks the vector, so it may be read
    // only on the thread that makes the calls, or once they have stopped.
    std::vector<std::string> calls;

    void OnConnectFail() override { calls.push_back("OnConnectFail"); }
    void OnLoginRep(uint32_t result) override { calls.push_back(Line("OnLoginRep %u", result)); }
    void OnLogout(uint32_t reason) override { calls.push_back(Line("OnLogout %u", reason)); }
    void OnGetDocRep() override { calls.push_back("OnGetDocRep"); }
    void OnCloseAllWB() override { calls.push_back("OnCloseAllWB"); }
    bool OnAddWB(uint32_t id, const char* name, int32_t type) override
    {
        calls.push_back(Line("OnAddWB %u %s %d", id, name, type));
        return true;
    }
    void OnInitWB(uint32_t id, WBData*) override { calls.push_back(Line("OnInitWB %u", id)); }
    void OnWBReady(uint32_t id) override { calls.push_back(Line("OnWBReady %u", id)); }
    void OnActiveWB(uint32_t id) override { calls.push_back(Line("OnActiveWB %u", id)); }
    void OnCloseWB(uint32_t id) override { calls.push_back(Line("OnCloseWB %u", id)); }
    void OnSetTotalPage(uint32_t id, int32_t pages) override { calls.push_back(Line("OnSetTotalPage %u %d", id, pages)); }
    // p is read without a check and must not be null; the same holds for OnSetIndicator. For board
    // 8 and the point 3, 4 the line is "OnSetScrollPosition 8 3 4".
    void OnSetScrollPosition(uint32_t id, const WBPoint* p) override
    {
        calls.push_back(Line("OnSetScrollPosition %u %d %d", id, p->x, p->y));
    }
    void OnSetWBBkColor(uint32_t id, int32_t index, uint32_t color) override
    {
        // %06X pads the colour with zeros to six upper-case hex digits, so 0xFF is recorded as
        // 0000FF; a value above 0xFFFFFF shows all its digits.
        calls.push_back(Line("OnSetWBBkColor %u %d %06X", id, index, color));
    }
    void OnSetCurZoom(uint32_t id, int32_t zoom) override { calls.push_back(Line("OnSetCurZoom %u %d", id, zoom)); }
    void OnSetRotateAngle(uint32_t id, int32_t angle) override
    {
        calls.push_back(Line("OnSetRotateAngle %u %d", id, angle));
    }
    void OnSetCurPage(uint32_t id, int32_t page) override { calls.push_back(Line("OnSetCurPage %u %d", id, page)); }
    void OnMessage(uint32_t id, int32_t page, const char* text) override
    {
        calls.push_back(Line("OnMessage %u %d %s", id, page, text));
    }
    void OnAction(uint32_t id, const char* name) override { calls.push_back(Line("OnAction %u %s", id, name)); }
    void OnSetIndicator(uint32_t id, const WBPoint* p) override
    {
        calls.push_back(Line("OnSetIndicator %u %d %d", id, p->x, p->y));
    }
    void OnWillRecvFile(uint32_t id, const GUID* f) override
    {
        calls.push_back(Line("OnWillRecvFile %u %s", id, GuidText(f).c_str()));
    }
    void OnRecvFileProgress(uint32_t id, const GUID* f, int32_t percent) override
    {
        // percent is printed signed, so a refused download, reported as -1, can be told from real
        // progress by the end of the line.
        calls.push_back(Line("OnRecvFileProgress %u %s %d", id, GuidText(f).c_str(), percent));
    }
    void OnRecvSubFileComplete(uint32_t id, const GUID* f, uint32_t index, WBPictureGraphics* bg) override
    {
        // A sub-file may come without a background, and "-" then takes the name's place so that
        // the line keeps the same number of fields. The index comes before the name, so a reader
        // can take the number straight after the GUID.
        calls.push_back(Line("OnRecvSubFileComplete %u %s %u %s", id, GuidText(f).c_str(), index,
                             bg ? bg->m_file_name.c_str() : "-"));
    }
    void OnRecvFileComplete(uint32_t id, const GUID* f) override
    {
        calls.push_back(Line("OnRecvFileComplete %u %s", id, GuidText(f).c_str()));
    }
    void OnStopRecvFile(uint32_t id, const GUID* f) override
    {
        calls.push_back(Line("OnStopRecvFile %u %s", id, GuidText(f).c_str()));
    }
    void OnCanSendFile(uint32_t id, const GUID* f) override
    {
        calls.push_back(Line("OnCanSendFile %u %s", id, GuidText(f).c_str()));
    }
    void OnSendFileProgress(uint32_t id, const GUID* f, int32_t percent) override
    {
        calls.push_back(Line("OnSendFileProgress %u %s %d", id, GuidText(f).c_str(), percent));
    }
    void OnSendFileComplete(uint32_t id, const GUID* f) override
    {
        calls.push_back(Line("OnSendFileComplete %u %s", id, GuidText(f).c_str()));
    }
    void OnWBFileConvertProgress(uint32_t id, int32_t percent) override
    {
        calls.push_back(Line("OnWBFileConvertProgress %u %d", id, percent));
    }
    void OnWBFileConvertComplete(uint32_t id) override { calls.push_back(Line("OnWBFileConvertComplete %u", id)); }
    void OnAddWBObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override
    {
        // Only the id is taken from obj, which must not be null. The object is neither kept nor
        // deleted here, so it stays with whoever made the call.
        calls.push_back(Line("OnAddWBObject %u %d %u", id, page, obj->m_id));
    }
    void OnModifyWBObject(uint32_t id, int32_t page, WBGraphicsObj* obj) override
    {
        calls.push_back(Line("OnModifyWBObject %u %d %u", id, page, obj->m_id));
    }
    void OnRemoveWBObject(uint32_t id, int32_t page, uint32_t objId) override
    {
        calls.push_back(Line("OnRemoveWBObject %u %d %u", id, page, objId));
    }
};

// Hears everything and keeps nothing: for benches and fuzzing, where recording would dominate.
class QuietNotify : public IMultiWhiteBoardNotify
{
public:
    // The methods are marked override, so a changed signature in the interface stops the build
    // here and in RecordingNotify instead of leaving a method that is no longer called.
    void OnConnectFail() override {}
    void OnLoginRep(uint32_t) override {}
    void OnLogout(uint32_t) override {}
    void OnGetDocRep() override {}
    void OnCloseAllWB() override {}
    bool OnAddWB(uint32_t, const char*, int32_t) override { return true; }
    void OnInitWB(uint32_t, WBData*) override {}
    void OnWBReady(uint32_t) override {}
    void OnActiveWB(uint32_t) override {}
    void OnCloseWB(uint32_t) override {}
    void OnSetTotalPage(uint32_t, int32_t) override {}
    void OnSetScrollPosition(uint32_t, const WBPoint*) override {}
    void OnSetWBBkColor(uint32_t, int32_t, uint32_t) override {}
    void OnSetCurZoom(uint32_t, int32_t) override {}
    void OnSetRotateAngle(uint32_t, int32_t) override {}
    void OnSetCurPage(uint32_t, int32_t) override {}
    void OnMessage(uint32_t, int32_t, const char*) override {}
    void OnAction(uint32_t, const char*) override {}
    void OnSetIndicator(uint32_t, const WBPoint*) override {}
    void OnWillRecvFile(uint32_t, const GUID*) override {}
    void OnRecvFileProgress(uint32_t, const GUID*, int32_t) override {}
    void OnRecvSubFileComplete(uint32_t, const GUID*, uint32_t, WBPictureGraphics*) override {}
    void OnRecvFileComplete(uint32_t, const GUID*) override {}
    void OnStopRecvFile(uint32_t, const GUID*) override {}
    void OnCanSendFile(uint32_t, const GUID*) override {}
    void OnSendFileProgress(uint32_t, const GUID*, int32_t) override {}
    void OnSendFileComplete(uint32_t, const GUID*) override {}
    void OnWBFileConvertProgress(uint32_t, int32_t) override {}
    void OnWBFileConvertComplete(uint32_t) override {}
    void OnAddWBObject(uint32_t, int32_t, WBGraphicsObj*) override {}
    void OnModifyWBObject(uint32_t, int32_t, WBGraphicsObj*) override {}
    void OnRemoveWBObject(uint32_t, int32_t, uint32_t) override {}
};

class RecordingFileManager : public IMultiWBFileManager
{
public:
    std::vector<std::string> calls;
    // The answer of the two local adds, the remote add and SendFile. Set to false it lets a test
    // see how a board deals with a refusal; the call is recorded either way. TransferDocPages does
    // not heed it.
    bool accept = true;

    bool AddLocalMainFile(uint32_t board, const GUID& file, bool, uint16_t subFiles, const char* display,
                          const char* folder, const char* name, const char* ext, uint16_t w, uint16_t h) override
    {
        calls.push_back(Line("AddLocalMainFile %u %s %u %s %s %s %s %u %u", board, GuidText(&file).c_str(), subFiles,
                             display, folder, name, ext, w, h));
        return accept;
    }
    bool AddLocalFile(uint32_t board, const GUID& file, bool removeFolder, const char* folder,
                      const char* name) override
    {
        calls.push_back(Line("AddLocalFile %u %s %d %s %s", board, GuidText(&file).c_str(), removeFolder ? 1 : 0,
                             folder, name));
        return accept;
    }
    bool AddRemoteFile(uint32_t board, const GUID& file, bool mainFile, bool paged, const char* address,
                       uint16_t appId, uint32_t checkCode) override
    {
        calls.push_back(Line("AddRemoteFile %u %s %d %d %s %u %u", board, GuidText(&file).c_str(), mainFile ? 1 : 0,
                             paged ? 1 : 0, address, appId, checkCode));
        return accept;
    }
    bool TransferDocPages(const GUID& file, uint32_t first) override
    {
        calls.push_back(Line("TransferDocPages %s %u", GuidText(&file).c_str(), first));
        return true;
    }
    bool SendFile(const GUID& file, bool save) override
    {
        calls.push_back(Line("SendFile %s %d", GuidText(&file).c_str(), save ? 1 : 0));
        return accept;
    }
    void RemoveFile(const GUID& file) override { calls.push_back("RemoveFile " + GuidText(&file)); }
    void RemoveWBFiles(uint32_t board) override { calls.push_back(Line("RemoveWBFiles %u", board)); }
    // The queries answer with fixed values and leave no line in calls. GetWBFiles reports success
    // and leaves the vector as it was; the other three report that nothing was found and write to
    // none of their output arguments.
    bool GetWBFiles(uint32_t, std::vector<WBFileRecord>*) override { return true; }
    uint8_t* LoadStream(const GUID&, const char*, uint32_t, uint32_t, uint32_t*) override { return nullptr; }
    bool GetFileInfo(const GUID&, WBFileRecord*) override { return false; }
    bool GetFilePath(const GUID&, const char*, char*, uint32_t) override { return false; }
};

// One recorded message: its type code and the texts it carries ("" for absent).
struct WrittenMsg
{
    // The writer fills this struct by position, as type, operation, flag, path, xml, hasPath. A
    // member added or moved in between shifts the values in those brace lists.
    uint16_t type = 0;
    uint8_t operation = 0;
    uint8_t flag = 0;
    std::string path;
    std::string xml;
    // Tells a null path from an empty one, since both leave path as "".
    bool hasPath = false;
};

class RecordingWriter : public IXMLDocMsgWriter
{
public:
    // out is borrowed and must not be null; it has to outlive the writer. As the list lies outside
    // the writer, the messages can still be read after the writer has gone.
    explicit RecordingWriter(std::vector<WrittenMsg>* out) : m_out(out) {}

    bool WriteLoginReq(uint32_t, uint32_t, const GUID&) override { return Add(Bare(0x1500)); }
    bool WriteByeReq() override { return Add(Bare(0x1501)); }
    bool WriteGetDocReq() override { return Add(Bare(0x1503)); }
    bool WriteClearDocReq() override { return Add(Bare(0x1504)); }
    // The unnamed argument between path and xml is not recorded. Null texts become empty strings
    // here because a std::string must not be built from a null pointer.
    bool WriteInsertNode(uint8_t op, uint8_t flag, const char* path, const char*, const char* xml) override
    {
        return Add({0x1505, op, flag, path ? path : "", xml ? xml : "", path != nullptr});
    }
    bool WriteModifyNode(const char* path, const char* xml) override
    {
        return Add({0x1506, 0, 0, path ? path : "", xml ? xml : "", path != nullptr});
    }
    bool WriteDeleteNode(const char* path) override { return Add({0x1507, 0, 0, path ? path : "", "", path != nullptr}); }

private:
    static WrittenMsg Bare(uint16_t type)
    {
        WrittenMsg msg;
        msg.type = type;
        return msg;
    }
    bool Add(WrittenMsg msg)
    {
        m_out->push_back(std::move(msg));
        return true;
    }
    std::vector<WrittenMsg>* m_out;
};

// Boards by id, each set up with the given neighbours, as the core container does.
class MapContainer final : public IMultiWBContainer
{
public:
    // The three pointers are borrowed and passed to each board's Init, so they must stay valid as
    // long as the boards do.
    MapContainer(IXMLDocMsgProcessor* processor, IMultiWBFileManager* files, IMultiWhiteBoardNotify* notify)
        : m_processor(processor), m_files(files), m_notify(notify)
    {
    }

    std::map<uint32_t, std::unique_ptr<WBContainer>> boards;
    std::vector<std::string> calls;

    // Asking again for an id in the map returns the board already there, so a repeated add keeps
    // its state. A board whose Init fails is destroyed on return and never enters the map, and a
    // later call for that id starts afresh.
    WBContainer* AllocWBContainer(uint32_t id) override
    {
        if (auto it = boards.find(id); it != boards.end())
            return it->second.get();
        auto board = std::make_unique<WBContainer>(id);
        if (!board->Init(nullptr, m_processor, m_files, m_notify))
            return nullptr;
        // The raw pointer is taken before the move, because board is empty afterwards and the
        // caller still needs the address.
        WBContainer* raw = board.get();
        boards[raw->GetID()] = std::move(board);
        return raw;
    }
    void FreeWBContainer(WBContainer* board) override
    {
        // Erasing destroys the board, so the caller's pointer is dead after this. Null is let
        // through, and an id not in the map erases nothing.
        if (board)
            boards.erase(board->GetID());
    }
    WBContainer* FindWBContainer(uint32_t id) override
    {
        auto it = boards.find(id);
        return it == boards.end() ? nullptr : it->second.get();
    }
    void OnLoginRep(uint16_t result) override { calls.push_back(Line("OnLoginRep %u", result)); }
    void OnBye() override { calls.push_back("OnBye"); }
    // The call is noted before the boards are destroyed. After it, each pointer got from
    // AllocWBContainer or FindWBContainer is invalid; OnBye, by contrast, leaves the boards alone.
    void OnClearDoc() override
    {
        calls.push_back("OnClearDoc");
        boards.clear();
    }
    void OnGetDocRep() override { calls.push_back("OnGetDocRep"); }

private:
    IXMLDocMsgProcessor* m_processor;
    IMultiWBFileManager* m_files;
    IMultiWhiteBoardNotify* m_notify;
};

} // namespace wbtest
