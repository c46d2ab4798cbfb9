/*
 * Holds one board's state and joins three neighbours: the application (m_notify), the room
 * (m_processor) and the transfers (m_file_manager). Local operations work on m_data and, when
 * Announces() allows, pass the change to the room; the room's handlers apply a change to the same
 * data and tell the application, sending nothing back. A local open takes two steps: an
 * OnLocalOpenWith call builds the document, then OnLocalOpen reports it and starts the follow-up.
 * The open mode must be set before Init, which checks it, and Release drops the neighbours without
 * deleting them.
 */
#include "multiwhiteboard/container/WBContainer.h"

#include "framework/FrameGuid.h"
#include "multiwhiteboard/graphics/WBColorTable.h"
#include "multiwhiteboard/files/WBFileUtil.h"
#include "multiwhiteboard/graphics/WBIdGenerator.h"
#include "multiwhiteboard/WBLog.h"

#include <algorithm>

namespace multiwhiteboard {

namespace {

// Set in the constructor and again in Init, so a colour chosen between the two does not survive
// Init.
constexpr uint32_t kBoardBkColor = 0xFFFFFF;

// Linear search that steps over null entries and stops at the first match. Answers end() when the
// id is not on the page, so callers compare before they dereference; `page` itself must not be
// null.
std::list<WBGraphicsObj*>::iterator FindObject(WBPageData* page, uint32_t objId)
{
    return std::find_if(page->m_graphicsobj_list.begin(), page->m_graphicsobj_list.end(),
                        [objId](const WBGraphicsObj* obj) { return obj && obj->m_id == objId; });
}

// Lets a null string go to a %s or into a std::string, neither of which accepts null.
const char* Text(const char* text)
{
    return text ? text : "";
}

} // namespace

// Cuts the fraction rather than rounding: 2 of 3 gives 66, and 999 of 1000 still gives 99, so 100
// is not reported early. A total of 0 answers 0 instead of dividing. The division is done in
// double because done * 100 could overflow 32 bits.
int32_t TransferPercent(uint32_t total, uint32_t done)
{
    if (total == 0)
        return 0;
    return static_cast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0);
}

// Direction 0 adds one step, 1 subtracts one, and another value leaves the angle as it is. With a
// step of 90, 270 turned by direction 0 reaches 360 and wraps to 0, while -300 turned by direction
// 1 reaches -390 and wraps to -30. A turned angle therefore lies between -359 and 359, and
// negative angles are valid.
int32_t TurnAngle(int32_t angle, int32_t direction)
{
    const int32_t step = GetRotateStep();
    if (direction == 0)
    {
        angle += step;
        if (angle > 359)
            angle %= 360;
    }
    else if (direction == 1)
    {
        angle -= step;
        if (angle < -359)
            angle %= 360; // keeps the sign
    }
    return angle;
}

// An id of 0 means "none given" and draws the next one from the generator; another id is taken as
// it is, with no check here that it is unique.
WBContainer::WBContainer(uint32_t id)
    : m_id(id != 0 ? id : BoardIdGenerator().Next()), m_data(std::make_unique<WBData>())
{
    m_data->m_status.m_bkcolor = kBoardBkColor;
}

WBContainer::~WBContainer()
{
    WBLog("WBContainer::~WBContainer %u.", m_id);
    // The data goes first, and Release must then not call GetWBData(), which would allocate a new
    // WBData in the middle of destruction.
    m_data.reset();
    Release();
}

// Checks everything before it stores anything, so a refused Init leaves the earlier neighbours in
// place. A processor is required just for the net-share mode, which is why SetOpentMode has to
// come first; in other modes it may be null and Announces() stays false.
bool WBContainer::Init(void* framework, IXMLDocMsgProcessor* processor, IMultiWBFileManager* fileManager,
                       IMultiWhiteBoardNotify* notify)
{
    if (!notify || !fileManager)
    {
        WBLog("WBContainer::Init Fail, NULL == pMultiWhiteBoardNotify || NULL == pFileManager.");
        return false;
    }
    if (m_open_mode == WB_OPENMODE_NETSHARE && !processor)
    {
        WBLog("WBContainer::Init Fail, m_open_mode == WB_OPENMODE_NETSHARE && NULL == pDocProcessor.");
        return false;
    }
    m_framework = framework;
    m_processor = processor;
    m_file_manager = fileManager;
    m_notify = notify;
    GetWBData()->m_status.m_bkcolor = kBoardBkColor;
    WBLog("WBContainer::Init Success %u.", m_id);
    return true;
}

void WBContainer::SetOpentMode(int32_t mode)
{
    m_open_mode = mode;
    WBLog("WBContainer::SetOpentMode %u.", static_cast<uint32_t>(mode));
}

void WBContainer::SetAccessMode(uint32_t mode)
{
    m_access_mode = mode;
    WBLog("WBContainer::SetAccessMode %u.", mode);
}

void WBContainer::SetDocType(int32_t type)
{
    GetWBData()->m_document.m_doc_type = type;
    WBLog("WBContainer::SetDocType %d.", type);
}

// Null keeps the current name, while an empty string becomes the placeholder, so a set name is
// never empty. The name is kept twice: m_name goes to the file manager, the copy in the status
// goes to the application.
void WBContainer::SetName(const char* name)
{
    if (!name)
        return;
    m_name = *name ? name : "NULL NAME";
    GetWBData()->m_status.m_name = m_name;
    WBLog("WBContainer::SetName %s.", m_name.c_str());
}

void WBContainer::SetWBFolder(const char* folder)
{
    if (!folder)
        return;
    m_wb_folder = folder;
    WBLog("WBContainer::SetWBFolder %s.", folder);
}

// Never answers null: the data is created again if it has been reset. Callers in this class rely
// on that and use the result unchecked.
WBData* WBContainer::GetWBData()
{
    if (!m_data)
        m_data = std::make_unique<WBData>();
    return m_data.get();
}

// Decides whether a local change goes to the room. One of the two low bits of the access mode is
// enough: 0xFFFF and 2 pass, 4 does not (4 & 3 is 0). Testing m_processor here is what lets
// callers use it without a check of their own.
bool WBContainer::Announces() const
{
    return (m_access_mode & 3) != 0 && m_open_mode == WB_OPENMODE_NETSHARE && m_processor;
}

// The object operations treat a null answer as "no such page" and test for it before touching the
// list.
WBPageData* WBContainer::Page(int32_t page)
{
    return GetWBPage(&GetWBData()->m_document, page);
}

// --- opening -------------------------------------------------------------------------------

bool WBContainer::OnLocalOpenWithName(const char* name)
{
    if (!name)
    {
        WBLog("WBContainer::OnLocalOpenWithName Fail,szDocName == NULL .");
        return false;
    }
    // The user's own board gets every bit of the mode, which replaces an earlier SetAccessMode and
    // lets Announces() pass in a shared session.
    m_access_mode = 0xFFFF;
    OpenLocalPicture(name, nullptr, 1, 800, 1024, 0);
    WBLog("WBContainer::OnLocalOpenWithName %s .", name);
    m_opened = 1;
    m_how_to_do = WB_FOLLOWUP_NONE;
    return true;
}

// The given name is a fallback: OpenLocalPicture prefers the one it splits from the path. Zero
// sizes or an empty file are refused before the board changes. The upload does not start here;
// OnLocalOpen first tells the application that the file can be sent.
bool WBContainer::OnLocalOpenWithPicture(const char* name, const char* path, int32_t width, int32_t height,
                                         uint32_t fileLength)
{
    if (!name || !path || width == 0 || height == 0 || fileLength == 0)
    {
        WBLog("WBContainer::OnLocalOpenWithPicture Fail %s .", Text(path));
        return false;
    }
    m_access_mode = 0xFFFF;
    OpenLocalPicture(name, path, 1, width, height, fileLength);
    WBLog("WBContainer::OnLocalOpenWithPicture %s .", path);
    m_opened = 1;
    m_how_to_do = WB_FOLLOWUP_UPLOAD;
    return true;
}

bool WBContainer::OnLocalOpenWithConvert(const char* path)
{
    // No converter runs on this platform: a convertible document never opens from disk.
    if (!path)
    {
        WBLog("WBContainer::OnLocalOpenWithConvert Fail,szFilePath == NULL .");
        return false;
    }
    std::string folder, name, ext;
    // The split only selects which failure is logged; both ways answer false and leave the board
    // untouched.
    if (!GetFilePathInfo(path, &folder, &name, &ext))
    {
        WBLog("WBContainer::OnLocalOpenWithConvert Fail,GetFilePathInfo.");
        return false;
    }
    WBLog("WBContainer::OpenLocalFileWithConvert Fail2.");
    return false;
}

// Rebuilds the document as a single page and, for a picture in a shared session, makes the file
// its background and registers it for transfer. It answers true on every path, so the callers do
// not test the result.
bool WBContainer::OpenLocalPicture(const char* name, const char* path, int32_t docType, int32_t width,
                                   int32_t height, uint32_t fileLength)
{
    WBLog("WBContainer::OpenLocalPicture.");
    std::string folder, base, ext;
    const bool split = path && GetFilePathInfo(path, &folder, &base, &ext);
    // A path such as /tmp/plan.png names the board "plan" and the file "plan.png". Without a path,
    // or with one that cannot be split, the caller's name is used and the file fields keep their
    // values.
    if (split)
    {
        SetName(base.c_str());
        m_doc_file_name = base + "." + ext;
        m_doc_folder = folder;
        m_doc_ext = ext;
    }
    else
    {
        SetName(name);
    }

    WBDocData& document = GetWBData()->m_document;
    // The old pages are freed and the vector emptied before the new page is appended, so index 0
    // below is the new page and not one left from an earlier open.
    FreeWBDocPages(&document);
    document.m_page_vector.clear();
    document.m_page_size = {width, height};
    document.m_doc_type = docType;
    document.m_page_count = 1;
    AppendWBPages(&document, 1);

    if (!split || !IsPictureFile(path))
        return true;
    if (FrameCreateGUID(&document.m_file_guid) != 0)
        WBLog("CoCreateGuid Fail.");
    document.m_is_save_stream_in_page = false;
    // Outside a shared session the work ends here: the document has its file id, but no background
    // is set and the file manager never learns of the file.
    if (m_open_mode != WB_OPENMODE_NETSHARE || !m_processor)
        return true;

    document.m_file_name = m_doc_file_name;
    document.m_filext_name = ext;
    // The background carries the bare file name without its folder; only the file manager, just
    // below, is given the local folder as well.
    SetPageBackground(document.m_page_vector[0], document.m_file_guid, m_doc_file_name, 0, fileLength,
                      document.m_is_save_stream_in_page, width, height);
    WBLog("WBContainer::OpenLocalPicture SetBg.");
    if (m_file_manager)
        m_file_manager->AddLocalMainFile(m_id, document.m_file_guid, false, 1, m_name.c_str(), m_doc_folder.c_str(),
                                         m_doc_file_name.c_str(), ext.c_str(), static_cast<uint16_t>(width),
                                         static_cast<uint16_t>(height));
    return true;
}

// Second half of a local open; does nothing until an OnLocalOpenWith call has set m_opened. The
// order counts: the application gets the data before it hears the board is ready, and the room
// learns of the document before a file is added to it. OnAddWB is not sent, as it is for a board
// the room opens.
void WBContainer::OnLocalOpen()
{
    WBLog("WBContainer::OnLocalOpen.");
    if (!m_opened)
        return;
    if (m_notify)
    {
        m_notify->OnInitWB(m_id, GetWBData());
        m_notify->OnWBReady(m_id);
    }
    if (Announces())
    {
        WBLog("WBContainer::OnLocalOpen NeedSendToRemote .");
        m_processor->OnDocOpened(m_id, 1, GetWBData());
    }
    WBLog("WBContainer::OnLocalOpen m_how_to_do:%d.", m_how_to_do);
    const GUID& file = GetWBData()->m_document.m_file_guid;
    if (m_how_to_do == WB_FOLLOWUP_DOWNLOAD)
    {
        // Starts at sub-file 0, the first page. The room is told of the file only if
        // OnNetRecvWBFile has stored its link.
        DownLoadDocument(0);
        if (m_remote_file && m_processor)
            m_processor->OnFileAdded(m_id, file, m_remote_file->check_code, m_remote_file->app_id,
                                     m_remote_file->address.c_str());
    }
    else if (m_how_to_do == WB_FOLLOWUP_UPLOAD)
    {
        WBLog("WBContainer::WillUploadDocument.");
        if (m_notify)
            m_notify->OnCanSendFile(m_id, &file);
    }
}

void WBContainer::DownLoadDocument(uint32_t firstSubFile)
{
    WBLog("WBContainer::DownLoadDocument %u,%d.", m_id, static_cast<int32_t>(firstSubFile));
    if (m_file_manager)
        m_file_manager->TransferDocPages(GetWBData()->m_document.m_file_guid, firstSubFile);
}

// --- local operations ------------------------------------------------------------------------

void WBContainer::SetBkColorIndex(int32_t index)
{
    // The colour changes even when nothing may be announced, unlike the page and zoom below.
    GetBkColorByIndex(index, &GetWBData()->m_status.m_bkcolor);
    if (Announces())
        m_processor->OnBkColorChanged(m_id, index);
}

// The stored page moves only when the change is announced; otherwise OnSetCurPage still compares
// against the old page. The download is asked for in both cases, once a link to the main file is
// known.
void WBContainer::SetCurPage(int32_t page)
{
    WBStatusData& status = GetWBData()->m_status;
    if (Announces())
    {
        status.m_page = page;
        m_processor->OnToolChanged(m_id, status.m_zoom, page);
    }
    // Pages count from 1 and sub-files from 0, so page 5 asks for sub-file 4. The page >= 1 test
    // also keeps page 0 from becoming 4294967295 in the cast.
    if (m_remote_file && m_file_manager && page >= 1)
        m_file_manager->TransferDocPages(GetWBData()->m_document.m_file_guid, static_cast<uint32_t>(page - 1));
}

void WBContainer::SetCurZoom(int32_t zoom)
{
    WBStatusData& status = GetWBData()->m_status;
    if (Announces())
    {
        status.m_zoom = zoom;
        // Zoom and page travel in one message, so the unchanged page is sent along with the new
        // zoom.
        m_processor->OnToolChanged(m_id, zoom, status.m_page);
    }
}

void WBContainer::SetRotateAngle(int32_t direction)
{
    WBStatusData& status = GetWBData()->m_status;
    status.m_rotationangle = TurnAngle(status.m_rotationangle, direction);
    // The room gets the resulting angle and not the direction, so receivers set a value and need
    // not have started from the same angle.
    if (Announces())
        m_processor->OnRotateChanged(m_id, status.m_rotationangle);
}

void WBContainer::SetScroll(const WBPoint& point)
{
    WBStatusData& status = GetWBData()->m_status;
    // An unchanged position ends here, so repeated scroll events at one point do not reach the
    // room.
    if (status.m_lefttop_position.x == point.x && status.m_lefttop_position.y == point.y)
        return;
    status.m_lefttop_position = point;
    if (Announces())
        m_processor->OnScrollChanged(m_id, status.m_page, point);
}

void WBContainer::SetActive(bool active)
{
    // Only activation is sent; a call with false has no effect.
    if (active && Announces())
        m_processor->OnActive(m_id);
}

// The point is passed on without being stored; m_indicator_point changes only through
// OnNetSetIndicator.
void WBContainer::SetIndicator(const WBPoint& point)
{
    if (Announces())
        m_processor->OnIndicatorChanged(m_id, point.x, point.y);
}

void WBContainer::OnLocalUploadDocument(bool saveInServer)
{
    WBLog("WBContainer::OnLocalUploadDocument %u ,isSaveInServer %d.", m_id, saveInServer ? 1 : 0);
    if (m_file_manager)
        m_file_manager->SendFile(GetWBData()->m_document.m_file_guid, saveInServer);
}

// The room is told before Close removes the files. The application is not called back, and the
// board object itself stays alive for its owner to delete.
void WBContainer::OnLocalClose()
{
    if (Announces())
    {
        WBLog("WBContainer::OnLocalOpen NeedSendToRemote .");
        m_processor->OnDocClosed(m_id);
    }
    WBLog("WBContainer::OnLocalClose %u .", m_id);
    Close();
}

// Takes ownership of obj: it ends up either in the page's list or destroyed, so the caller must
// not use it after a refusal. The failure branch is also reached with a null obj, which goes to
// DestroyWBGraphicsObj as well.
void WBContainer::OnLocalAddObject(int32_t page, WBGraphicsObj* obj)
{
    WBPageData* target = Page(page);
    if (!target || !obj)
    {
        WBLog("WBContainer::OnLocalAddObject Fail.");
        DestroyWBGraphicsObj(obj);
        return;
    }
    if (obj->m_obj_type == WBGT_PICTURE)
    {
        auto* picture = dynamic_cast<WBPictureGraphics*>(obj);
        std::string folder, name, ext;
        // The cast fails when the type field says picture but the object is another class. Such an
        // object, or one whose file is not a picture, is refused before it reaches the list or the
        // room.
        if (!picture || !GetFilePathInfo(picture->m_file_name, &folder, &name, &ext) ||
            !IsPictureFile(picture->m_file_name))
        {
            DestroyWBGraphicsObj(obj);
            return;
        }
        const std::string fileName = name + "." + ext;
        // Registration needs the folder, so it comes before the name is shortened. The file is
        // sent only if the manager accepted it, but the object is added to the page either way.
        if (m_file_manager &&
            m_file_manager->AddLocalFile(m_id, picture->m_file_guid, true, folder.c_str(), fileName.c_str()))
            m_file_manager->SendFile(picture->m_file_guid, false);
        // From here the object holds "plan.png" instead of /tmp/plan.png, so the local folder is
        // not part of what the room is sent.
        picture->m_file_name = fileName;
    }
    target->m_graphicsobj_list.push_back(obj);
    WBLog("WBContainer::OnLocalAddObject %u ,nPage %d,{%d,%d}.", m_id, page, static_cast<int32_t>(obj->m_id),
          obj->m_obj_type);
    if (Announces())
        m_processor->OnObjectAdded(m_id, page, obj);
}

// The caller keeps obj: its content is copied into the stored object with the same id, and that
// stored object is what the room is told about. An unknown id changes nothing and is not
// announced.
void WBContainer::OnLocalModifyObject(int32_t page, const WBGraphicsObj* obj)
{
    WBPageData* target = Page(page);
    if (!target || !obj)
    {
        WBLog("WBContainer::OnLocalModifyObject Fail.");
        return;
    }
    auto it = FindObject(target, obj->m_id);
    if (it == target->m_graphicsobj_list.end())
    {
        WBLog("WBContainer::OnLocalModifyObject Fail, nPage %d,{%d,%d}.", page, static_cast<int32_t>(obj->m_id),
              obj->m_obj_type);
        return;
    }
    CopyWBGraphicsObj(*it, obj);
    WBLog("WBContainer::OnLocalModifyObject %u ,nPage %d,{%d,%d}.", m_id, page, static_cast<int32_t>(obj->m_id),
          obj->m_obj_type);
    if (Announces())
        m_processor->OnObjectModified(m_id, page, *it);
}

void WBContainer::OnLocalDelObject(int32_t page, uint32_t objId)
{
    WBPageData* target = Page(page);
    if (!target)
    {
        WBLog("WBContainer::OnLocalDelObject Fail.");
        return;
    }
    auto it = FindObject(target, objId);
    if (it == target->m_graphicsobj_list.end())
        return;
    // The processor is handed the object itself, so it has to be told while the object still
    // exists.
    if (Announces())
        m_processor->OnObjectRemoved(m_id, page, *it);
    // Erasing invalidates the iterator, so the pointer is saved first and destroyed once the list
    // no longer holds it.
    WBGraphicsObj* obj = *it;
    target->m_graphicsobj_list.erase(it);
    DestroyWBGraphicsObj(obj);
}

// --- the room's changes ----------------------------------------------------------------------

void WBContainer::OnNetOpen()
{
    WBData* data = GetWBData();
    WBLog("WBContainer::OnNetOpen %u,%s,%d.", m_id, data->m_status.m_name.c_str(), data->m_document.m_doc_type);
    m_opened = 1;
    if (!m_notify)
        return;
    m_notify->OnAddWB(m_id, data->m_status.m_name.c_str(), data->m_document.m_doc_type);
    m_notify->OnInitWB(m_id, data);
    m_notify->OnWBReady(m_id);
}

// The application hears of the close while the board and its files are still there; Close runs
// afterwards.
void WBContainer::OnNetClose()
{
    WBData* data = GetWBData();
    WBLog("WBContainer::OnNetClose %u,%s,%d.", m_id, data->m_status.m_name.c_str(), data->m_document.m_doc_type);
    if (m_notify)
        m_notify->OnCloseWB(m_id);
    Close();
}

void WBContainer::OnNetSetBkColorIndex(int32_t index)
{
    WBStatusData& status = GetWBData()->m_status;
    status.m_bkcolor_index = index;
    GetBkColorByIndex(index, &status.m_bkcolor);
    WBLog("WBContainer::OnNetSetBkColorIndex %u,%d.", m_id, index);
    if (m_notify)
        m_notify->OnSetWBBkColor(m_id, index, status.m_bkcolor);
}

// A page already on show ends here, with neither a download nor a call to the application.
// Otherwise page 3 asks for sub-file 2 onward before the application is told to switch.
void WBContainer::OnSetCurPage(int32_t page)
{
    WBStatusData& status = GetWBData()->m_status;
    if (status.m_page == page)
        return;
    status.m_page = page;
    WBLog("WBContainer::OnSetCurPage %u,%d.", m_id, page);
    if (m_file_manager && page >= 1)
        m_file_manager->TransferDocPages(GetWBData()->m_document.m_file_guid, static_cast<uint32_t>(page - 1));
    if (m_notify)
        m_notify->OnSetCurPage(m_id, page);
}

void WBContainer::OnNetSetCurZoom(int32_t zoom)
{
    WBStatusData& status = GetWBData()->m_status;
    if (status.m_zoom == zoom)
        return;
    status.m_zoom = zoom;
    WBLog("WBContainer::OnNetSetCurZoom %u,%d.", m_id, zoom);
    if (m_notify)
        m_notify->OnSetCurZoom(m_id, zoom);
}

// Receives a finished angle, not a direction, so it is stored directly and does not pass through
// TurnAngle.
void WBContainer::OnNetSetRotateAngle(int32_t angle)
{
    WBStatusData& status = GetWBData()->m_status;
    if (status.m_rotationangle == angle)
        return;
    status.m_rotationangle = angle;
    WBLog("WBContainer::OnNetSetRotateAngle %u,%d.", m_id, angle);
    if (m_notify)
        m_notify->OnSetRotateAngle(m_id, angle);
}

void WBContainer::OnNetSetScroll(const WBPoint& point)
{
    GetWBData()->m_status.m_lefttop_position = point;
    if (m_notify)
        m_notify->OnSetScrollPosition(m_id, &point);
}

void WBContainer::OnNetSetIndicator(const WBPoint& point)
{
    GetWBData()->m_status.m_indicator_point = point;
    if (m_notify)
        m_notify->OnSetIndicator(m_id, &point);
}

void WBContainer::OnNetActive(bool active)
{
    WBLog("WBContainer::OnNetActive %u,%d.", m_id, active ? 1 : 0);
    if (m_notify)
        m_notify->OnActiveWB(m_id);
}

void WBContainer::OnNetAction(const char* text)
{
    if (!text || !*text)
        return;
    WBLog("WBContainer::OnNetAction %u,%s.", m_id, text);
    if (m_notify)
        m_notify->OnAction(m_id, text);
}

// Owns obj in the same way as OnLocalAddObject: kept in the list or destroyed. The application
// receives the pointer that the list now holds, so it stays valid only until the object is deleted
// from the page.
void WBContainer::OnNetAddObject(int32_t page, WBGraphicsObj* obj)
{
    WBPageData* target = Page(page);
    if (!target || !obj)
    {
        DestroyWBGraphicsObj(obj);
        return;
    }
    // The limit counts every object on the page, local ones included, but only additions from the
    // room are refused by it.
    if (target->m_graphicsobj_list.size() >= kMaxNetObjectsPerPage)
    {
        WBLog("WBContainer::OnNetAddObject Fail, page %d of %u is full.", page, m_id);
        DestroyWBGraphicsObj(obj);
        return;
    }
    target->m_graphicsobj_list.push_back(obj);
    WBLog("WBContainer::OnNetAddObject %u,{%d,%d}.", m_id, static_cast<int32_t>(obj->m_id), obj->m_obj_type);
    if (m_notify)
        m_notify->OnAddWBObject(m_id, page, obj);
}

// Does not take ownership: obj is copied from and passed to the application, never stored or
// destroyed here, so it remains the caller's to free.
void WBContainer::OnNetModifyObject(int32_t page, WBGraphicsObj* obj)
{
    WBPageData* target = Page(page);
    if (!target || !obj)
        return;
    auto it = FindObject(target, obj->m_id);
    if (it != target->m_graphicsobj_list.end())
        CopyWBGraphicsObj(*it, obj);
    WBLog("WBContainer::OnNetModifyObject %u,{%d,%d}.", m_id, static_cast<int32_t>(obj->m_id), obj->m_obj_type);
    if (m_notify)
        m_notify->OnModifyWBObject(m_id, page, obj);
}

void WBContainer::OnNetDelObject(int32_t page, uint32_t objId)
{
    WBLog("WBContainer::OnNetDelObject %u,%d.", m_id, static_cast<int32_t>(objId));
    WBPageData* target = Page(page);
    if (!target)
        return;
    // Told before the object goes, so the application can still find it.
    if (m_notify)
        m_notify->OnRemoveWBObject(m_id, page, objId);
    auto it = FindObject(target, objId);
    if (it == target->m_graphicsobj_list.end())
        return;
    WBGraphicsObj* obj = *it;
    target->m_graphicsobj_list.erase(it);
    DestroyWBGraphicsObj(obj);
}

void WBContainer::OnNetRecvWBFile(const GUID& file, const char* address, uint16_t appId, uint32_t checkCode)
{
    WBLog("WBContainer::OnNetRecvWBFile %u.", m_id);
    // Another participant wrote the link, so it is never connected to: the download is asked of
    // the room's file-list server, and the transfer server its reply names is the one used.
    if (m_notify)
        m_notify->OnWillRecvFile(m_id, &file);
    const WBDocData& document = GetWBData()->m_document;
    const bool mainFile = file == document.m_file_guid;
    // Keeping the main file's link has two effects: SetCurPage starts asking for pages, and
    // OnLocalOpen can announce the file. It is stored even if there is no file manager to download
    // with.
    if (mainFile)
    {
        m_remote_file = std::make_unique<WBRemoteFile>();
        m_remote_file->app_id = appId;
        m_remote_file->check_code = checkCode;
        m_remote_file->address = Text(address);
    }
    if (!m_file_manager)
        return;
    // Only the document's own file can be paged, and only with two or more pages and a type other
    // than 2. Ten pages of type 1 are paged; a single page, or ten pages of type 2, are not.
    const bool paged = mainFile && document.m_page_count >= 2 && document.m_doc_type != 2;
    m_file_manager->AddRemoteFile(m_id, file, mainFile, paged, Text(address), appId, checkCode);
    // Pages count from 1 and sub-files from 0, as in the page changes: starting at the page
    // number itself would leave the page on show undownloaded.
    const int32_t page = GetWBData()->m_status.m_page;
    m_file_manager->TransferDocPages(file, static_cast<uint32_t>(page >= 1 ? page - 1 : 0));
}

// The application is told to stop expecting the file before the manager drops it.
void WBContainer::OnNetRemoveWBFile(const GUID& file)
{
    WBLog("WBContainer::OnNetRemoveWBFile %u.", m_id);
    if (m_notify)
        m_notify->OnStopRecvFile(m_id, &file);
    if (m_file_manager)
        m_file_manager->RemoveFile(file);
}

// --- file events -----------------------------------------------------------------------------

void WBContainer::OnGetSubFile(const GUID& file, uint32_t index, const char* subFilePath)
{
    WBDocData& document = GetWBData()->m_document;
    // Only pages of the main document that arrive as files are taken. The index counts from 0, so
    // ten pages accept 0 to 9; the bound protects the vector access below.
    if (!(file == document.m_file_guid) || !subFilePath || document.m_is_save_stream_in_page ||
        index >= document.m_page_vector.size())
        return;
    std::string folder, name, ext;
    if (!GetFilePathInfo(subFilePath, &folder, &name, &ext))
        return;
    WBPageData* page = document.m_page_vector[index];
    // The background takes the document's page size, since the sub-file comes without one. It is
    // set before the notification, which passes on page->m_bg.
    SetPageBackground(page, file, name + "." + ext, 0, 0, document.m_is_save_stream_in_page,
                      document.m_page_size.cx, document.m_page_size.cy);
    if (m_notify)
        m_notify->OnRecvSubFileComplete(m_id, &file, index, page->m_bg);
    WBLog("WBContainer::OnGetSubFile %u,%d,%s.", m_id, static_cast<int32_t>(index), subFilePath);
}

// A failed send is reported as a progress of -1, a value TransferPercent cannot give, and its
// error number reaches only the log. A failed receive has its own call, which carries the number.
void WBContainer::OnFileError(const GUID& file, bool sending, uint32_t error)
{
    WBLog("WBContainer::OnFileError %u,%d,error %u.", m_id, sending ? 1 : 0, error);
    if (!m_notify)
        return;
    if (sending)
        m_notify->OnSendFileProgress(m_id, &file, -1);
    else
        m_notify->OnRecvFileFailed(m_id, &file, error);
}

void WBContainer::OnFileFinished(const GUID& file, bool sending)
{
    WBLog("WBContainer::OnFileFinished %u,%d.", m_id, sending ? 1 : 0);
    if (!m_notify)
        return;
    if (sending)
        m_notify->OnSendFileComplete(m_id, &file);
    else
        m_notify->OnRecvFileComplete(m_id, &file);
}

void WBContainer::OnFileProgress(const GUID& file, bool sending, uint32_t total, uint32_t done)
{
    if (!m_notify)
        return;
    const int32_t percent = TransferPercent(total, done);
    if (sending)
    {
        m_notify->OnSendFileProgress(m_id, &file, percent);
        return;
    }
    // A paged document reports its pages as sub-files instead.
    const WBDocData& document = GetWBData()->m_document;
    if (file == document.m_file_guid && document.m_page_vector.size() > 1)
        return;
    m_notify->OnRecvFileProgress(m_id, &file, percent);
}

// Keeps the id, the data and the neighbours, so it can run twice: once from a close and again from
// Release in the destructor, which then asks the manager to remove the same id's files again.
void WBContainer::Close()
{
    WBLog("WBContainer::Close.");
    if (m_file_manager)
        m_file_manager->RemoveWBFiles(m_id);
    m_opened = 0;
}

void WBContainer::Release()
{
    WBLog("WBContainer::Release %u.", m_id);
    // Close has to run first, because it needs both m_file_manager and m_id, which are cleared
    // below. A second Release finds no manager and removes nothing.
    Close();
    m_notify = nullptr;
    m_processor = nullptr;
    m_file_manager = nullptr;
    m_framework = nullptr;
    m_how_to_do = WB_FOLLOWUP_NONE;
    m_id = 0;
    m_remote_file.reset();
}

} // namespace multiwhiteboard
