// How a conference state drives the action that carries its requests.
#pragma once

class IAction
{
public:
    // Give up: close what the action opened, then Done.
    virtual void Cancel() = 0;
    // Stop listening: drop the action's module receiver and its session record's callback.
    virtual void Done() = 0;
    // Start the request sequence; non-zero when started.
    virtual int Excute() = 0;
    virtual ~IAction() = default;
};

// The result an action reports when it could not run for a local reason.
constexpr int CONF_ACTION_LOCAL_FAILURE = 8454;
