// The room selection window: one per process, reached through instance. After an account login
// it shows the rooms the front server lists for the user, most occupied first, and enters the
// chosen room by handing over to the start-up window; going back returns to the login window.
// A message panel stands in for the list while it is requested and when there is no room. A
// single room of the top node is entered without the user.
#pragma once

#include "bridge/objects/RoomInfoObj.h"
#include "bridge/states/EntryStateAdaptors.h"
#include "bridge/states/StateDelegates.h"
#include "shell/rooms/TQRoomListRowView.h"
#include "shell/start/ProcessWindow.h"
#include "uikit/windows/TQWindowController.h"

#include <QList>

#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class TQLoading;
class TQTableView;

class TQWndSelectRoomCtrl : public TQWindowController, public SelectRoomStateDelegate
{
public:
    static TQWndSelectRoomCtrl& instance();
    static TQWndSelectRoomCtrl* existing();

    // Makes the state adaptor with this window as its callback, or rebinds the one there is.
    void initAction();
    // The state's room-list request, as the login window asks for it after showing this window.
    void StartSelectRoom();
    void quitSelectRoom();
    void backToLogin();

    void windowDidLoad() override;
    void languageChanged() override;
    void onAfterShowWindow() override;

    // Actions: the enter button (the selected row, the first when none is) and a double click
    // on a row (-1: below the rows).
    void onEnterRoom();
    void onDoubleClickRow(int row);
    void onCancel();

    // The room-selection state.
    void LoadRoomList(const QList<std::shared_ptr<RoomInfoObj>>& rooms) override;
    void ResetRoomList() override {}
    void OnActionResult(qint64 result) override;
    void OnSessionClosed() override;

    void showCustomView(bool showMsg, bool bReqRoomList);
    void showMsg(const QString& text);
    void showErrorByErrorCode(bool custom, qint64 errorCode);
    // The table's row count: on a reload of the list, shows the list (or the no-room message)
    // when the list is hidden.
    int numberOfRows();

    SelectRoomStateAdaptor* selectRoomActionAdaptor() const { return m_selectRoomActionAdaptor.get(); }
    const QList<std::shared_ptr<RoomInfoObj>>& data_RoomList() const { return m_dataRoomList; }
    // The row view of a row; null for a row that has none.
    const TQRoomListRowView* rowView(int row) const;

    // The controls, for tests.
    QLabel* lab_SelectRoom() const { return m_labSelectRoom; }
    QWidget* view_RoomList() const { return m_viewRoomList; }
    TQTableView* tableView_RoomList() const { return m_tableView; }
    QPushButton* btn_Enter() const { return m_btnEnter; }
    QPushButton* btn_Cancel() const { return m_btnCancel; }
    QPushButton* btn_Closed() const { return m_btnClosed; }
    QWidget* view_Msg() const { return m_viewMsg; }
    QWidget* view_MsgArea() const { return m_viewMsgArea; }
    QLabel* lab_Msg() const { return m_labMsg; }
    QLabel* img_Msg() const { return m_imgMsg; }
    TQLoading* load_Msg() const { return m_loadMsg; }

protected:
    QWidget* loadWindow() override;

private:
    friend class ProcessWindow<TQWndSelectRoomCtrl>;
    class RoomModel;

    TQWndSelectRoomCtrl();
    ~TQWndSelectRoomCtrl() override;

    void enterRow(int row);
    void onEnterStartupRoom();
    // Reloads the table; with showList the reload's row count brings the list out.
    void reloadTable(bool showList);
    void layoutMsgArea();
    void syncRowViewsWithSelection();

    std::unique_ptr<SelectRoomStateAdaptor> m_selectRoomActionAdaptor;
    QList<std::shared_ptr<RoomInfoObj>> m_dataRoomList;
    std::vector<TQRoomListRowView> m_rowViews;
    RoomModel* m_model = nullptr;

    QLabel* m_imgTitlebar = nullptr;
    QLabel* m_labSelectRoom = nullptr;
    QWidget* m_viewRoomList = nullptr;
    TQTableView* m_tableView = nullptr;
    QPushButton* m_btnEnter = nullptr;
    QPushButton* m_btnCancel = nullptr;
    QPushButton* m_btnClosed = nullptr;
    QWidget* m_viewMsg = nullptr;
    QWidget* m_viewMsgArea = nullptr;
    QLabel* m_labMsg = nullptr;
    QLabel* m_imgMsg = nullptr;
    TQLoading* m_loadMsg = nullptr;
    bool m_showListOnRowCount = false;
};
