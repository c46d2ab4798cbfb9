/*
 * Receives the core's events and passes them on to one controller. Handlers turn the core's
 * pointers and records into Qt values and new shared objects, then go through WithController,
 * which makes the delegate call under a shared lock. Several core threads can therefore deliver at
 * once, while setController and dropController take the same lock exclusively and so wait for
 * deliveries that are still running. The only shared state is the controller pointer and its lock.
 * The calls are synchronous, so a slow controller holds up the core thread that raised the event.
 */
#include "whiteboard/controller/CMultiWBNotifyAdaptor.h"

#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/TextConverters.h"
#include "multiwhiteboard/graphics/WBColorTable.h"
#include "whiteboard/shapes/WBConverters.h"

#include <mutex>

namespace whiteboard {

namespace {

// Core texts may be missing; the interface's texts are never null.
QString Text(const char* text)
{
    QString result = NewText();
    // Building a std::string from a null pointer is undefined, so a missing text skips the
    // conversion and returns the fresh NewText() value.
    if (text)
        CPPTOOC_String(std::string(text), &result);
    return result;
}

QString Text(const std::string& text)
{
    QString result = NewText();
    CPPTOOC_String(text, &result);
    return result;
}

// A missing point becomes the origin, so the controller cannot tell it from a real (0, 0).
QPointF Point(const multiwhiteboard::WBPoint* point)
{
    return point ? CPPTOOC_WBPoint(*point) : QPointF(0, 0);
}

} // namespace

// Runs the call synchronously on the calling thread, so lambdas may capture the handler's locals
// by reference. Without a controller the call is skipped and captured results keep their initial
// values.
template <typename Call>
void CMultiWBNotifyAdaptor::WithController(Call&& call)
{
    // The lock covers the whole call and not just the read of the pointer. If it were released
    // earlier, setController could return while the old controller was still executing.
    const std::shared_lock hold(m_lock);
    if (m_controller)
        call(*m_controller);
}

void CMultiWBNotifyAdaptor::setController(MultiWBOperateDelegate* controller)
{
    // The exclusive lock is granted only after every running delivery has left WithController. A
    // controller that got here from inside its own event would wait for itself.
    const std::unique_lock hold(m_lock);
    m_controller = controller;
}

void CMultiWBNotifyAdaptor::dropController(MultiWBOperateDelegate* controller)
{
    const std::unique_lock hold(m_lock);
    // If controller A has already been replaced by B, a late drop of A finds B here and leaves it
    // in place.
    if (m_controller == controller)
        m_controller = nullptr;
}

QString CMultiWBNotifyAdaptor::GuidText(const GUID* guid)
{
    QString text = NewText();
    if (guid)
        CPPTOOC_Guid(*guid, &text);
    return text;
}

// Copies the core's record into newly made objects, so the controller can keep the result without
// holding on to the record. Status and document are built separately and joined at the end.
std::shared_ptr<WBData> CMultiWBNotifyAdaptor::BoardData(const multiwhiteboard::WBData& record)
{
    auto status = std::make_shared<WBStatusData>();
    const multiwhiteboard::WBStatusData& state = record.m_status;
    status->m_page = state.m_page;
    status->m_zoom = state.m_zoom;
    status->m_rotationangle = state.m_rotationangle;
    status->m_bkcolor_index = state.m_bkcolor_index;
    status->m_bkcolor = state.m_bkcolor;
    status->m_indicator_point = CPPTOOC_WBPoint(state.m_indicator_point);
    status->m_lefttop_position = CPPTOOC_WBPoint(state.m_lefttop_position);
    status->m_name = Text(state.m_name);

    auto document = std::make_shared<WBDocData>();
    const multiwhiteboard::WBDocData& doc = record.m_document;
    document->m_page_count = doc.m_page_count;
    // The core's cx becomes the width and cy the height.
    document->m_page_size = QSizeF(doc.m_page_size.cx, doc.m_page_size.cy);
    document->m_doc_type = doc.m_doc_type;
    document->m_is_save_stream_in_page = doc.m_is_save_stream_in_page;
    document->m_file_guid = GuidText(&doc.m_file_guid);
    document->m_file_path = Text(doc.m_file_path);
    document->m_file_name = Text(doc.m_file_name);
    document->m_filext_name = Text(doc.m_filext_name);
    CPPTOOC_WBPageVector(doc.m_page_vector, &document->m_page_vector);

    auto data = std::make_shared<WBData>();
    // Moving hands over the only reference; status and document are empty from here on.
    data->m_status = std::move(status);
    data->m_document = std::move(document);
    return data;
}

std::shared_ptr<WBPictureGraphics> CMultiWBNotifyAdaptor::PagePicture(const QString& documentGuid,
                                                                      const multiwhiteboard::WBPictureGraphics& record)
{
    auto picture = std::make_shared<WBPictureGraphics>();
    // The id comes from the caller, so the picture and the event that carries it name the same
    // file.
    picture->m_file_guid = documentGuid;
    picture->m_file_name = Text(record.m_file_name);
    picture->m_file_stream_pos = record.m_file_stream_pos;
    picture->m_file_stream_length = record.m_file_stream_length;
    picture->m_fill_mode = CPPTOOC_WBFillMode(record.m_fill_mode);
    picture->m_brush_color = CPPTOOC_WBColor(record.m_brush_color);
    picture->m_brush_style = CPPTOOC_WBBrushStyle(static_cast<quint32>(record.m_brush_style));
    picture->m_line_style = CPPTOOC_WBLineStyle(static_cast<quint32>(record.m_line_style));
    picture->m_point_width = record.m_point_width;
    picture->m_point_color = CPPTOOC_WBColor(record.m_point_color);
    CPPTOOC_WBPointVector(record.m_point, &picture->m_point);
    return picture;
}

void CMultiWBNotifyAdaptor::OnConnectFail()
{
    WithController([](MultiWBOperateDelegate& c) { c.OnConnectFail(); });
}

void CMultiWBNotifyAdaptor::OnLoginRep(uint32_t result)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnLoginRep(result); });
}

void CMultiWBNotifyAdaptor::OnLogout(uint32_t reason)
{
    // The reason is reduced to a flag: 0 gives false and every other value, such as 1 or 7, gives
    // true. The code itself does not reach the controller.
    WithController([&](MultiWBOperateDelegate& c) { c.OnLogout(reason != 0); });
}

void CMultiWBNotifyAdaptor::OnGetDocRep()
{
    WithController([](MultiWBOperateDelegate& c) { c.OnGetDocRep(); });
}

void CMultiWBNotifyAdaptor::OnCloseAllWB()
{
    WithController([](MultiWBOperateDelegate& c) { c.OnCloseAllWB(); });
}

bool CMultiWBNotifyAdaptor::OnAddWB(uint32_t id, const char* name, int32_t docType)
{
    // This is the answer the core gets when no controller is set. It differs from the delegate's
    // default implementation, which accepts the board with true.
    bool answer = false;
    const QString text = Text(name);
    WithController([&](MultiWBOperateDelegate& c) { answer = c.OnAddWB(id, text, docType); });
    return answer;
}

void CMultiWBNotifyAdaptor::OnInitWB(uint32_t id, multiwhiteboard::WBData* data)
{
    // Without a record there is nothing to build a board from, so the event ends here and the
    // controller is not told.
    if (!data)
        return;
    // The conversion runs before the lock is taken, which keeps the locked time down to the
    // controller's own work.
    const std::shared_ptr<WBData> board = BoardData(*data);
    WithController([&](MultiWBOperateDelegate& c) { c.OnInitWB(id, board); });
}

void CMultiWBNotifyAdaptor::OnWBReady(uint32_t id)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnWBReady(id); });
}

void CMultiWBNotifyAdaptor::OnActiveWB(uint32_t id)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnActiveWB(id); });
}

void CMultiWBNotifyAdaptor::OnCloseWB(uint32_t id)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnCloseWB(id); });
}

void CMultiWBNotifyAdaptor::OnSetTotalPage(uint32_t id, int32_t pages)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetTotalPage(id, pages); });
}

void CMultiWBNotifyAdaptor::OnSetScrollPosition(uint32_t id, const multiwhiteboard::WBPoint* point)
{
    // A null point is still reported, as (0, 0). The conversion sits inside the call, so it runs
    // only when there is a controller.
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetScrollPosition(id, Point(point)); });
}

void CMultiWBNotifyAdaptor::OnSetWBBkColor(uint32_t id, int32_t index, uint32_t color)
{
    // An index outside the core's table has no colour of its own: the value stands for it.
    uint32_t indexColor = color;
    multiwhiteboard::GetBkColorByIndex(index, &indexColor);
    const QColor first = CPPTOOC_WBColor(indexColor);
    // For an index outside the table both colours come from the same value and are equal; for a
    // known index they may differ.
    const QColor second = CPPTOOC_WBColor(color);
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetWBBkColor(id, first, second); });
}

void CMultiWBNotifyAdaptor::OnSetCurZoom(uint32_t id, int32_t zoom)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetCurZoom(id, zoom); });
}

void CMultiWBNotifyAdaptor::OnSetRotateAngle(uint32_t id, int32_t angle)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetRotateAngle(id, angle); });
}

void CMultiWBNotifyAdaptor::OnSetCurPage(uint32_t id, int32_t page)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetCurPage(id, page); });
}

void CMultiWBNotifyAdaptor::OnMessage(uint32_t id, int32_t page, const char* text)
{
    // A null text still produces a message event, with the text that NewText() supplies.
    const QString message = Text(text);
    WithController([&](MultiWBOperateDelegate& c) { c.OnMessage(id, page, message); });
}

void CMultiWBNotifyAdaptor::OnAction(uint32_t id, const char* name)
{
    const QString action = Text(name);
    WithController([&](MultiWBOperateDelegate& c) { c.OnAction(id, action); });
}

void CMultiWBNotifyAdaptor::OnSetIndicator(uint32_t id, const multiwhiteboard::WBPoint* point)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnSetIndicator(id, Point(point)); });
}

void CMultiWBNotifyAdaptor::OnWillRecvFile(uint32_t id, const GUID* file)
{
    // As in the other file events, a missing id does not stop the event: it goes on with the empty
    // text, so a receiver that looks files up by id must expect that.
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnWillRecvFile(id, guid); });
}

void CMultiWBNotifyAdaptor::OnRecvFileProgress(uint32_t id, const GUID* file, int32_t percent)
{
    const QString guid = GuidText(file);
    // The percentage is passed on as received, with no clamping to 0..100.
    WithController([&](MultiWBOperateDelegate& c) { c.OnRecvFileProgress(id, guid, percent); });
}

void CMultiWBNotifyAdaptor::OnRecvFileFailed(uint32_t id, const GUID* file, uint32_t error)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnRecvFileFailed(id, guid, error); });
}

void CMultiWBNotifyAdaptor::OnRecvSubFileComplete(uint32_t id, const GUID* file, uint32_t index,
                                                  multiwhiteboard::WBPictureGraphics* bg)
{
    // A missing picture drops the whole event, whereas a missing file id only leaves the id text
    // empty.
    if (!bg)
        return;
    const QString guid = GuidText(file);
    const std::shared_ptr<WBPictureGraphics> picture = PagePicture(guid, *bg);
    // The delegate takes the index as qint64, so the full unsigned 32-bit range arrives without
    // turning negative.
    WithController([&](MultiWBOperateDelegate& c) { c.OnRecvSubFileComplete(id, guid, index, picture); });
}

void CMultiWBNotifyAdaptor::OnRecvFileComplete(uint32_t id, const GUID* file)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnRecvFileComplete(id, guid); });
}

void CMultiWBNotifyAdaptor::OnStopRecvFile(uint32_t id, const GUID* file)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnStopRecvFile(id, guid); });
}

void CMultiWBNotifyAdaptor::OnCanSendFile(uint32_t id, const GUID* file)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnCanSendFile(id, guid); });
}

void CMultiWBNotifyAdaptor::OnSendFileProgress(uint32_t id, const GUID* file, int32_t percent)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnSendFileProgress(id, guid, percent); });
}

void CMultiWBNotifyAdaptor::OnSendFileComplete(uint32_t id, const GUID* file)
{
    const QString guid = GuidText(file);
    WithController([&](MultiWBOperateDelegate& c) { c.OnSendFileComplete(id, guid); });
}

void CMultiWBNotifyAdaptor::OnWBFileConvertProgress(uint32_t id, int32_t percent)
{
    // Conversion events carry no file id; the board id is all the controller has to match them by.
    WithController([&](MultiWBOperateDelegate& c) { c.OnWBFileConvertProgress(id, percent); });
}

void CMultiWBNotifyAdaptor::OnWBFileConvertComplete(uint32_t id)
{
    WithController([&](MultiWBOperateDelegate& c) { c.OnWBFileConvertComplete(id); });
}

void CMultiWBNotifyAdaptor::OnAddWBObject(uint32_t id, int32_t page, multiwhiteboard::WBGraphicsObj* obj)
{
    // A null object and a record type the converter does not know both end as a null shape, and
    // the check below drops them. The controller can therefore rely on a shape being present.
    const std::shared_ptr<WBGraphicsObj> shape = obj ? CPPTOOC_WBGraphicsObjByType(*obj) : nullptr;
    if (shape)
        WithController([&](MultiWBOperateDelegate& c) { c.OnAddWBObject(id, page, shape); });
}

void CMultiWBNotifyAdaptor::OnModifyWBObject(uint32_t id, int32_t page, multiwhiteboard::WBGraphicsObj* obj)
{
    // Each modification arrives as a newly converted shape. No shapes are remembered here, so the
    // receiver has to find the one it already holds and replace or update it.
    const std::shared_ptr<WBGraphicsObj> shape = obj ? CPPTOOC_WBGraphicsObjByType(*obj) : nullptr;
    if (shape)
        WithController([&](MultiWBOperateDelegate& c) { c.OnModifyWBObject(id, page, shape); });
}

void CMultiWBNotifyAdaptor::OnRemoveWBObject(uint32_t id, int32_t page, uint32_t objId)
{
    // A removal carries only ids, so there is nothing to convert and nothing to filter; an id the
    // controller does not know is reported as well.
    WithController([&](MultiWBOperateDelegate& c) { c.OnRemoveWBObject(id, page, objId); });
}

} // namespace whiteboard
