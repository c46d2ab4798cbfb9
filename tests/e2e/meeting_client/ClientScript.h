// The line script the end-to-end client runs from standard input, one command a line, each
// answered with one JSON line on standard output ("command" and "ok", and what the command
// found). The client logs in through the entry windows as a person does, and its timers run on
// the fake clock, which only `advance` moves.
//
//   login USER PASSWORD PORT   types the account into the login window with the login site's
//                              port and clicks the login button
//   wait WHAT                  answers once the state holds (or, "ok": false, after the real-time
//                              limit that only ends a hung run): "meeting" (the meeting window is
//                              shown), "reconnect" (the start-up window is in reconnect mode,
//                              shown, or through to the meeting window again), "user ID" /
//                              "nouser ID" (that user is / is not in the room), "alert" (the
//                              meeting window's alert is up), "text WORDS"
//                              (the chat transcript holds the words), "notice" / "nonotice"
//                              (the no-network notice is / is not up), "online" / "offline" (the
//                              room session is / is not connected), "presenter ID" (that user,
//                              the local one too, has data state 2), "tiles N" (exactly N shown
//                              tiles carry a video), "single ID" (the single-video tile shows
//                              that user's video; 0: it shows none), "layout MODE SPLIT" (the
//                              window state in force has that layout mode and split)
//   wait desktop               (also) a shared desktop is drawn in the meeting window, in more
//                              than one colour (the drawn picture only, without the margins
//                              beside it)
//   wait wb N                  (also) the data area holds N whiteboard tabs, and (N > 0) one of
//                              them is shown with its page
//   wait shapes N              (also) the shown board's page holds N shapes
//   wait palette               (also) the annotation palette is up
//   wait colour X Y RRGGBB     (also) the shown board's page is drawn in that colour at that page
//                              place
//   share                      shares the local desktop through the meeting window's own share
//                              step (the window minimises as it does for the user)
//   hostconfig                 answers whether the desktop-share host accepts viewers'
//                              keyboard, pointer and clipboard input
//   grabdesktop FILE           writes the shared desktop as drawn, without the margins beside
//                              it (PNG); answers its size
//   grab FILE                  writes the meeting window's picture as PNG; answers its size and
//                              where the tool bar, the meeting area, the status bar, the chat's
//                              transcript and the shown tiles with a video ("tiles": "user" and
//                              "rect") lie in it (an empty rectangle for a part not shown)
//   bar FILE                   writes the status bar's picture as PNG; answers the indicator's
//                              level ("netState"), whether the no-network notice is up, where
//                              the indicator, the two level sliders and the microphone and speaker
//                              switches ("micro", "volume") lie in the picture, and the switches'
//                              states ("microState", "volumeState": 0 off, 1 on, 2 muted)
//   notice FILE                writes the no-network notice's picture as PNG (not "ok" when the
//                              notice is not up)
//   layout standard|train      opens the layout chooser from the tool bar and clicks that item;
//                              answers the layout mode and split then in force
//   layout split N             ... or the item of that split
//   full ID                    double-clicks the first shown tile of that user's video
//   chat ID TEXT               picks the chat target of that user id (0: everybody), types the
//                              text into the message field and presses Return
//   transcript                 answers the chat transcript's text
//   alert                      presses the OK button of the meeting window's alert; answers its
//                              text and whether the room was closed
//   wb new                     clicks the tool bar's whiteboard item
//   wb tool NAME               clicks the palette's button of the tool and, for a tool with
//                              variants, the variant in the button's pop-over: pencil, marker,
//                              line, arrow, rect, roundrect, ellipse, text, eraser or select
//   wb drag X1 Y1 X2 Y2        presses on the shown board's page at the first place, moves to the
//                              second in steps and releases there; places are page units (the
//                              page's top-left corner is 0 0), whatever the board's zoom
//   wb text X1 Y1 X2 Y2 WORDS  drags the text's box between the places, types the words into it
//                              and presses Return
//   wb at X Y                  answers where that page place lies on the display ("screen": x, y)
//                              for a person's pointer, the meeting window's X id ("window") and
//                              whether it is the active window; not "ok" when the place is out
//                              of view
//   wb zoom PERCENT            picks that zoom in the shown board's zoom menu
//   wb picture FILE            clicks the palette's picture button and picks the file in the file
//                              dialog: pastes its path into the name field and presses Return
//   grabwb FILE                writes the shown board's page view as drawn (PNG); answers its
//                              size, the zoom ("scale", pixels per page unit), the page's size in
//                              page units ("page") and where the remote pointer indicator lies
//                              ("indicator", empty when hidden)
//   advance MS                 moves the fake clock forward
//   quit                       ends the client
//
// When the client ends, by a window or by `quit`, the line {"event":"exit"} comes last.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <functional>

class QSocketNotifier;

namespace platform::ui {
class ManualUiClock;
}

namespace e2e {

class ClientScript final : public QObject
{
public:
    explicit ClientScript(platform::ui::ManualUiClock& clock, QObject* parent = nullptr);

    // Reads standard input from the event loop; the end of input ends the client.
    void Start();
    // Runs one command line; the answer goes out when the command is done.
    void Run(const QString& line);

    static void Answer(const QJsonObject& answer);

private:
    void ReadInput();
    void Wait(const QString& command, const std::function<bool()>& done);
    QJsonObject Grab(const QString& file);
    // The status bar's picture, its network level, whether the no-network notice is up, and
    // where the indicator and the level sliders lie in the picture.
    QJsonObject GrabBar(const QString& file);
    void PressAlert();
    void Login(const QStringList& words);
    void Chat(const QStringList& words);
    void ShareDesktop();

    platform::ui::ManualUiClock& m_clock;
    QSocketNotifier* m_input = nullptr;
    QByteArray m_pending;
};

} // namespace e2e
