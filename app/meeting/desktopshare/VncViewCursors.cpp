#include "meeting/desktopshare/VncViewCursors.h"

#include <string_view>

namespace meeting::vncqt {

QCursor CursorForName(const std::string& name)
{
    struct Named
    {
        std::string_view name;
        Qt::CursorShape shape;
    };
    // The display's own shapes, so that the pointer follows the user's cursor theme: a cross
    // over the remote desktop, a hand while the next click is the middle button, the arrow with
    // a question mark while it is the right button (the button of a context menu).
    static constexpr Named kCursors[] = {
        {"rfbCursor", Qt::CrossCursor},
        {"rfbCursor2", Qt::PointingHandCursor},
        {"rfbCursor3", Qt::WhatsThisCursor},
    };
    for (const Named& cursor : kCursors)
        if (cursor.name == name)
            return QCursor(cursor.shape);
    return QCursor(Qt::ArrowCursor);
}

} // namespace meeting::vncqt
