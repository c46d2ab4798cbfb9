// The entry windows' controllers exist once per process: made on first use and kept until the
// program's entry ends its windows (shell/start/ProcessWindows.h), after the event loop and
// before the application object. A controller names this template its friend, so that only here
// is it made and deleted.
#pragma once

#include "shell/start/ProcessWindows.h"

#include <utility>

template <class Controller>
class ProcessWindow
{
public:
    static Controller& instance()
    {
        if (!slot())
        {
            slot() = new Controller;
            shell::ProcessWindows::Adopt(&slot(), [] { delete std::exchange(slot(), nullptr); });
        }
        return *slot();
    }
    // Null until instance was first called.
    static Controller* existing() { return slot(); }

private:
    static Controller*& slot()
    {
        static Controller* controller = nullptr;
        return controller;
    }
};
