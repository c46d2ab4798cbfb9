// The stand-in for an action whose requests this build does not carry yet: it answers every
// start with a log line and the local failure result, so that the application's window is told
// rather than left waiting, and otherwise behaves as an idle action.
#pragma once

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/ConfStateCallbacks.h"
#include "meetingcore/confctrl/IAction.h"
#include "meetingcore/confctrl/IConfEventCallback.h"
#include "meetingcore/confctrl/SessionEventProcessor.h"

#include <type_traits>

template <typename Notify>
class UnavailableAction : public IConfEventCallback, public IAction
{
public:
    UnavailableAction(const char* name, SessionEventProcessor* record) : m_name(name), m_record(record) {}
    ~UnavailableAction() override = default;

    void SetNotify(Notify* notify) { m_notify = notify; }
    Notify* GetNotify() const { return m_notify; }
    void SetRecord(SessionEventProcessor* record) { m_record = record; }

    int Excute() override
    {
        ConfLog("%s::Excute not available.\n", m_name);
        if constexpr (std::is_base_of_v<IActionNotify, Notify>)
        {
            if (m_notify)
                m_notify->OnActionResult(CONF_ACTION_LOCAL_FAILURE);
        }
        return 0;
    }
    void Cancel() override { Done(); }
    void Done() override
    {
        if (m_record && m_record->GetEventCallback() == this)
            m_record->SetEventCallback(nullptr);
    }

protected:
    const char* m_name;
    SessionEventProcessor* m_record;
    Notify* m_notify = nullptr;
};
