// The state adaptors through which the entry windows drive the conference states before the
// meeting room. An adaptor finds its state in the data container's state controller, makes its
// notify object once, points the notify at the window and binds it to the state; a later
// setUICallback re-points the same notify (null empties it) and binds it again. The states belong
// to the controller, which outlives the adaptors.
//
// On release the adaptor does not free its notify: the state or a running action may still call
// it, so it goes to the notify keeper with its window reference emptied. Main thread only.
#pragma once

#include "bridge/states/EntryStateNotifies.h"
#include "bridge/states/NotifyKeeper.h"

#include <memory>

class ConfState;

class BaseStateAdaptor
{
public:
    virtual ~BaseStateAdaptor();
    BaseStateAdaptor(const BaseStateAdaptor&) = delete;
    BaseStateAdaptor& operator=(const BaseStateAdaptor&) = delete;

protected:
    BaseStateAdaptor() = default;
    // The state of that id from the container's controller (made on first request); null without
    // a container.
    static ConfState* FindConfState(int id);

    // Made by the first setUICallback; handed to the keeper on release.
    std::unique_ptr<BridgeNotify> m_pNotify;
};

// One state adaptor: the state class and id, the notify class and the receiver's delegate. The
// members are defined with the adaptors, for the states they serve.
template <class State, int kStateId, class Notify, class Delegate>
class ConfStateAdaptor : public BaseStateAdaptor
{
public:
    // initWithUICallback:
    explicit ConfStateAdaptor(Delegate* ui);

    void setUICallback(Delegate* ui);

    // The notify made for this adaptor (for tests and for the core's hand-overs).
    Notify* notify() const { return static_cast<Notify*>(m_pNotify.get()); }

protected:
    // Null when the controller's state of that id is not of this class.
    State* m_pAction = nullptr;
};
