/*
 * Gives Qt code access to one vote record, a CVoteInfo that the object owns. Setters and getters
 * convert between Qt values and the record's fields, while voting actions are passed on to the
 * record itself. Items and results are copied by the three static converters at the end, so the Qt
 * objects handed in or out do not share data with the record. The record may be absent after
 * setVoteInfo; methods then change nothing, and those with a result answer 0 or false.
 */
#include "bridge/objects/CVoteInfoObj.h"

#include "bridge/converters/TextConverters.h"

#include <QByteArray>

#include <optional>

namespace
{

// The conversion's result is not looked at: if it writes nothing, the caller gets the text as
// NewText made it.
QString DecodedText(const std::string& bytes)
{
    QString text = NewText();
    CPPTOOC_String(bytes, &text);
    return text;
}

// The path's bytes for the vote file's reader and writer; none for a null path, one too long
// for them, or one holding a zero byte, which would end it early.
std::optional<QByteArray> FilePath(const QString& path)
{
    // Null and empty differ here: an empty but non-null path passes and yields zero bytes.
    if (path.isNull())
        return std::nullopt;
    QByteArray bytes = path.toUtf8();
    // The limit counts UTF-8 bytes, not characters, so a path of three-byte characters reaches it
    // at a third of the length. A path of exactly kMaxPathBytes is refused.
    if (bytes.size() >= CVoteInfoObj::kMaxPathBytes || bytes.contains('\0'))
        return std::nullopt;
    return bytes;
}

} // namespace

CVoteInfoObj::CVoteInfoObj() : m_voteInfo(std::make_unique<CVoteInfo>()) {}

CVoteInfoObj::~CVoteInfoObj() = default;

// Takes ownership and destroys the record held before, so pointers into the old one end here. Null
// is accepted and leaves the object without a record.
void CVoteInfoObj::setVoteInfo(std::unique_ptr<CVoteInfo> voteInfo)
{
    m_voteInfo = std::move(voteInfo);
}

void CVoteInfoObj::setName(const QString& name)
{
    if (m_voteInfo)
        OCTOCPP_String(name, &m_voteInfo->strName);
}

void CVoteInfoObj::getName(QString* name) const
{
    if (m_voteInfo && name)
        *name = DecodedText(m_voteInfo->strName);
}

void CVoteInfoObj::setDesc(const QString& desc)
{
    if (m_voteInfo)
        OCTOCPP_String(desc, &m_voteInfo->strDesc);
}

void CVoteInfoObj::getDesc(QString* desc) const
{
    if (m_voteInfo && desc)
        *desc = DecodedText(m_voteInfo->strDesc);
}

void CVoteInfoObj::setDurationMinute(quint64 minutes)
{
    // The record's field has 32 bits, so 4294967297 would be stored as 1. The user id, vote id and
    // count setters narrow in the same way.
    if (m_voteInfo)
        m_voteInfo->dwDurationMinute = static_cast<uint32_t>(minutes);
}

quint64 CVoteInfoObj::getDurationMinute() const
{
    return m_voteInfo ? m_voteInfo->dwDurationMinute : 0;
}

void CVoteInfoObj::setRememNameVote(bool remember)
{
    if (m_voteInfo)
        m_voteInfo->bRememNameVote = remember ? 1 : 0;
}

bool CVoteInfoObj::getRememNameVote() const
{
    return m_voteInfo && m_voteInfo->bRememNameVote != 0;
}

void CVoteInfoObj::setCreateUserID(quint64 userID)
{
    if (m_voteInfo)
        m_voteInfo->dwCreateUserID = static_cast<uint32_t>(userID);
}

quint64 CVoteInfoObj::getCreateUserID() const
{
    return m_voteInfo ? m_voteInfo->dwCreateUserID : 0;
}

void CVoteInfoObj::setVoteID(quint64 voteID)
{
    if (m_voteInfo)
        m_voteInfo->dwVoteID = static_cast<uint32_t>(voteID);
}

quint64 CVoteInfoObj::getVoteID() const
{
    return m_voteInfo ? m_voteInfo->dwVoteID : 0;
}

void CVoteInfoObj::setAllUserCnt(quint64 count)
{
    if (m_voteInfo)
        m_voteInfo->dwAllUserCount = static_cast<uint32_t>(count);
}

quint64 CVoteInfoObj::getAllUserCount() const
{
    // Asks the record's own method instead of reading the field that setAllUserCnt writes, so the
    // two need not agree. The voted and give-up counts are read the same way.
    return m_voteInfo ? m_voteInfo->GetAllUserCount() : 0;
}

void CVoteInfoObj::setVotedUserCount(quint64 count)
{
    if (m_voteInfo)
        m_voteInfo->dwVotedUserCount = static_cast<uint32_t>(count);
}

quint64 CVoteInfoObj::getVoteUserCount() const
{
    return m_voteInfo ? m_voteInfo->GetVoteUserCount() : 0;
}

void CVoteInfoObj::setGiveupUserCount(quint64 count)
{
    if (m_voteInfo)
        m_voteInfo->dwGiveupUserCount = static_cast<uint32_t>(count);
}

quint64 CVoteInfoObj::getGiveupUserCount() const
{
    return m_voteInfo ? m_voteInfo->GetGiveupUserCount() : 0;
}

void CVoteInfoObj::setVoteItemList(const VoteItemObjList& items)
{
    if (!m_voteInfo)
        return;
    // Built aside and moved in at the end, so the record keeps its old items until the new list is
    // complete. Null entries are left out and later ones move up: A, null, B is stored as A at 0
    // and B at 1.
    std::vector<VoteItem> params;
    params.reserve(static_cast<size_t>(items.size()));
    for (const auto& item : items)
    {
        VoteItem param;
        if (VoteItemObject(item, &param))
            params.push_back(std::move(param));
    }
    m_voteInfo->vecVoteItem = std::move(params);
}

void CVoteInfoObj::getVoteItemList(VoteItemObjList* items) const
{
    if (!m_voteInfo || !items)
        return;
    // Appends to what the list already holds: reading three items twice into one list leaves six.
    for (const VoteItem& param : m_voteInfo->vecVoteItem)
    {
        auto item = std::make_shared<VoteItemObj>();
        VoteItemParam(param, item);
        items->append(item);
    }
}

void CVoteInfoObj::updateItem(int index, const std::shared_ptr<VoteItemObj>& item)
{
    VoteItem param;
    // A null item leaves the record as it was. The index is passed on unchecked by this method.
    if (m_voteInfo && VoteItemObject(item, &param))
        m_voteInfo->UpdateItem(index, param);
}

bool CVoteInfoObj::findItem(int index, const std::shared_ptr<VoteItemObj>& item) const
{
    VoteItem param;
    const bool found = m_voteInfo && m_voteInfo->FindItemItem(index, param);
    // Runs after a miss too, so the object's type and content are overwritten either way; go by
    // the return value before using them. Options are appended, so pass a new object. A null item
    // is fine when only the answer matters.
    VoteItemParam(param, item);
    return found;
}

bool CVoteInfoObj::findItem(const QString& content) const
{
    std::string bytes;
    // Here the conversion must succeed, otherwise the answer is false without a search. The
    // content is passed as a C string and so ends at its first zero byte.
    return m_voteInfo && OCTOCPP_String(content, &bytes) && m_voteInfo->FindItem(bytes.c_str());
}

void CVoteInfoObj::deleteItem(int index)
{
    if (m_voteInfo)
        m_voteInfo->DeleteItem(index);
}

void CVoteInfoObj::removeAllItem()
{
    if (m_voteInfo)
        m_voteInfo->RemoveAllItem();
}

void CVoteInfoObj::removeAll()
{
    if (m_voteInfo)
        m_voteInfo->RemoveAll();
}

void CVoteInfoObj::startVote()
{
    if (m_voteInfo)
        m_voteInfo->StartVote();
}

void CVoteInfoObj::stopVote()
{
    if (m_voteInfo)
        m_voteInfo->StopVote();
}

bool CVoteInfoObj::isVoting() const
{
    return m_voteInfo && m_voteInfo->bVoting != 0;
}

quint64 CVoteInfoObj::getVoteRemainSecond() const
{
    return m_voteInfo ? m_voteInfo->GetVoteRemainSecond() : 0;
}

void CVoteInfoObj::addVoteResult(quint64 userID, bool giveUp, const VoteItemResultObjList& results)
{
    std::list<VoteItemResult> list;
    // The conversion fails only for a null list, so an empty set of results still reaches the
    // record, as may happen when a user gives up.
    if (m_voteInfo && ArrayVoteResult(results, &list))
        m_voteInfo->AddVoteResult(static_cast<uint32_t>(userID), giveUp, list);
}

void CVoteInfoObj::updateLocalResult(const VoteItemResultObjList& results)
{
    std::list<VoteItemResult> list;
    if (m_voteInfo && ArrayVoteResult(results, &list))
        m_voteInfo->UpdateLocalResult(list);
}

void CVoteInfoObj::updateVoteResult(const std::shared_ptr<CVoteInfoObj>& other)
{
    if (m_voteInfo && other && other->m_voteInfo)
        m_voteInfo->UpdateVoteResult(*other->m_voteInfo);
}

bool CVoteInfoObj::save(const QString& path) const
{
    // Kept in a local because constData points into it and must stay valid during the call. load
    // does the same.
    const auto bytes = FilePath(path);
    return m_voteInfo && bytes && m_voteInfo->Save(bytes->constData());
}

bool CVoteInfoObj::load(const QString& path)
{
    const auto bytes = FilePath(path);
    return m_voteInfo && bytes && m_voteInfo->Load(bytes->constData());
}

bool CVoteInfoObj::saveResult(const QString& /*path*/) const
{
    return false;
}

// Fills a newly made param: options are added to those already there, and votes already present
// under a user id are kept.
bool CVoteInfoObj::VoteItemObject(const std::shared_ptr<VoteItemObj>& item, VoteItem* param)
{
    if (!item || !param)
        return false;
    param->nType = item->nType;
    OCTOCPP_String(item->strContent, &param->strContent);
    for (const auto& option : item->lsOption)
    {
        // A null option is dropped without a gap, so the options after it move down one position.
        if (!option)
            continue;
        VoteOption& record = param->lsOption.emplace_back();
        OCTOCPP_String(option->strText, &record.strText);
        record.bLocalSel = static_cast<uint8_t>(option->bLocalSel);
        record.nVotedCount = option->nVotedCount;
    }
    // Keys are cut to 32 bits, so 5 and 4294967301 both become user 5. try_emplace then keeps
    // whichever comes first in the map's order and ignores the other.
    for (auto it = item->mapVoteRet.cbegin(); it != item->mapVoteRet.cend(); ++it)
        param->mapVoteRet.try_emplace(static_cast<uint32_t>(it.key()), it.value().cbegin(),
                                      it.value().cend());
    return true;
}

// Appends options to the object, so one that is reused keeps its earlier options as well. Only a
// null object makes it answer false.
bool CVoteInfoObj::VoteItemParam(const VoteItem& param, const std::shared_ptr<VoteItemObj>& item)
{
    if (!item)
        return false;
    item->nType = param.nType;
    item->strContent = DecodedText(param.strContent);
    for (const VoteOption& record : param.lsOption)
    {
        auto option = std::make_shared<VoteOptionObj>();
        CPPTOOC_String(record.strText, &option->strText);
        // Undoes the cast made in VoteItemObject: -1 is stored as 255 and comes back as -1.
        option->bLocalSel = static_cast<qint8>(record.bLocalSel);
        option->nVotedCount = record.nVotedCount;
        item->lsOption.append(option);
    }
    // Unlike try_emplace on the way in, insert replaces a selection the object already holds for
    // that user.
    for (const auto& [userID, selected] : param.mapVoteRet)
        item->mapVoteRet.insert(qint64(userID), QList<qint32>(selected.begin(), selected.end()));
    return true;
}

bool CVoteInfoObj::ArrayVoteResult(const VoteItemResultObjList& results,
                                   std::list<VoteItemResult>* list)
{
    if (!list)
        return false;
    for (const auto& result : results)
    {
        // Skipping a null result does not mislabel the others, since each record carries its item
        // number in nItem and does not rely on its position.
        if (!result)
            continue;
        VoteItemResult& record = list->emplace_back();
        record.nItem = result->nItem;
        record.lsSel.assign(result->lsSel.cbegin(), result->lsSel.cend());
    }
    return true;
}
