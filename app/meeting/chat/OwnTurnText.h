// What the chat tells the local user of its own turn to speak or to be the main speaker: each
// state the room pushes is read against the one before it, so that a request that ends without a
// grant says how it ended (declined by the chair, or withdrawn by the user) instead of ending a
// turn that never began. Main thread only.
#pragma once

#include <QtGlobal>

namespace meeting {

class OwnTurnText
{
public:
    enum Turn
    {
        kSpeak = 0,
        kMainSpeaker = 1,
    };
    // The user takes back its own waiting request: the end of the request that follows is its own.
    void Withdrawing(Turn turn);
    // The text key of the chat's line for the state the room pushed for the local user (0 none or
    // ended, 1 requested, 2 granted); null when it gets no line.
    const char* OnState(Turn turn, quint8 state);

private:
    struct Ledger
    {
        quint8 state = 0;
        bool withdrawing = false;
    };
    Ledger m_turns[2];
};

} // namespace meeting
