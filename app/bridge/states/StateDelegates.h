// The messages the entry windows and managers receive from the conference states, the entrance
// request and the update check. Every message does nothing by default and a message with an
// answer answers false, so a receiver implements only what it handles (the start-up state never
// sends its update offer). Receivers are QObjects (see UIWeakRef).
#pragma once

#include "bridge/objects/RoomInfoObj.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <memory>

class NoneStateDelegate
{
public:
    virtual void enterIntoLoginView() {}

protected:
    ~NoneStateDelegate() = default;
};

class LoginStateDelegate
{
public:
    virtual void OnActionResult(qint64 /*result*/) {}
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    virtual bool OnNotNeedUpdate() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const QString& /*updataVersion*/, const QStringList& /*downloadUrl*/)
    {
        return false;
    }

protected:
    ~LoginStateDelegate() = default;
};

class SelectRoomStateDelegate
{
public:
    virtual void OnActionResult(qint64 /*result*/) {}
    virtual void OnSessionClosed() {}
    virtual void LoadRoomList(const QList<std::shared_ptr<RoomInfoObj>>& /*rooms*/) {}
    virtual void ResetRoomList() {}

protected:
    ~SelectRoomStateDelegate() = default;
};

class StartupRoomStateDelegate
{
public:
    virtual void OnActionResult(qint64 /*result*/) {}
    virtual void OnUserCancel() {}
    virtual void OnSessionClosed() {}
    virtual void OnSessionCreateFailed() {}
    virtual void OnState(qint64 /*state*/) {}
    virtual bool InputRoomPassword() { return false; }
    virtual bool OnNeedUpdate(bool /*force*/, const QString& /*updateVersion*/, const QStringList& /*lsDownloadUrl*/)
    {
        return false;
    }

protected:
    ~StartupRoomStateDelegate() = default;
};

class EntranceConfigDelegate
{
public:
    virtual void OnEntranceConfigFailed(int /*result*/) {}
    virtual void OnEntranceConfigRep(const QString& /*platformType*/, const QString& /*downloadUrl*/) {}

protected:
    ~EntranceConfigDelegate() = default;
};

class ClientUpdateDelegate
{
public:
    virtual void OnCheckUpdateFail(int /*result*/) {}
    virtual void OnNotNeedUpdate() {}
    virtual void OnNeedUpdate(bool /*force*/, const QString& /*updateVersion*/, const QStringList& /*downloadUrl*/) {}

protected:
    ~ClientUpdateDelegate() = default;
};
