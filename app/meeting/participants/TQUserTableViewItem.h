// The views of one row of the participant list: the common base with the hover highlight, the
// role icon and the display name, the row of the all-participants and active tabs with its
// audio, video and more buttons, and the row of the request tab with the one button that shows
// which state the participant asks for. The list makes them, tags their buttons with the
// participant's id and targets them at itself; the views send nothing themselves. Frames are
// y-up in a row 30 points high. Main thread only.
#pragma once

#include "bridge/objects/RoomUserInfoObj.h"

#include <QLabel>
#include <QWidget>

#include <memory>

class TQImageStateButton;

class TQUserTableViewItem : public QWidget
{
public:
    static constexpr qreal kRowWidth = 240;
    static constexpr qreal kRowHeight = 30;

    // initWithFrame: a y-up frame; the view has no parent until the table takes it.
    explicit TQUserTableViewItem(const QRectF& frame, QWidget* parent = nullptr);

    qint64 userID() const { return m_userID; }
    void setUserID(qint64 userID) { m_userID = userID; }
    QLabel* imgView_Float() const { return m_imgViewFloat; }
    QLabel* imgView_User() const { return m_imgViewUser; }
    QLabel* lab_UserName() const { return m_labUserName; }

    // Does nothing in the base.
    virtual void updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user);

    // The name's colour when its row is not selected.
    static QColor NameColor();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // The role icon shown.
    void ShowIcon(const char* pictureName);

private:
    qint64 m_userID = 0;
    QLabel* m_imgViewFloat = nullptr;
    QLabel* m_imgViewUser = nullptr;
    QLabel* m_labUserName = nullptr;
};

class TQViewUserItem final : public TQUserTableViewItem
{
public:
    explicit TQViewUserItem(const QRectF& frame, QWidget* parent = nullptr);

    TQImageStateButton* imgBtn_AudioState() const { return m_imgBtnAudioState; }
    TQImageStateButton* imgBtn_VideoState() const { return m_imgBtnVideoState; }
    TQImageStateButton* imgBtn_More() const { return m_imgBtnMore; }

    void updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user) override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // The audio and video buttons as the participant's channels say.
    void ShowStateButtons(const std::shared_ptr<RoomUserInfoObj>& user);

    TQImageStateButton* m_imgBtnAudioState = nullptr;
    TQImageStateButton* m_imgBtnVideoState = nullptr;
    TQImageStateButton* m_imgBtnMore = nullptr;
};

class TQViewReqUserItem final : public TQUserTableViewItem
{
public:
    explicit TQViewReqUserItem(const QRectF& frame, QWidget* parent = nullptr);

    TQImageStateButton* imgBtn_ReqOpera() const { return m_imgBtnReqOpera; }

    void updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user) override;

private:
    TQImageStateButton* m_imgBtnReqOpera = nullptr;
};

// The background of a participant row: the platform's, with the name of the row's view in the
// colour of the row's selection.
class TQUserTableViewRowView
{
public:
    TQUserTableViewRowView() = delete;
    // White on a selected row, the name colour otherwise; nothing when the row shows no
    // selection highlight.
    static void drawBackground(TQUserTableViewItem& column0View, bool selected, bool highlightNone = false);
};
