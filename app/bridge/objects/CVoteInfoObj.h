// The application's holder of one core vote (CVoteInfo): it owns the vote alone and converts
// between it and VoteItemObj, VoteOptionObj and VoteItemResultObj. Ids and counts are the
// vote's 32-bit values, taken as their low 32 bits and answered widened without sign.
//
// Without a vote (after setVoteInfo with none) every operation does nothing and answers false
// or 0. Main thread only.
#pragma once

#include "bridge/objects/VoteObjects.h"
#include "meetingcore/records/VoteInfo.h"

#include <QString>

#include <list>
#include <memory>

class CVoteInfoObj
{
public:
    // Paths of this many UTF-8 bytes or more are refused: the vote file's reader and writer
    // take shorter ones.
    static constexpr qsizetype kMaxPathBytes = 256;

    // Holds a new vote: no items, 15 minutes, not running, a new vote id.
    CVoteInfoObj();
    ~CVoteInfoObj();
    CVoteInfoObj(const CVoteInfoObj&) = delete;
    CVoteInfoObj& operator=(const CVoteInfoObj&) = delete;

    CVoteInfo* voteInfo() const { return m_voteInfo.get(); }
    // Takes the vote over; the vote held before is freed.
    void setVoteInfo(std::unique_ptr<CVoteInfo> voteInfo);

    void setName(const QString& name);
    // Replaces the text by the name; nothing for a null target.
    void getName(QString* name) const;
    void setDesc(const QString& desc);
    void getDesc(QString* desc) const;
    void setDurationMinute(quint64 minutes);
    quint64 getDurationMinute() const;
    void setRememNameVote(bool remember);
    bool getRememNameVote() const;
    void setCreateUserID(quint64 userID);
    quint64 getCreateUserID() const;
    void setVoteID(quint64 voteID);
    quint64 getVoteID() const;
    void setAllUserCnt(quint64 count);
    quint64 getAllUserCount() const;
    void setVotedUserCount(quint64 count);
    quint64 getVoteUserCount() const;
    void setGiveupUserCount(quint64 count);
    quint64 getGiveupUserCount() const;

    // Replaces the vote's items by the converted objects, in order (null objects skipped).
    void setVoteItemList(const VoteItemObjList& items);
    // Appends one new object per item, in order; the list is not emptied first.
    void getVoteItemList(VoteItemObjList* items) const;
    // Replaces the item at that index; nothing out of range or for a null object.
    void updateItem(int index, const std::shared_ptr<VoteItemObj>& item);
    // Fills the object (best a new one) from the item at that index. Out of range: false, and
    // the object filled from an empty item (type 0, empty content).
    bool findItem(int index, const std::shared_ptr<VoteItemObj>& item) const;
    // Whether some item's content is the text's UTF-8 bytes; false for a null text.
    bool findItem(const QString& content) const;
    void deleteItem(int index);
    void removeAllItem();
    // Back to a fresh vote with a new id and no items; name, description and voters stay.
    void removeAll();

    void startVote();
    void stopVote();
    bool isVoting() const;
    quint64 getVoteRemainSecond() const;
    // Counts the user (its id's low 32 bits) once, as having answered or given up.
    void addVoteResult(quint64 userID, bool giveUp, const VoteItemResultObjList& results);
    void updateLocalResult(const VoteItemResultObjList& results);
    // Takes over the other vote's counts, voters and answers, item by item. A vote with fewer
    // items, or an item with fewer options, than this one changes nothing.
    void updateVoteResult(const std::shared_ptr<CVoteInfoObj>& other);

    // The vote file: false for a null path, one of kMaxPathBytes or more, or a file that cannot
    // be written; load is true when at least one item was read.
    bool save(const QString& path) const;
    bool load(const QString& path);
    // Does nothing: results are not stored.
    bool saveResult(const QString& path) const;

    // The conversions, also used on their own. Each answers false for a null object or target.
    // Object to core item: the answers under their keys' low 32 bits, the first of two keys
    // that cut to one id keeping its list.
    static bool VoteItemObject(const std::shared_ptr<VoteItemObj>& item, VoteItem* param);
    // Core item to object: options and answers appended to what the object holds.
    static bool VoteItemParam(const VoteItem& param, const std::shared_ptr<VoteItemObj>& item);
    // One answer appended to the list per object, in order (null objects skipped).
    static bool ArrayVoteResult(const VoteItemResultObjList& results,
                                std::list<VoteItemResult>* list);

private:
    std::unique_ptr<CVoteInfo> m_voteInfo;
};
