// What a meeting window leaves for the one that replaces it when its room session was lost and
// the client enters the room again: where it stood on the desktop, its chat transcript and a
// notice of what the loss ended (a recording that stopped). The start-up window stands over
// that place while it reconnects, and the new meeting window takes the place and the
// transcript, so that a reconnect neither moves the meeting nor loses its chat. Whatever is kept
// is dropped once the reconnect gives up (back to login or to the room selection); the notice is
// taken first by whoever tells the person that it gave up. Main thread only.
#pragma once

#include <QRect>
#include <QTextDocument>

#include <memory>
#include <optional>

class ReconnectCarryOver
{
public:
    static ReconnectCarryOver& instance();

    // Replaces what was kept. A null transcript keeps none.
    void keep(const QRect& frame, std::unique_ptr<QTextDocument> transcript);
    // The lost window's frame on the desktop, while kept.
    std::optional<QRect> frame() const { return m_frame; }
    // The frame and the transcript, each handed out once.
    std::optional<QRect> takeFrame();
    std::unique_ptr<QTextDocument> takeTranscript();
    // A line for the person, also put in the kept chat; several are kept one per line. The new
    // meeting window's chat shows it, else the message of the reconnect's failure.
    void keepNotice(const QString& text);
    // The notices kept, handed out once; empty when none.
    QString takeNotice();
    void forget();

private:
    ReconnectCarryOver() = default;

    std::optional<QRect> m_frame;
    std::unique_ptr<QTextDocument> m_transcript;
    QString m_notice;
};
