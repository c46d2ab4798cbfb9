// Placeholders for the meeting panels whose real controllers are not built yet: each is a plain
// view with the panel's name on it and notes every call it gets in a journal shared by the set,
// as "Panel.method(arguments)" (a participant record as its id, a state as "state"), so that the
// window's routing can be followed. They do nothing else. Main thread only.
#pragma once

#include "meeting/MeetingPanels.h"

#include <QStringList>

#include <memory>

using PanelJournal = std::shared_ptr<QStringList>;

// The tabs the data area placeholder answers the window with: new blocks of the given values, in
// order, and the selected position.
struct PlaceholderTabs
{
    DataBlockObjList blocks;
    quint64 selectedPos = 0;
};

// Every panel of the set but the video area, noting into the journal; the data area has the tabs
// given (none: no tabs).
MeetingPanelSet MakePlaceholderPanels(const PanelJournal& journal,
                                      std::shared_ptr<const PlaceholderTabs> tabs = nullptr);

namespace placeholder {

// Text forms of the journal's arguments.
QString Arg(quint64 value);
QString Arg(bool value);
QString Arg(const MeetingUser& user);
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

// A view with the name on it.
QWidget* NamedView(const QString& name);

} // namespace placeholder
