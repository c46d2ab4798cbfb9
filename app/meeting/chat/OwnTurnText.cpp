#include "meeting/chat/OwnTurnText.h"

namespace meeting {

namespace {

constexpr quint8 kRequested = 1;
constexpr quint8 kGranted = 2;

struct Keys
{
    const char* granted;
    const char* ended;
    const char* declined;
    const char* withdrawn;
};

constexpr Keys kKeys[] = {
    {"chatView_systemMsg_Part2_EnableSpeak", "chatView_systemMsg_Part2_DisableSpeak", "chatView_systemMsg_Part2_DeclinedSpeak",
     "chatView_systemMsg_Part2_WithdrawnSpeak"},
    {"chatView_systemMsg_Part2_EnableMain", "chatView_systemMsg_Part2_DisableMain", "chatView_systemMsg_Part2_DeclinedMain",
     "chatView_systemMsg_Part2_WithdrawnMain"},
};

} // namespace

void OwnTurnText::Withdrawing(Turn turn)
{
    Ledger& ledger = m_turns[turn];
    if (ledger.state == kRequested)
        ledger.withdrawing = true;
}

const char* OwnTurnText::OnState(Turn turn, quint8 state)
{
    Ledger& ledger = m_turns[turn];
    const Keys& keys = kKeys[turn];
    const bool wasRequest = ledger.state == kRequested;
    const bool withdrawn = ledger.withdrawing;
    ledger = {state, false};
    if (state == kGranted)
        return keys.granted;
    if (state == kRequested)
        return nullptr; // the tool bar shows the request
    // Only a turn that was given can end; a request that never was granted ends as a request.
    if (wasRequest)
        return withdrawn ? keys.withdrawn : keys.declined;
    return keys.ended;
}

} // namespace meeting
