/*
 * Turns the arguments of a noted window operation into text, one overload for each type it takes,
 * with a missing user or state written as "null".
 */
#include "meeting/window/PanelJournal.h"

namespace panel_journal {

QString Arg(quint64 value)
{
    return QString::number(value);
}

QString Arg(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString Arg(const std::shared_ptr<RoomUserInfoObj>& user)
{
    return user ? QString::number(user->dwUserID) : QStringLiteral("null");
}

QString Arg(const QString& text)
{
    return text;
}

QString Arg(const std::shared_ptr<RoomWndStateObj>& state)
{
    return state ? QStringLiteral("state") : QStringLiteral("null");
}

} // namespace panel_journal
