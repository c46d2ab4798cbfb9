// The entry windows' controllers exist once per process: made on first use and kept until the
// process ends, as their windows are. A controller names this template its friend, so that only
// here is it made.
#pragma once

template <class Controller>
class ProcessWindow
{
public:
    static Controller& instance()
    {
        if (!slot())
            slot() = new Controller; // never deleted: it lives as long as the process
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
