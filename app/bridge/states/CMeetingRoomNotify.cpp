/*
 * Implements the meeting notify's events whose arguments need more than a cast: records, texts,
 * GUIDs and file items. Each handler makes a new object or text, lets a converter fill it and
 * hands it to send(), which drops the message while no window is bound. What a failed conversion
 * does depends on the handler: private talk, window state and media parameters are then withheld,
 * while chat, user and file objects are sent without looking at the converter's result.
 */
#include "bridge/states/CMeetingRoomNotify.h"

#include "bridge/converters/ChatConverters.h"
#include "bridge/converters/FileListConverters.h"
#include "bridge/converters/GuidConverters.h"
#include "bridge/converters/MediaParamConverters.h"
#include "bridge/converters/TextConverters.h"
#include "bridge/converters/UserConverters.h"
#include "bridge/converters/WndStateConverters.h"

#include <cstring>
#include <cwchar>

namespace
{

// A core text as the window gets it: no text at all (null) when there is none or its bytes do
// not decode.
QString MeetingText(const char* bytes)
{
    if (!bytes)
        return QString();
    // The converter's result is not looked at here; the test at the end works out a failure from
    // the text itself.
    QString text = NewText();
    CPPTOOC_String(std::string(bytes, std::strlen(bytes)), &text);
    // An empty text alone cannot tell a failure from an empty source, so the first source byte
    // decides: "" returns the converted text as it is, while bytes that produced nothing return a
    // null QString.
    return text.isEmpty() && *bytes ? QString() : text;
}

std::shared_ptr<FileListItemObj> FileObject(const WFILELISTITEM& item)
{
    auto object = std::make_shared<FileListItemObj>();
    CPPTOOC_FileListItem(item, object);
    return object;
}

} // namespace

std::shared_ptr<RoomUserInfoObj> CMeetingRoomNotify::UserObject(const RoomUserInfo& user)
{
    auto object = std::make_shared<RoomUserInfoObj>();
    CPPTOOC_RoomUserInfo(user, object);
    return object;
}

QString CMeetingRoomNotify::GuidText(const GUID& guid)
{
    QString text = NewText();
    CPPTOOC_Guid(guid, &text);
    return text;
}

void CMeetingRoomNotify::OnProprcessUserPrivateTalkState(PrivateTalkEntry entry)
{
    auto object = std::make_shared<PrivatetalkInfoObj>();
    if (CPPTOOC_PrivatetalkInfo(entry, object))
        send(&Ui::OnProprcessUserPrivateTalkState, object);
}

void CMeetingRoomNotify::OnWndState(const RoomWndState& state, int8_t validFullMode,
                                    uint8_t newProtocol)
{
    auto object = std::make_shared<RoomWndStateObj>();
    if (CPPTOOC_RoomWndState(state, object))
        send(&Ui::OnWndState, object, validFullMode != 0, newProtocol != 0);
}

void CMeetingRoomNotify::OnChatMsg(const ChatMsgInfo& msg)
{
    auto object = std::make_shared<ChatMsgInfoObj>();
    CPPTOOC_ChatMsgInfo(msg, object);
    send(&Ui::OnChatMsg, object);
}

bool CMeetingRoomNotify::OnSetAudioParamByRemote(const AudioParam& param)
{
    auto object = std::make_shared<AudioParamObj>();
    if (CPPTOOC_AudioParam(param, object))
        send(&Ui::OnSetAudioParamByRemote, object);
    // The answer does not depend on the conversion or on a window being bound: the caller gets
    // true even when nothing was sent.
    return true;
}

bool CMeetingRoomNotify::OnSetVideoParamByRemote(const VideoParam& param)
{
    auto object = std::make_shared<VideoParamObj>();
    if (CPPTOOC_VideoParam(param, object))
        send(&Ui::OnSetVideoParamByRemote, object);
    return true;
}

void CMeetingRoomNotify::OnKnockUserNotify(uint32_t userID, const char* displayName,
                                           const char* /*nickName*/, int8_t online)
{
    send(&Ui::OnKnockUserNotify, quint64{userID}, MeetingText(displayName), online != 0);
}

void CMeetingRoomNotify::OnSysMsg(int32_t type, const char* msg)
{
    send(&Ui::OnSysMsg, qint64{type}, MeetingText(msg));
}

void CMeetingRoomNotify::OnAddFile(const WFILELISTITEM& item)
{
    send(&Ui::OnAddFile, FileObject(item));
}

void CMeetingRoomNotify::OnAddDir(const WFILELISTITEM& item)
{
    send(&Ui::OnAddDir, FileObject(item));
}

void CMeetingRoomNotify::OnRenameRep(const GUID& guid, const wchar_t* name, uint16_t result)
{
    // Stays null when the core passes no name, so the window can tell that from an empty name.
    QString text;
    if (name)
    {
        text = NewText();
        // A failed conversion gives a null text only if the name had characters; an empty name
        // keeps its empty text. The reply is sent in every case, since the result code matters
        // even without a name.
        if (!CPPTOOC_WString(std::wstring_view(name, std::wcslen(name)), &text) && *name)
            text = QString();
    }
    send(&Ui::OnRenameRep, GuidText(guid), text, quint16{result});
}
