// One open whiteboard ("board"): a blank board, a picture opened from disk, or a document of
// the room whose pages arrive as sub-files. It keeps the board's records, applies the user's
// own changes (local operations, announced to the room when the board is networked and
// allowed to) and the room's changes (net operations, reported to the application), and hands
// its files to the whiteboard file manager. No lock of its own: the core container runs every
// operation of a board on one thread, in order.
#pragma once

#include "confproto/WFileListItem.h"
#include "multiwhiteboard/IMsgDispatcher.h"
#include "multiwhiteboard/IMultiWBFileManager.h"
#include "multiwhiteboard/IMultiWhiteBoardNotify.h"
#include "multiwhiteboard/IXMLDocMsgProcessor.h"
#include "multiwhiteboard/container/WBData.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace multiwhiteboard {

inline constexpr int32_t WB_OPENMODE_LOCAL = 1;
inline constexpr int32_t WB_OPENMODE_NETSHARE = 2;
inline constexpr uint32_t WB_ACCESS_DOC = 2;

// Follow-up after a board is opened (m_how_to_do).
enum WBFollowUp : int32_t
{
    WB_FOLLOWUP_NONE = 0,
    WB_FOLLOWUP_UPLOAD = 1,
    WB_FOLLOWUP_DOWNLOAD = 2,
};

// Where a document of the room's file list is stored.
struct WBRemoteFile
{
    uint16_t app_id = 0;
    uint32_t check_code = 0;
    std::string address;
};

class WBContainer : public ILocalConvertMsgHander
{
public:
    // Objects the room may put on one page; more would only let a peer fill our memory.
    static constexpr size_t kMaxNetObjectsPerPage = 100000;

    // Id 0 takes a fresh board id.
    explicit WBContainer(uint32_t id);
    virtual ~WBContainer();
    // No local conversion feeds this channel on this platform: nothing to do.
    void OnMsg(HandlerMsg*) override {}
    WBContainer(const WBContainer&) = delete;
    WBContainer& operator=(const WBContainer&) = delete;

    // --- set-up ----------------------------------------------------------------------------
    bool Init(void* framework, IXMLDocMsgProcessor* processor, IMultiWBFileManager* fileManager,
              IMultiWhiteBoardNotify* notify);
    void SetOpentMode(int32_t mode);
    void SetAccessMode(uint32_t mode);
    void SetDocType(int32_t type);
    void SetName(const char* name);
    void SetWBFolder(const char* folder);
    void SetConvertDocOutType(uint32_t) {}
    WBData* GetWBData();
    uint32_t GetID() const { return m_id; }
    bool IsOpened() const { return m_opened != 0; }
    int32_t GetOpenMode() const { return m_open_mode; }
    uint32_t GetAccessMode() const { return m_access_mode; }
    const WBRemoteFile* GetRemoteFile() const { return m_remote_file.get(); }
    int32_t GetFollowUp() const { return m_how_to_do; }

    // --- opening (caller's thread) -----------------------------------------------------------
    // A document of the room's file list; its pages are fetched once the board is shown.
    bool OnLocalOpenWithRemoteFile(const WFILELISTITEM* item);
    bool OpenRemoteDoc(const WFILELISTITEM* item);
    bool OnLocalOpenWithName(const char* name);
    bool OnLocalOpenWithPicture(const char* name, const char* path, int32_t width, int32_t height,
                                uint32_t fileLength);
    bool OnLocalOpenWithConvert(const char* path);
    bool OpenLocalPicture(const char* name, const char* path, int32_t docType, int32_t width, int32_t height,
                          uint32_t fileLength);

    // --- completion and local operations (dispatcher thread) ---------------------------------
    void OnLocalOpen();
    void DownLoadDocument(uint32_t firstSubFile);
    void SetBkColorIndex(int32_t index);
    void SetCurPage(int32_t page);
    void SetCurZoom(int32_t zoom);
    void SetRotateAngle(int32_t direction);
    void SetScroll(const WBPoint& point);
    void SetActive(bool active);
    void SetIndicator(const WBPoint& point);
    void OnLocalUploadDocument(bool saveInServer);
    void OnLocalClose();
    // Takes the object: it is stored on the page or destroyed.
    void OnLocalAddObject(int32_t page, WBGraphicsObj* obj);
    // Copies the object's attributes; the caller keeps it.
    void OnLocalModifyObject(int32_t page, const WBGraphicsObj* obj);
    void OnLocalDelObject(int32_t page, uint32_t objId);

    // --- the room's changes (dispatcher thread) ----------------------------------------------
    void OnNetOpen();
    void OnNetClose();
    void OnNetSetBkColorIndex(int32_t index);
    void OnSetCurPage(int32_t page);
    void OnNetSetCurZoom(int32_t zoom);
    void OnNetSetRotateAngle(int32_t angle);
    void OnNetSetScroll(const WBPoint& point);
    void OnNetSetIndicator(const WBPoint& point);
    void OnNetActive(bool active);
    void OnNetAction(const char* text);
    // Takes the object: it is stored on the page or destroyed.
    void OnNetAddObject(int32_t page, WBGraphicsObj* obj);
    // Copies the object's attributes; the caller keeps it.
    void OnNetModifyObject(int32_t page, WBGraphicsObj* obj);
    void OnNetDelObject(int32_t page, uint32_t objId);
    void OnNetRecvWBFile(const GUID& file, const char* address, uint16_t appId, uint32_t checkCode);
    void OnNetRemoveWBFile(const GUID& file);

    // --- file events (dispatcher thread) ------------------------------------------------------
    // subFilePath: the local path of the received sub-file (UTF-8).
    void OnGetSubFile(const GUID& file, uint32_t index, const char* subFilePath);
    void OnFileError(const GUID& file, bool sending, uint32_t error);
    void OnFileFinished(const GUID& file, bool sending);
    void OnFileProgress(const GUID& file, bool sending, uint32_t total, uint32_t done);

    void Close();
    void Release();

private:
    // The board sends its changes only when networked, allowed to and given a processor.
    bool Announces() const;
    WBPageData* Page(int32_t page);

    uint32_t m_id;
    void* m_framework = nullptr;
    IXMLDocMsgProcessor* m_processor = nullptr;
    IMultiWBFileManager* m_file_manager = nullptr;
    IMultiWhiteBoardNotify* m_notify = nullptr;
    int32_t m_open_mode = WB_OPENMODE_LOCAL;
    uint32_t m_access_mode = 0xFFFF;
    // Read by the container's count on the caller's thread while the worker opens and closes.
    std::atomic<uint8_t> m_opened{0};
    int32_t m_how_to_do = WB_FOLLOWUP_NONE;
    std::unique_ptr<WBData> m_data;
    std::string m_wb_folder;
    std::string m_name;
    std::string m_doc_file_name; // name.extension
    std::string m_doc_ext;
    std::string m_doc_folder;
    std::unique_ptr<WBRemoteFile> m_remote_file;
};

// Percent of a transfer: 0 for an empty total, else done / total truncated.
int32_t TransferPercent(uint32_t total, uint32_t done);
// The angle after one turn: 0 adds the step, 1 takes it away, anything else keeps the angle;
// the result stays within -359..359 with its sign.
int32_t TurnAngle(int32_t angle, int32_t direction);

} // namespace multiwhiteboard
