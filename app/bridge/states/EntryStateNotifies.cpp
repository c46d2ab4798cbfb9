/*
 * Holds the conversions that the entry-state notifies share and the handlers too long for the
 * header. Core strings and room lists become Qt values, which are then sent to the bound UI
 * object; the view changes of the two room switches end in the log and send nothing.
 */
#include "bridge/states/EntryStateNotifies.h"

#include "bridge/converters/RoomConverters.h"
#include "bridge/converters/TextConverters.h"

#include <QtGlobal>

#include <cstring>

QString NotifyText(const std::string& version)
{
    QString text = NewText();
    CPPTOOC_String(version, &text);
    return text;
}

QStringList NotifyTexts(const std::list<std::string>& urls)
{
    QStringList texts;
    CPPTOOC_StringList(urls, &texts);
    return texts;
}

void CSelectRoomNotify::LoadRoomList(const std::list<RoomInfo>& rooms, int /*topNodeFlag*/)
{
    QList<std::shared_ptr<RoomInfoObj>> objects;
    if (!rooms.empty())
        CPPTOOC_RoomInfoList(rooms, &objects);
    // The message is sent for an empty room list too, with an empty QList, so the window learns
    // that there are no rooms.
    send(&SelectRoomStateDelegate::LoadRoomList, objects);
}

void SwitchGroupRoomNotify::enterIntoGroupRoomView()
{
    qInfo("SwitchGroupRoomNotify::enterIntoGroupRoomView");
}

void SwitchGroupRoomNotify::backToMainRoom()
{
    qInfo("SwitchGroupRoomNotify::backToMainRoom");
}

void SwitchMainRoomNotify::enterIntoMainRoomView()
{
    qInfo("SwitchMainRoomNotify::enterIntoMainRoomView");
}

void SwitchMainRoomNotify::backToGroupRoom()
{
    qInfo("SwitchMainRoomNotify::backToGroupRoom");
}

void EntranceConfigNotify::OnEntranceConfigRep(const char* platformType, const char* configCenterAddr)
{
    const auto text = [](const char* source) {
        // Building a std::string from a null pointer is undefined, so a missing text is turned
        // into an empty one first.
        return NotifyText(source ? std::string(source, std::strlen(source)) : std::string());
    };
    send(&EntranceConfigDelegate::OnEntranceConfigRep, text(platformType), text(configCenterAddr));
}
