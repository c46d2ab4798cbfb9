// Call-out events: the call-out user table follows each callee's state, and the window hears
// the records as they stand afterwards. Main thread.
#include "meetingcore/confctrl/actions/ConfMainAction.h"

#include "meetingcore/confctrl/container/ConfDataContainer.h"

namespace {

constexpr uint32_t kStateNew = CallUserInfo::kStateNew; // 800: idle, not in the table's calls
constexpr uint32_t kStateRinging = 801;
constexpr uint32_t kStateCalling = 802;
constexpr uint32_t kStateRefused = 803;
constexpr uint32_t kStateInCall = 804;
constexpr uint32_t kStateHungUp = 805;
constexpr uint8_t kKindEnded = 1;
constexpr uint8_t kKindActive = 2;

} // namespace

// Maps an invitation result to a call state for OnCallInvitationRep. The eight results from 0x3001
// to 0x3008 become 808 to 815 in order, so 0x3004 gives 808 + 3 = 811. 0x1001 becomes 803, and
// everything else, zero included, becomes 802.
uint32_t CConfMainAction::CallStateOfResult(int32_t result)
{
    if (result >= 0x3001 && result <= 0x3008)
        return 808 + static_cast<uint32_t>(result - 0x3001);
    if (result == 0x1001)
        return kStateRefused;
    return kStateCalling;
}

// Answers the push with one list holding every callee it named. A callee found in the table is
// replaced by its stored record, and one that isn't goes out as pushed but with call id 0.
void CConfMainAction::OnCallInvitationRep(int32_t result, const CallUserList& callees)
{
    ICallUserManager* calls = m_container->GetCallUserManager();
    CallUserList told = callees;
    for (CallUserInfo& pushed : told)
    {
        CallUserInfo stored;
        bool ok = calls->GetUserByNumber(pushed.strCalleeNum, stored);
        if (ok)
        {
            // The call tag is the one field taken from the push; the rest of the record stays as
            // the table has it.
            stored.dwCallTag = pushed.dwCallTag;
            ok = calls->UpdateUser(stored);
        }
        if (!ok)
        {
            pushed.dwCallID = 0;
            continue;
        }
        pushed = stored;
        calls->SetUserStateEx(pushed, CallStateOfResult(result));
        if (result != 0)
        {
            // The kind has to be set before RemoveUser, while the entry is still in the table.
            calls->SetUserCallKind(pushed, kKindEnded);
            calls->RemoveUser(pushed);
        }
        else
            calls->SetUserCallKind(pushed, kKindActive); // no call-out user notify to hand it to
    }
    Tell(&IConfMainNotify::OnCallInvitationRep, told);
}

// Either value of the flag ends the call: the entry gets state 805 or 800 and is then removed. A
// number that isn't in the table changes nothing and isn't reported to the window.
void CConfMainAction::OnCallUserStateNotify(bool flag, const CallUserInfo& callee)
{
    ICallUserManager* calls = m_container->GetCallUserManager();
    CallUserInfo record = callee;
    if (!calls->GetUserByNumber(callee.strCalleeNum, record))
        return;
    calls->SetUserStateEx(record, flag ? kStateHungUp : kStateNew);
    calls->RemoveUser(record);
    Tell(&IConfMainNotify::OnCallUserStateNotify, record);
}

// Type 5 moves a known callee to ringing, type 6 ends the call and removes the entry, and other
// types are ignored.
void CConfMainAction::OnCalleeStateNotify(int32_t type, const char* number)
{
    ICallUserManager* calls = m_container->GetCallUserManager();
    CallUserInfo record;
    record.strCalleeNum = number ? number : "";
    record.dwCallState = kStateNew;
    record.bCalleeFlag = 1;
    record.bHideUserID = 1;
    record.dwCalleeInfo = 2;
    if (!calls->GetUserByNumber(record.strCalleeNum, record))
        return;
    uint32_t target = 0;
    uint8_t kind = 0;
    if (type == 5)
    {
        target = kStateRinging;
        kind = kKindActive;
    }
    else if (type == 6)
    {
        target = kStateNew;
        kind = kKindEnded;
    }
    else
        return;
    // A push that repeats the stored state stops here, so with 801 already stored another type 5
    // neither touches the table nor reaches the window.
    if (record.dwCallState == target)
        return;
    calls->SetUserStateEx(record, target);
    calls->SetUserCallKind(record, kind);
    if (target == kStateNew)
        calls->RemoveUser(record);
    // The record is a local copy, so it can still be told after its entry was removed.
    Tell(&IConfMainNotify::OnCalleeStateNotify, record);
}

// Rebuilds the entry of each listed callee who is also in the participant table, taking nickname
// and info from there. Without a window the table is left alone too.
void CConfMainAction::OnCallUserListNotify(bool flag, const CallUserList& callees)
{
    if (flag || !m_pNotify)
        return;
    ICallUserManager* calls = m_container->GetCallUserManager();
    for (const CallUserInfo& listed : callees)
    {
        RoomUserInfo participant;
        if (!m_container->m_userManager.GetUser(listed.dwRoomUserID, participant))
            continue;
        CallUserInfo fresh;
        // The call id and the room user id stay, so the entry replaced is the callee's own.
        fresh.dwCallID = listed.dwCallID;
        fresh.dwRoomUserID = listed.dwRoomUserID;
        fresh.dwCalleeInfo = participant.bSex;
        fresh.strCalleeNickName = participant.strNickName;
        fresh.strCalleeNum = listed.strCalleeNum;
        fresh.dwCallState = listed.dwCallState;
        // Ringing gives kind 2, calling and in call give 0, and any other state leaves the kind a
        // new CallUserInfo starts with.
        if (listed.dwCallState == kStateRinging)
            fresh.bCallKind = kKindActive;
        else if (listed.dwCallState == kStateCalling || listed.dwCallState == kStateInCall)
            fresh.bCallKind = 0;
        calls->ReplaceUser(fresh);
        m_pNotify->OnCallUserListNotify(fresh, 0);
    }
}

void CConfMainAction::OnCallReserved4(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    Tell(&IConfMainNotify::OnCallReserved4, a, b, c, d, e);
}

void CConfMainAction::OnCallReserved5(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    Tell(&IConfMainNotify::OnCallReserved5, a, b, c, d, e);
}

void CConfMainAction::OnCallReserved6(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e)
{
    Tell(&IConfMainNotify::OnCallReserved6, a, b, c, d, e);
}
