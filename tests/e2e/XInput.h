// A person's hands on the test display: pointer and keyboard events made by the X server itself
// through XTest, so that the client sees them as it sees a real device's (button state in motion
// events, focus, grabs, the window manager's keys), not as events posted from inside the program.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

using Display = struct _XDisplay;

namespace e2etest
{

class XInput
{
public:
    // The display named by DISPLAY; none when it cannot be opened or has no XTest.
    static std::unique_ptr<XInput> Open();
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    void MoveTo(QPoint screen);
    // The pointer to the display's bottom right corner, off the windows a test looks at: a
    // pointer left over a window by an earlier test of the same display hovers what lies under
    // it, whether a picture shows it depending on when the window came.
    void ParkPointer();
    void Press(int button = 1);
    void Release(int button = 1);
    void Click(QPoint screen, int button = 1);
    void DoubleClick(QPoint screen);
    // Press at `from`, move in `steps` steps with the button held, release at `to`.
    void Drag(QPoint from, QPoint to, int steps = 12, int button = 1);
    void Scroll(QPoint screen, int clicks); // positive: down

    // A key with its modifiers, as "Return", "Alt+F4", "Ctrl+a", "Shift+Tab".
    void Key(const QString& combo);
    // Printable ASCII text, with Shift where the keyboard map needs it.
    void Type(const QString& text);

    // Top-level windows on screen (viewable), with their titles, places on the display and the
    // process that made them (_NET_WM_PID; 0 when the window does not name one).
    struct Window
    {
        unsigned long id = 0;
        QString title;
        QRect frame;
        long pid = 0;
        // Placed by the program itself, past the window manager (override-redirect): its menus
        // and pop-ups, never its windows and sheets.
        bool popup = false;
    };
    QList<Window> Windows();
    // The first viewable window whose title contains `titlePart`; none otherwise.
    std::optional<Window> FindWindow(const QString& titlePart);
    // The window in front at the point: the last one, in the X server's stacking order, whose
    // frame holds it; none when no titled window does.
    std::optional<Window> WindowAt(QPoint screen);
    // Titles and frames of every viewable window, for a failure message.
    QStringList Titles();
    // The display's pixels in the rectangle, read from the X server at once (no helper program
    // in between, so a test can watch a part of the display change within milliseconds); a null
    // picture when the rectangle does not lie on the display.
    QImage Grab(const QRect& area);

    // Brings the window to the front with the input focus, through the window manager
    // (_NET_ACTIVE_WINDOW), or directly when none runs.
    void Activate(unsigned long window);
    // Asks the window manager (_NET_MOVERESIZE_WINDOW) to move the window's outer frame's
    // top-left corner to that point of the display; the move may land a moment later, and
    // without a window manager nothing moves.
    void Move(unsigned long window, QPoint screen);

private:
    explicit XInput(Display* display);
    void KeySym(unsigned long sym, bool down);
    void Settle();

    Display* m_display;
};

} // namespace e2etest
