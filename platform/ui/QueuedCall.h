// Calls handed from any thread to the main thread, each run there from the event loop unless
// the object it belongs to (its receiver, a main-thread object) has been destroyed by then.
// Calls run one at a time in the order they were queued.
//
// The calls wait in a queue under a standard mutex and Qt only wakes the main thread, so a race
// checker that does not see Qt's own locks (the system's Qt is not built with one) still sees
// each call change hands through that mutex; a call handed over through Qt's queued invocation
// would look to it as if read on the main thread without any ordering.
#pragma once

#include <QObject>

#include <functional>

namespace platform::ui {

// `receiver` lives on the main thread and outlives this call's return; the QCoreApplication
// exists. Callable from the main thread too, where the call runs on a later turn of the loop.
void QueueCall(QObject* receiver, std::function<void()> call);

} // namespace platform::ui
