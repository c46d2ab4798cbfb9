// Stand-ins for the meeting panels in the window's tests: each is a plain view with the panel's
// name on it and notes every call it gets in the journal shared by the set, so that the window's
// routing can be followed. They do nothing else. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"
#include "meeting/window/PanelJournal.h"

#include <QStringList>

#include <memory>

// The tabs the data area placeholder answers the window with: new blocks of the given values, in
// order, and the selected position.
struct PlaceholderTabs
{
    DataBlockObjList blocks;
    quint64 selectedPos = 0;
};

// Every panel of the set but the video area and the centre layouts (which the window makes over
// whatever panels it has), noting into the journal; the data area has the tabs given (none: no
// tabs).
MeetingPanelSet MakePlaceholderPanels(const PanelJournal& journal,
                                      std::shared_ptr<const PlaceholderTabs> tabs = nullptr);

namespace placeholder {

using panel_journal::Arg;
using panel_journal::Note;

// A view with the name on it.
QWidget* NamedView(const QString& name);

} // namespace placeholder
