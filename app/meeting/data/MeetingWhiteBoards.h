// The whiteboards of a meeting as the data area drives them. The controller behind this lives in
// the whiteboard library, which builds on this one, so the data area reaches it through this
// interface and a factory that the application installs at start-up; without one the meeting has
// no whiteboards. Calls come from the main thread unless said otherwise.
#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class TQViewMeetingDataItemCtrl;

class MeetingWBController
{
public:
    // A board's item is ready for its tab: the item, the board id, its name and document type.
    // May be called on any thread; the receiver moves the work to the main thread.
    using AddWBBlock = std::function<void(const std::shared_ptr<TQViewMeetingDataItemCtrl>& item, quint32 wbID,
                                          const QString& name, int docType)>;
    // Select the board's tab; called on the main thread.
    using ActiveWBBlock = std::function<void(quint32 wbID)>;
    // Remove the board's tab; called on the main thread.
    using CloseWBBlock = std::function<void(quint32 wbID)>;

    virtual ~MeetingWBController() = default;

    // Asks for a new blank board: nothing when asked, else the refusal's text for the user.
    virtual std::optional<QString> newWB() = 0;
    virtual void activeWB(quint32 wbID) = 0;
    virtual void closeWB(quint32 wbID) = 0;
    virtual void setWBScale(quint32 wbID, int nZoom) = 0;
    virtual void setWBColor(quint32 wbID, int nColor) = 0;
    virtual void setWBCurPage(quint32 wbID, int nPage) = 0;
    // Recomputes the local user's rights on the boards; any thread.
    virtual void updateWBAccessMode() = 0;
    // The first board's drawing height in whole points; 0 without boards.
    virtual qint64 getWBHeight() = 0;
    virtual void OnUserWBMarkState(quint64 userID, quint8 bWBMarkState) = 0;
    virtual void languageChanged() = 0;
    // Ends every board; later calls do nothing.
    virtual void destroy() = 0;

    virtual void setAddWBBlock(AddWBBlock block) = 0;
    virtual void setActiveWBBlock(ActiveWBBlock block) = 0;
    virtual void setCloseWBBlock(CloseWBBlock block) = 0;
};

using MeetingWBControllerFactory = std::function<std::unique_ptr<MeetingWBController>()>;

// Installed once by the application before the first meeting window opens.
void SetMeetingWBControllerFactory(MeetingWBControllerFactory factory);
// A new controller from the installed factory; null when none is installed.
std::unique_ptr<MeetingWBController> MakeMeetingWBController();
