/*
 * Holds a vote's items and options, loads and saves a prepared vote as XML, and counts the answers
 * while it runs. StartVote notes the time and empties the previous tallies, AddVoteResult then
 * adds one user's answer at a time, and UpdateVoteResult takes over the tallies of another record
 * instead. Results address items and options by zero-based position, so each position is checked
 * before a counter is touched. A saved file carries the prepared content but neither the vote id
 * nor any results.
 */
#include "meetingcore/records/VoteInfo.h"

#include "meetingcore/config/XmlPersist.h"
#include "wbase/WClock.h"

#include <tinyxml2.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Shared by the whole process; the atomic increment gives concurrent callers different values.
std::atomic<uint32_t> g_voteCounter{0};

// A child element's text, cut to the file's text limit; null when the child or its text is
// missing.
bool ReadChildText(XMLElement* parent, const char* name, std::string& out)
{
    XMLElement* child = parent->FirstChildElement(name);
    const char* text = child ? child->GetText() : nullptr;
    // On failure the output keeps its old value, so a file without Desc leaves the previous
    // description in place.
    if (!text)
        return false;
    out = text;
    CutUtf8(out, CVoteInfo::kMaxFileText);
    return true;
}

// A decimal child value with its low 32 bits kept, without atoi's undefined overflow.
bool ReadNumber(XMLElement* parent, const char* name, uint32_t& out)
{
    XMLElement* child = parent->FirstChildElement(name);
    if (!child)
        return false;
    const char* text = child->GetText();
    // A present element without text counts as 0 and succeeds; only a missing element fails. The
    // cast wraps, so 4294967297 becomes 1.
    out = text ? static_cast<uint32_t>(std::strtoll(text, nullptr, 10)) : 0;
    return true;
}

void AddText(XMLDocument& doc, XMLElement* parent, const char* name, const std::string& text)
{
    // The document owns the nodes it creates, so these raw pointers need no delete.
    XMLElement* child = doc.NewElement(name);
    child->SetText(text.c_str());
    parent->InsertEndChild(child);
}

void AddNumber(XMLDocument& doc, XMLElement* parent, const char* name, int64_t value)
{
    XMLElement* child = doc.NewElement(name);
    child->SetText(value);
    parent->InsertEndChild(child);
}

} // namespace

CVoteInfo::CVoteInfo()
{
    Reset();
}

uint32_t CVoteInfo::NewVoteID()
{
    const uint32_t base = WBASELIB::GetMilliseconds() + static_cast<uint32_t>(std::rand());
    // The shift keeps the low 16 bits of the base as the upper half of the id, and the counter is
    // added below: base 0x00012345 and counter 7 give 0x23450007. Past 65535 the counter carries
    // into the upper half.
    return (base << 16) + g_voteCounter.fetch_add(1);
}

void CVoteInfo::Reset()
{
    dwAllUserCount = 0;
    dwDurationMinute = kDefaultDurationMinute;
    bRememNameVote = 0;
    // Every reset also takes a new vote id. The items stay until RemoveAllItem is called.
    dwVoteID = NewVoteID();
    dwCreateUserID = 0;
    bVoting = 0;
    dwStartTime = 0;
    dwVotedUserCount = 0;
    dwGiveupUserCount = 0;
}

void CVoteInfo::RemoveAll()
{
    Reset();
    RemoveAllItem();
}

void CVoteInfo::RemoveAllItem()
{
    vecVoteItem.clear();
}

void CVoteInfo::DeleteItem(int index)
{
    // An index out of range is ignored. Later items move down by one, so after deleting item 1 the
    // former item 2 answers to index 1.
    if (index >= 0 && static_cast<size_t>(index) < vecVoteItem.size())
        vecVoteItem.erase(vecVoteItem.begin() + index);
}

bool CVoteInfo::FindItem(const char* content) const
{
    if (!content)
        return false;
    return std::any_of(vecVoteItem.begin(), vecVoteItem.end(),
                       [content](const VoteItem& item) { return item.strContent == content; });
}

bool CVoteInfo::FindItemItem(int index, VoteItem& item) const
{
    if (index < 0 || static_cast<size_t>(index) >= vecVoteItem.size())
        return false;
    item = vecVoteItem[static_cast<size_t>(index)];
    return true;
}

void CVoteInfo::UpdateItem(int index, const VoteItem& item)
{
    if (index >= 0 && static_cast<size_t>(index) < vecVoteItem.size())
        vecVoteItem[static_cast<size_t>(index)] = item;
}

bool CVoteInfo::Save(const char* path) const
{
    if (!path || !*path)
        return false;
    XMLDocument doc;
    doc.InsertEndChild(doc.NewDeclaration("xml version=\"1.0\" encoding=\"UTF-8\""));
    XMLElement* root = doc.NewElement("Vote");
    doc.InsertEndChild(root);
    AddText(doc, root, "Name", strName);
    AddText(doc, root, "Desc", strDesc);
    AddNumber(doc, root, "Duration", dwDurationMinute);
    AddNumber(doc, root, "RememName", bRememNameVote);
    // Items without options are written as well, but Load drops them.
    for (const VoteItem& item : vecVoteItem)
    {
        XMLElement* element = doc.NewElement("VoteItem");
        root->InsertEndChild(element);
        AddNumber(doc, element, "Type", item.nType);
        AddText(doc, element, "Content", item.strContent);
        for (const VoteOption& option : item.lsOption)
            AddText(doc, element, "Option", option.strText);
    }
    // A crash while writing must not leave half a prepared vote behind.
    const std::string temporary = std::string(path) + ".tmp";
    // The temporary file lies beside the target, so the rename stays within one directory, and an
    // existing file is not touched until SaveFile has succeeded.
    if (doc.SaveFile(temporary.c_str()) != tinyxml2::XML_SUCCESS)
    {
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool CVoteInfo::Load(const char* path)
{
    if (!path)
        return false;
    XMLDocument doc;
    if (doc.LoadFile(path) != tinyxml2::XML_SUCCESS)
        return false;
    XMLElement* root = doc.RootElement();
    if (!root || std::strcmp(root->Name(), "Vote") != 0)
        return false;

    // Required values in this order; what was read before a missing one keeps its new value.
    if (!ReadChildText(root, "Name", strName))
        return false;
    uint32_t number = 0;
    if (!ReadNumber(root, "Duration", number))
        return false;
    dwDurationMinute = number;
    if (!ReadNumber(root, "RememName", number))
        return false;
    bRememNameVote = static_cast<uint8_t>(number);
    ReadChildText(root, "Desc", strDesc);

    // The old items go only after the required values were read, so an earlier failure leaves them
    // in place.
    vecVoteItem.clear();
    for (XMLElement* element = root->FirstChildElement("VoteItem"); element;
         element = element->NextSiblingElement("VoteItem"))
    {
        VoteItem item;
        uint32_t type = 0;
        // An incomplete item is skipped without ending the load, which returns false only if no
        // usable item remains.
        if (!ReadNumber(element, "Type", type) || !ReadChildText(element, "Content", item.strContent))
            continue;
        item.nType = static_cast<int32_t>(type);
        for (XMLElement* option = element->FirstChildElement("Option"); option;
             option = option->NextSiblingElement("Option"))
        {
            const char* text = option->GetText();
            if (!text)
                continue;
            VoteOption added;
            added.strText = text;
            CutUtf8(added.strText, kMaxFileText);
            item.lsOption.push_back(std::move(added));
        }
        if (!item.lsOption.empty())
            vecVoteItem.push_back(std::move(item));
    }
    return !vecVoteItem.empty();
}

void CVoteInfo::StartVote()
{
    dwStartTime = WBASELIB::GetMilliseconds();
    bVoting = 1;
    // Lists and counters must be emptied together: AddVoteResult ignores a user it finds listed,
    // so a leftover entry would lose that user's answer in the new round.
    lsVotedUser.clear();
    lsGiveupUser.clear();
    dwVotedUserCount = 0;
    dwGiveupUserCount = 0;
    for (VoteItem& item : vecVoteItem)
    {
        for (VoteOption& option : item.lsOption)
        {
            option.nVotedCount = 0;
            option.bLocalSel = 0;
        }
        item.mapVoteRet.clear();
    }
}

uint32_t CVoteInfo::GetVoteRemainSecond() const
{
    if (!bVoting)
        return 0;
    const uint32_t elapsed = (WBASELIB::GetMilliseconds() - dwStartTime) / 1000;
    // Widened before multiplying, since 71582789 minutes times 60 no longer fits 32 bits. For a
    // 2-minute vote after 90500 ms, elapsed is 90 and total 120, leaving 30.
    const uint64_t total = uint64_t{dwDurationMinute} * 60;
    return elapsed < total ? static_cast<uint32_t>(total - elapsed) : 0;
}

void CVoteInfo::AddVoteResult(uint32_t userID, bool giveUp, const std::list<VoteItemResult>& results)
{
    std::list<uint32_t>& users = giveUp ? lsGiveupUser : lsVotedUser;
    // A repeated vote, or a repeated giving up, from the same user is dropped here before any
    // counter changes.
    if (std::find(users.begin(), users.end(), userID) != users.end())
        return;
    users.push_back(userID);
    if (giveUp)
    {
        ++dwGiveupUserCount;
        return;
    }
    for (const VoteItemResult& result : results)
    {
        if (result.nItem < 0 || static_cast<size_t>(result.nItem) >= vecVoteItem.size())
            continue;
        VoteItem& item = vecVoteItem[static_cast<size_t>(result.nItem)];
        // The first result for a user and item stands; taking a second would count that user's
        // options again.
        if (item.mapVoteRet.count(userID))
            continue;
        // The selection is stored as received, but only positions within the option list are
        // counted: with 3 options, a selection of 0, 2 and 5 raises options 0 and 2.
        item.mapVoteRet[userID] = result.lsSel;
        for (int32_t sel : result.lsSel)
            if (sel >= 0 && static_cast<size_t>(sel) < item.lsOption.size())
                ++item.lsOption[static_cast<size_t>(sel)].nVotedCount;
    }
    // Adds one per voter, however many items were answered and even if every result was skipped.
    ++dwVotedUserCount;
}

bool CVoteInfo::UpdateVoteResult(const CVoteInfo& other)
{
    // The room's record comes from a peer: check its shape before taking anything over.
    if (other.vecVoteItem.size() < vecVoteItem.size())
        return false;
    for (size_t i = 0; i < vecVoteItem.size(); ++i)
        if (other.vecVoteItem[i].lsOption.size() < vecVoteItem[i].lsOption.size())
            return false;

    dwGiveupUserCount = other.dwGiveupUserCount;
    dwVotedUserCount = other.dwVotedUserCount;
    lsVotedUser = other.lsVotedUser;
    lsGiveupUser = other.lsGiveupUser;
    dwAllUserCount = other.dwAllUserCount;
    for (size_t i = 0; i < vecVoteItem.size(); ++i)
    {
        VoteItem& item = vecVoteItem[i];
        const VoteItem& theirs = other.vecVoteItem[i];
        item.strContent = theirs.strContent;
        item.nType = theirs.nType;
        item.mapVoteRet = theirs.mapVoteRet;
        // bLocalSel is not copied, so the local user's own marks survive the update.
        for (size_t j = 0; j < item.lsOption.size(); ++j)
        {
            item.lsOption[j].strText = theirs.lsOption[j].strText;
            item.lsOption[j].nVotedCount = theirs.lsOption[j].nVotedCount;
        }
    }
    return true;
}

void CVoteInfo::UpdateLocalResult(const std::list<VoteItemResult>& results)
{
    for (const VoteItemResult& result : results)
    {
        // A bad position ends the whole call, unlike in AddVoteResult, which skips it and goes on.
        // Marks set before that point remain, and StartVote clears them for the next round.
        if (result.nItem < 0 || static_cast<size_t>(result.nItem) >= vecVoteItem.size())
            return;
        VoteItem& item = vecVoteItem[static_cast<size_t>(result.nItem)];
        for (int32_t sel : result.lsSel)
        {
            if (sel < 0 || static_cast<size_t>(sel) >= item.lsOption.size())
                return;
            item.lsOption[static_cast<size_t>(sel)].bLocalSel = 1;
        }
    }
}
