// One tab of the meeting data area's tab bar: a background, a close button on the left and the
// title. The close button works only for the main speaker; a disabled tab swallows left clicks.
#pragma once

#include "uikit/bars/TQWidgetButtonArrayItem.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>

class QLabel;
class QMouseEvent;
class TQImageStateButton;
class TQViewMeetingDataTabBarCtrl;

class TQTabBarItemButton : public TQWidgetButtonArrayItem
{
public:
    // Asked once, at creation, whether the local user is the main speaker.
    using MainSpeakerQuery = std::function<bool()>;

    // initWithTitleAndSize:size:; the close button starts as isMainSpeaker says.
    TQTabBarItemButton(const QString& title, const QSizeF& size, MainSpeakerQuery mainSpeaker,
                       QWidget* parent = nullptr);

    // NO when the local user is not found.
    bool isMainSpeaker() const;
    void onClosedAction();
    void onNormalState() override;
    void onChangedState() override;
    // 1: the close button follows the tab bar's main-speaker rights.
    void customOperate(quint64 operation) override;

    bool enableClosed() const { return m_enableClosed; }
    QLabel* lab_Title() const { return m_labTitle; }
    TQImageStateButton* imgBtn_Closed() const { return m_imgBtnClosed; }
    QLabel* imgView_Background() const { return m_imgViewBackground; }
    bool isShowingSelected() const { return m_showingSelected; }

    // Null once the tab bar is gone.
    TQViewMeetingDataTabBarCtrl* tabBarCtrl() const;
    void setTabBarCtrl(TQViewMeetingDataTabBarCtrl* tabBar);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowBackground(bool selected);

    bool m_enableClosed = false;
    QLabel* m_imgViewBackground = nullptr;
    QLabel* m_labTitle = nullptr;
    TQImageStateButton* m_imgBtnClosed = nullptr;
    qint64 m_titleFontHeight = 12;
    qint64 m_paddingLeft = 10;
    qint64 m_paddingRight = 5;
    qint64 m_space = 5;
    QSizeF m_sizeImgBtn{16, 16};
    bool m_showingSelected = false;
    MainSpeakerQuery m_isMainSpeaker;
    QPointer<QObject> m_tabBarObject;
    TQViewMeetingDataTabBarCtrl* m_tabBarCtrl = nullptr;
};
