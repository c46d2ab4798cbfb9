/*
 * Finds the record that belongs to a state and turns raw session events into calls on the
 * callbacks stored in it. Lifecycle events go to the event callback with the session id. Received
 * data goes with the record's codec to ProcessMsg, which is given either the event callback or the
 * main-room callback, chosen by session id.
 */
#include "meetingcore/confctrl/states/SessionEventProcessor.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/protocol/ConfMsgReader.h"
#include "sessionmanager/sessiondefine.h"

SessionEventProcessor* GetSessionEventProcessor(SessionProcessorMap* map, int stateID)
{
    if (!map)
        return nullptr;
    // States 7, 8 and 9 use slot 6, so a lookup with 8 returns the same record, codec and
    // callbacks as one with 6.
    if (stateID == 7 || stateID == 8 || stateID == 9)
        stateID = 6;
    // The index operator inserts an empty pointer for a new id, which is filled below. Later
    // insertions do not move the record.
    std::unique_ptr<SessionEventProcessor>& slot = (*map)[stateID];
    if (!slot)
        slot = std::make_unique<SessionEventProcessor>();
    return slot.get();
}

void ProcessSessionEvent(SessionEventProcessor* record, const SESSION_EVENT2* event, uint16_t mainRoomSessionID,
                         LoginStageTimer* stageTimer)
{
    if (!record || !event)
        return;
    IConfEventCallback* callback = record->GetEventCallback();
    // One callback is enough to go on, so callback may still be null below and each case checks
    // it.
    if (!callback && !record->GetMainRoomCallback())
        return;
    const uint16_t id = event->wSessionID;
    switch (event->dwEvent)
    {
    case SESSION_EVENT_CREATED:
        ConfLog("Session Created,SessionID = %d.\n", id);
        if (callback)
            callback->OnSessionCreated(id);
        break;
    case SESSION_EVENT_CREATE_FAILED:
        ConfLog("Session Create Failed,SessionID = %d.\n", id);
        if (callback)
            callback->OnSessionCreateFailed(id);
        break;
    case SESSION_EVENT_CLOSED:
        ConfLog("Session Closed,SessionID = %d.\n", id);
        if (callback)
            callback->OnSessionClosed(id);
        break;
    case SESSION_EVENT_RECONNECTING:
        ConfLog("Session Reconnecting,SessionID = %d.\n", id);
        if (callback)
            callback->OnSessionReconnecting(id);
        break;
    case SESSION_EVENT_RECONNECTED:
        ConfLog("Session Reconnected,SessionID = %d.\n", id);
        if (callback)
            callback->OnSessionReconnected(id);
        break;
    case SESSION_EVENT_DATA:
    {
        // Main-room data does not fall back to the event callback: if the main-room callback is
        // missing, the data is dropped. An id of 0 means no saved session and matches nothing.
        IConfEventCallback* target =
            (mainRoomSessionID != 0 && id == mainRoomSessionID) ? record->GetMainRoomCallback() : callback;
        if (target && event->pData && event->dwDataLen > 0)
            ProcessMsg(record->GetCodec(), event->pData, event->dwDataLen, target, stageTimer);
        break;
    }
    case SESSION_EVENT_ACCEPTED:
        // A client session is never accepted; the session layer's server side does not come here.
        ConfLog("ProcessSessionEvent: unexpected accepted event,SessionID = %d.\n", id);
        break;
    default:
        break;
    }
}
