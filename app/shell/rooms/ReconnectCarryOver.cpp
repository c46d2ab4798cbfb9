#include "shell/rooms/ReconnectCarryOver.h"

#include <utility>

ReconnectCarryOver& ReconnectCarryOver::instance()
{
    static ReconnectCarryOver carry;
    return carry;
}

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
    return std::move(m_transcript);
}

void ReconnectCarryOver::forget()
{
    m_frame.reset();
    m_transcript.reset();
}
