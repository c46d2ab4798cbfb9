/*
 * Builds the conference states on demand and passes state steps to the current one.
 * PostConfStateStep queues a step with the message manager, which offers it to handleMsg on the
 * main thread; there the current id is looked up and its state reacts. Steps get through only
 * while a session record map is set. The states live in the map until the controller is destroyed,
 * so pointers from GetState are borrowed.
 */
#include "meetingcore/confctrl/states/ConfStateController.h"

#include "meetingcore/ConfLog.h"
#include "meetingcore/confctrl/states/ConfStates.h"
#include "meetingcore/confctrl/messages/MsgMgr.h"

void PostConfStateStep(int subCode)
{
    MsgMgr::GetInstance()->PostMsg(CONF_MSG_STATE_STEP, static_cast<uint64_t>(subCode), 0, 0);
}

ConfStateController::ConfStateController(CConfDataContainer* owner) : m_owner(owner)
{
    MsgMgr::GetInstance()->AddHandler(this);
}

ConfStateController::~ConfStateController()
{
    // Removal comes first, so that the manager offers no further message to a controller whose
    // states are being destroyed.
    MsgMgr::GetInstance()->RemoveHandler(this);
    WBASELIB::WAutoLock guard(&m_lock);
    m_states.clear();
}

ConfState* ConfStateController::GetState(int id)
{
    WBASELIB::WAutoLock guard(&m_lock);
    auto found = m_states.find(id);
    // Later calls return the same object, so a state keeps the session record it was built with.
    // Setting another record map afterwards changes what new states get, not the existing ones.
    if (found != m_states.end())
        return found->second.get();
    SessionEventProcessor* record = nullptr;
    auto recordOf = [this](int state) { return GetSessionEventProcessor(m_records, state); };
    // The lock is still held while the state and its action are constructed, which keeps two
    // callers from building the same state twice.
    std::unique_ptr<ConfState> state;
    switch (id)
    {
    case CONF_STATE_NONE:
        state = std::make_unique<NoneConfState>(this);
        break;
    case CONF_STATE_LOGIN:
        state = std::make_unique<LoginConfState>(this, recordOf(id));
        break;
    case CONF_STATE_SELECT_ROOM:
        state = std::make_unique<SelectRoomConfState>(this, recordOf(id));
        break;
    case CONF_STATE_LOGIN_FRONT_SERVER:
        state = std::make_unique<LoginFrontServerConfState>(this, recordOf(id));
        break;
    case CONF_STATE_STARTUP_ROOM:
        state = std::make_unique<StartupRoomConfState>(this, recordOf(id));
        break;
    case CONF_STATE_MAIN_ROOM:
        state = std::make_unique<MainRoomConfState>(this, recordOf(id));
        break;
    case CONF_STATE_GROUP_ROOM:
        state = std::make_unique<GroupRoomConfState>(this);
        break;
    case CONF_STATE_SWITCH_GROUP:
        // The two switch states differ from the others: their action is made here from the owner
        // and the record, and the state receives the finished action instead of the record.
        record = recordOf(id);
        state = std::make_unique<SwitchGroupConfState>(id, this, ConfActionFactory::CreateSwitchGroupRoomAction(m_owner, record),
                                                       SwitchGroupConfState::Codes{16, 12, 17});
        break;
    case CONF_STATE_SWITCH_MAIN:
        record = recordOf(id);
        state = std::make_unique<SwitchMainConfState>(id, this, ConfActionFactory::CreateSwitchMainRoomAction(m_owner, record),
                                                      SwitchMainConfState::Codes{20, 17, 12});
        break;
    default:
        // Ids without a state object, such as 11 during the entrance request, add nothing to the
        // map. If such an id is current, handleMsg answers false and the step has no effect.
        return nullptr;
    }
    // The pointer is read before the move, because the local owner is empty afterwards.
    ConfState* raw = state.get();
    m_states.emplace(id, std::move(state));
    return raw;
}

bool ConfStateController::handleMsg(HandlerMsg* msg)
{
    if (!msg || msg->id != CONF_MSG_STATE_STEP)
        return false;
    // A step queued before the container's release belongs to the sessions it closed: it is
    // dropped, as the release dropped the rest.
    if (!m_records)
    {
        ConfLog("ConfStateController drops step %d: the session records are gone.\n", static_cast<int>(msg->wparam));
        return false;
    }
    // The state is chosen at delivery, not at posting: a step posted in state 5 goes to state 6 if
    // that became current meanwhile. GetState has released its lock on return, so the state's
    // handler may call it again.
    ConfState* state = GetState(m_curStateID);
    return state ? state->handleMsg(msg) : false;
}
