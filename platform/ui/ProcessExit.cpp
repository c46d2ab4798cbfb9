#include "platform/ui/ProcessExit.h"

#include <QCoreApplication>

#include <utility>

namespace platform::ui {
namespace {

std::function<void()>& Handler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

void TerminateApplication()
{
    if (Handler())
    {
        // A copy: the handler may replace itself.
        const std::function<void()> handler = Handler();
        handler();
        return;
    }
    // Not quit(): Qt 6 asks every window to close first, and a window that asks the user
    // (the meeting window's quit question) would keep the process running after all.
    QCoreApplication::exit(0);
}

ScopedTerminateHandler::ScopedTerminateHandler(std::function<void()> handler)
    : m_previous(std::exchange(Handler(), std::move(handler)))
{
}

ScopedTerminateHandler::~ScopedTerminateHandler()
{
    Handler() = std::move(m_previous);
}

} // namespace platform::ui
