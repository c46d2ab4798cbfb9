// What the two centre layouts share: the panels they arrange, the panes that keep a panel view
// at their bounds, the move of a panel view into a pane, and the column of participant list over
// chat. Frames are y-up, in whole points. Main thread only.
#pragma once

#include "meeting/hosts/MeetingPanels.h"
#include "meeting/layout/MeetingPaneGeometry.h"

#include <QWidget>

namespace meeting
{

// The window's panels as a centre layout arranges them; not owned: the layouts go before them.
struct LayoutPanels
{
    MeetingUserPanel* user = nullptr;
    MeetingChatPanel* chat = nullptr;
    MeetingDataPanel* data = nullptr;
    MeetingVideoPanel* video = nullptr;
    TQVideoAreaWindow* window = nullptr;
};

// A pane whose panel views keep its bounds as it resizes, as a view put in with the pane's bounds
// and resizing with it does.
class FillPane final : public QWidget
{
public:
    explicit FillPane(const char* name, QWidget* parent);

protected:
    void resizeEvent(QResizeEvent* event) override;
};

void SetPaneFrame(QWidget& view, const PaneRect& frame);
// The view moved into the pane with the pane's bounds; whether it is shown stays as it was.
void PutInto(QWidget& pane, QWidget& view);
// The participant list above the chat, in a column of that size.
void PlaceColumn(QWidget& user, QWidget& chat, int64_t width, int64_t height);

} // namespace meeting

// The two centre layouts over the set's panels, for a set that has none yet.
void MakePaneLayouts(MeetingPanelSet& set, TQVideoAreaWindow* window);
