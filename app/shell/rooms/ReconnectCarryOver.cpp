/*
 * Holds the frame, transcript and notices between two meeting windows, handing each over by
 * emptying its slot.
 */
#include "shell/rooms/ReconnectCarryOver.h"

#include <utility>

ReconnectCarryOver& ReconnectCarryOver::instance()
{
    static ReconnectCarryOver carry;
    return carry;
}

// Leaves m_notice alone, so a notice kept before or after this call survives it.
void ReconnectCarryOver::keep(const QRect& frame, std::unique_ptr<QTextDocument> transcript)
{
    m_frame = frame;
    m_transcript = std::move(transcript);
}

std::optional<QRect> ReconnectCarryOver::takeFrame()
{
    return std::exchange(m_frame, std::nullopt);
}

std::unique_ptr<QTextDocument> ReconnectCarryOver::takeTranscript()
{
    // The move leaves m_transcript null, so a second call answers null.
    return std::move(m_transcript);
}

void ReconnectCarryOver::keepNotice(const QString& text)
{
    // An empty text must not add a blank line.
    if (text.isEmpty())
        return;
    if (!m_notice.isEmpty())
        m_notice += QLatin1Char('\n');
    m_notice += text;
}

QString ReconnectCarryOver::takeNotice()
{
    return std::exchange(m_notice, QString());
}

void ReconnectCarryOver::forget()
{
    m_frame.reset();
    m_transcript.reset();
    m_notice.clear();
}
