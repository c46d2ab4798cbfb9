// A vote's item, an option of an item, and one participant's answer to one item: the
// application's copies of the core's VoteItem, VoteOption and VoteItemResult, which
// CVoteInfoObj converts ("bridge/objects/CVoteInfoObj.h").
#pragma once

#include "bridge/objects/ValueObject.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>

struct VoteOptionObj : ValueObject
{
    QString strText = NewText();
    qint8 bLocalSel = 0; // the local user chose it
    qint32 nVotedCount = 0;
};

// Answers: user id -> the indexes of the options that user chose.
using VoteRetMap = QMap<qint64, QList<qint32>>;

struct VoteItemObj : ValueObject
{
    qint32 nType = 0;
    QString strContent = NewText();
    QList<std::shared_ptr<VoteOptionObj>> lsOption; // an option's index is its position
    VoteRetMap mapVoteRet;
};

struct VoteItemResultObj : ValueObject
{
    qint32 nItem = 0;    // the item's index in the vote
    QList<qint32> lsSel; // the chosen options' indexes
};

using VoteItemObjList = QList<std::shared_ptr<VoteItemObj>>;
using VoteItemResultObjList = QList<std::shared_ptr<VoteItemResultObj>>;
