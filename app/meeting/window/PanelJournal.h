// Where the meeting window notes the window-state operations it applies, as
// "Panel.method(arguments)" (a participant record as its id, a state as "state"), so that tests
// can follow its routing; a window without a journal notes nothing. Main thread only.
#pragma once

#include "bridge/objects/RoomUserInfoObj.h"
#include "bridge/objects/RoomWndStateObj.h"

#include <QStringList>

#include <memory>

using PanelJournal = std::shared_ptr<QStringList>;

namespace panel_journal {

// Text forms of the journal's arguments.
QString Arg(quint64 value);
QString Arg(bool value);
QString Arg(const std::shared_ptr<RoomUserInfoObj>& user);
QString Arg(const QString& text);
QString Arg(const std::shared_ptr<RoomWndStateObj>& state);

template <class... Args>
void Note(const PanelJournal& journal, const char* panel, const char* method, const Args&... args)
{
    if (!journal)
        return;
    const QStringList parts{Arg(args)...};
    journal->append(QStringLiteral("%1.%2(%3)")
                        .arg(QLatin1String(panel), QLatin1String(method), parts.join(QLatin1Char(','))));
}

} // namespace panel_journal
