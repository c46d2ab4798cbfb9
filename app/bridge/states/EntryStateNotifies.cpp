#include "bridge/states/EntryStateNotifies.h"

#include "bridge/RoomConverters.h"
#include "bridge/TextConverters.h"

#include <QDebug>

#include <cstring>

namespace {

// A text that cannot be decoded stays empty, as a value object's new text is.
QString UpdateText(const std::string& source)
{
    QString text = NewText();
    CPPTOOC_String(source, &text);
    return text;
}

QStringList UpdateTexts(const std::list<std::string>& source)
{
    QStringList texts;
    CPPTOOC_StringList(source, &texts);
    return texts;
}

QString CoreText(const char* source)
{
    return UpdateText(source ? std::string(source, std::strlen(source)) : std::string());
}

} // namespace

void NoneStateNotify::enterIntoLoginView()
{
    if (NoneStateDelegate* ui = uiCallback())
        ui->enterIntoLoginView();
}

void CLoginServerNotify::OnActionResult(int result)
{
    if (LoginStateDelegate* ui = uiCallback())
        ui->OnActionResult(static_cast<qint64>(result));
}

void CLoginServerNotify::OnSessionClosed()
{
    if (LoginStateDelegate* ui = uiCallback())
        ui->OnSessionClosed();
}

void CLoginServerNotify::OnSessionCreateFailed()
{
    if (LoginStateDelegate* ui = uiCallback())
        ui->OnSessionCreateFailed();
}

bool CLoginServerNotify::OnNotNeedUpdate()
{
    LoginStateDelegate* ui = uiCallback();
    return ui && ui->OnNotNeedUpdate();
}

bool CLoginServerNotify::OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls)
{
    const QString text = UpdateText(version);
    const QStringList addresses = UpdateTexts(urls);
    LoginStateDelegate* ui = uiCallback();
    return ui && ui->OnNeedUpdate(force, text, addresses);
}

void CSelectRoomNotify::OnActionResult(int result)
{
    if (SelectRoomStateDelegate* ui = uiCallback())
        ui->OnActionResult(static_cast<qint64>(result));
}

void CSelectRoomNotify::OnSessionClosed()
{
    if (SelectRoomStateDelegate* ui = uiCallback())
        ui->OnSessionClosed();
}

void CSelectRoomNotify::LoadRoomList(const std::list<RoomInfo>& rooms, int /*topNodeFlag*/)
{
    QList<std::shared_ptr<RoomInfoObj>> objects;
    if (!rooms.empty())
        CPPTOOC_RoomInfoList(rooms, &objects);
    if (SelectRoomStateDelegate* ui = uiCallback())
        ui->LoadRoomList(objects);
}

void CSelectRoomNotify::ResetRoomList()
{
    if (SelectRoomStateDelegate* ui = uiCallback())
        ui->ResetRoomList();
}

void CStartupRoomNotify::OnActionResult(int result)
{
    if (StartupRoomStateDelegate* ui = uiCallback())
        ui->OnActionResult(static_cast<qint64>(result));
}

void CStartupRoomNotify::OnUserCancel()
{
    if (StartupRoomStateDelegate* ui = uiCallback())
        ui->OnSessionClosed();
}

void CStartupRoomNotify::OnSessionClosed()
{
    if (StartupRoomStateDelegate* ui = uiCallback())
        ui->OnSessionClosed();
}

void CStartupRoomNotify::OnSessionCreateFailed()
{
    if (StartupRoomStateDelegate* ui = uiCallback())
        ui->OnSessionCreateFailed();
}

void CStartupRoomNotify::OnState(int step)
{
    if (StartupRoomStateDelegate* ui = uiCallback())
        ui->OnState(static_cast<qint64>(step));
}

bool CStartupRoomNotify::InputRoomPassword()
{
    StartupRoomStateDelegate* ui = uiCallback();
    return ui && ui->InputRoomPassword();
}

bool CStartupRoomNotify::OnNeedUpdate(bool force, const std::string& version, const std::list<std::string>& urls)
{
    const QString text = UpdateText(version);
    const QStringList addresses = UpdateTexts(urls);
    StartupRoomStateDelegate* ui = uiCallback();
    return ui && ui->OnNeedUpdate(force, text, addresses);
}

template <class Callback>
void SwitchRoomNotify<Callback>::OnActionResult(int result)
{
    if (StartupRoomStateDelegate* ui = this->uiCallback())
        ui->OnActionResult(static_cast<qint64>(result));
}

template <class Callback>
void SwitchRoomNotify<Callback>::OnUserCancel()
{
    if (StartupRoomStateDelegate* ui = this->uiCallback())
        ui->OnUserCancel();
}

template <class Callback>
void SwitchRoomNotify<Callback>::OnSessionClosed()
{
    if (StartupRoomStateDelegate* ui = this->uiCallback())
        ui->OnSessionClosed();
}

template <class Callback>
void SwitchRoomNotify<Callback>::OnSessionCreateFailed()
{
    if (StartupRoomStateDelegate* ui = this->uiCallback())
        ui->OnSessionCreateFailed();
}

template <class Callback>
void SwitchRoomNotify<Callback>::OnState(int step)
{
    if (StartupRoomStateDelegate* ui = this->uiCallback())
        ui->OnState(static_cast<qint64>(step));
}

template <class Callback>
bool SwitchRoomNotify<Callback>::InputRoomPassword()
{
    StartupRoomStateDelegate* ui = this->uiCallback();
    return ui && ui->InputRoomPassword();
}

template <class Callback>
bool SwitchRoomNotify<Callback>::OnNeedUpdate(bool force, const std::string& version,
                                              const std::list<std::string>& urls)
{
    const QString text = UpdateText(version);
    const QStringList addresses = UpdateTexts(urls);
    StartupRoomStateDelegate* ui = this->uiCallback();
    return ui && ui->OnNeedUpdate(force, text, addresses);
}

template class SwitchRoomNotify<SwitchGroupConfStateCallback>;
template class SwitchRoomNotify<SwitchMainConfStateCallback>;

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

void EntranceConfigNotify::OnEntranceConfigFailed(int result)
{
    if (EntranceConfigDelegate* ui = uiCallback())
        ui->OnEntranceConfigFailed(result);
}

void EntranceConfigNotify::OnEntranceConfigRep(const char* platformType, const char* configCenterAddr)
{
    const QString platform = CoreText(platformType);
    const QString address = CoreText(configCenterAddr);
    if (EntranceConfigDelegate* ui = uiCallback())
        ui->OnEntranceConfigRep(platform, address);
}

void ClientUpdateNotify::OnCheckUpdateFail(int code)
{
    if (ClientUpdateDelegate* ui = uiCallback())
        ui->OnCheckUpdateFail(code);
}

void ClientUpdateNotify::OnNotNeedUpdate()
{
    if (ClientUpdateDelegate* ui = uiCallback())
        ui->OnNotNeedUpdate();
}

void ClientUpdateNotify::OnNeedUpdate(int forced, const std::string& version, const std::list<std::string>& urls)
{
    const QString text = UpdateText(version);
    const QStringList addresses = UpdateTexts(urls);
    if (ClientUpdateDelegate* ui = uiCallback())
        ui->OnNeedUpdate(forced != 0, text, addresses);
}
