#include "platform/x11/X11ErrorTrap.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

// Xlib has one error handler per process; the traps share it. Each trapped display keeps the
// first error code seen (0 while none).
struct TrapTable
{
    std::mutex lock;
    std::map<Display*, int> codes; // under lock
    XErrorHandler previous = nullptr;
};

TrapTable& Table()
{
    static TrapTable* table = new TrapTable; // never destroyed: the handler may outlive statics
    return *table;
}

int TrapHandler(Display* display, XErrorEvent* error)
{
    TrapTable& table = Table();
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.codes.find(display);
        if (it != table.codes.end()) {
            if (it->second == 0)
                it->second = error->error_code ? error->error_code : -1;
            return 0;
        }
        previous = table.previous;
    }
    return previous ? previous(display, error) : 0;
}

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display)
{
    TrapTable& table = Table();
    static std::once_flag installed;
    std::call_once(installed, [&table] {
        XErrorHandler previous = XSetErrorHandler(&TrapHandler);
        std::lock_guard<std::mutex> guard(table.lock);
        table.previous = previous;
    });
    std::lock_guard<std::mutex> guard(table.lock);
    table.codes[m_display] = 0;
}

X11ErrorTrap::~X11ErrorTrap()
{
    // Errors of requests sent under the trap must not reach the default handler later.
    XSync(m_display, False);
    TrapTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.codes.erase(m_display);
}

bool X11ErrorTrap::Failed() const
{
    return ErrorCode() != 0;
}

int X11ErrorTrap::ErrorCode() const
{
    TrapTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.codes.find(m_display);
    return it == table.codes.end() ? 0 : it->second;
}

} // namespace platform
