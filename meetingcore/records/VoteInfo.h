// One vote (poll) of a meeting: its texts, items and options, who voted or gave up, the
// counts per option and the local user's choices. A chair can prepare votes in a small XML
// file ("Vote" root) and load them later; results, counts and ids are not stored in it.
// Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

struct VoteOption
{
    std::string strText;
    uint8_t bLocalSel = 0; // the local user chose it
    int32_t nVotedCount = 0;
};

struct VoteItemResult
{
    int32_t nItem = 0;
    std::list<int32_t> lsSel; // chosen option indexes
};

struct VoteItem
{
    int32_t nType = 0; // the item's kind as the vote windows define it
    std::string strContent;
    std::vector<VoteOption> lsOption;
    std::map<uint32_t, std::list<int32_t>> mapVoteRet; // user id -> chosen option indexes
};

class CVoteInfo
{
public:
    static constexpr uint32_t kDefaultDurationMinute = 15;
    // Texts read from a vote file keep at most this many bytes.
    static constexpr size_t kMaxFileText = 255;

    CVoteInfo();

    // Counts, flags and times back to a fresh vote with a new id; texts, items and user lists
    // stay.
    void Reset();
    void RemoveAll();
    void RemoveAllItem();
    void DeleteItem(int index);
    bool FindItem(const char* content) const;
    bool FindItemItem(int index, VoteItem& item) const;
    void UpdateItem(int index, const VoteItem& item);

    // Writes the vote file (through a temporary file renamed over the old one).
    bool Save(const char* path) const;
    // Reads a vote file; true when at least one item was loaded. See the file's rules in the
    // implementation: required elements missing leave the items untouched.
    bool Load(const char* path);

    void StartVote();
    void StopVote() { bVoting = 0; }
    uint32_t GetVoteRemainSecond() const;
    uint32_t GetAllUserCount() const { return dwAllUserCount; }
    uint32_t GetVoteUserCount() const { return dwVotedUserCount; }
    uint32_t GetGiveupUserCount() const { return dwGiveupUserCount; }

    // Counts one voter (or one giving up) once; results for items or options out of range are
    // skipped.
    void AddVoteResult(uint32_t userID, bool giveUp, const std::list<VoteItemResult>& results);
    // Takes over the room's results. The other vote must have at least as many items, and
    // each item at least as many options, as this one: otherwise nothing changes and the
    // answer is false.
    bool UpdateVoteResult(const CVoteInfo& other);
    // Marks the local user's choices; stops at the first item or option out of range.
    void UpdateLocalResult(const std::list<VoteItemResult>& results);

    uint32_t dwAllUserCount = 0;
    uint32_t dwCreateUserID = 0;
    uint32_t dwVoteID = 0;
    std::string strName;
    std::string strDesc;
    uint32_t dwDurationMinute = kDefaultDurationMinute;
    uint8_t bRememNameVote = 0;
    std::vector<VoteItem> vecVoteItem;
    uint8_t bVoting = 0;
    uint32_t dwStartTime = 0; // WBASELIB::GetMilliseconds at StartVote
    uint32_t dwVotedUserCount = 0;
    std::list<uint32_t> lsVotedUser;
    uint32_t dwGiveupUserCount = 0;
    std::list<uint32_t> lsGiveupUser;

private:
    static uint32_t NewVoteID();
};
