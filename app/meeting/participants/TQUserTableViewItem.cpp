/*
 * Lays out the widgets of a participant row at fixed frames and fills them from a participant
 * record. The base constructor makes the highlight, icon and name; the two row classes then set
 * the name's frame anew and add their buttons. updateViewByUserInfo may run again on the same row
 * for a newer record, and with a null record it leaves the row as it is. Pictures come from one
 * shared hash filled on first use. The pointer entering or leaving a row changes only what is
 * shown over it, while the name's colour follows the selection through drawBackground.
 */
#include "meeting/participants/TQUserTableViewItem.h"

#include "meeting/participants/ParticipantCodes.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/PictureStore.h"
#include "shell/GlobalMethods.h"
#include "uikit/buttons/TQImageStateButton.h"
#include "uikit/text/KitText.h"

#include <QFont>
#include <QHash>
#include <QLabel>

#include <algorithm>

namespace {

// Between the name and the first button after it.
constexpr int kNameGap = 8;

// Every picture of the rows, loaded once when the first row is made and shared by all rows.
const QHash<QString, QPixmap>& RowPictures()
{
    static const QHash<QString, QPixmap> pictures = [] {
        QHash<QString, QPixmap> loaded;
        for (const char* name :
             {"img-userlist-hot", "img-userlist-userico-chair", "img-userlist-userico-attender",
              "img-userlist-userico-listener", "img-userlist-userico-chair-group",
              "img-userlist-userico-attender-group", "img-userlist-userico-listener-group",
              "img-userlist-userico-speak", "img-userlist-userico-main", "img-userlist-userico-offline",
              "img-userlist-userico-phone", "img-userlist-usericon-mobile_device", "img-userlist-audio-none",
              "img-userlist-audio-request", "img-userlist-audio-active", "img-userlist-audio-disable",
              "img-userlist-audio-done", "img-userlist-audio-none-disable", "img-userlist-video-none",
              "img-userlist-video-done", "img-userlist-video-disable", "img-userlist-video-none-disable",
              "img-userlist-more", "img-requestlist-speak", "img-requestlist-main"})
            loaded.insert(QLatin1String(name), platform::ui::PictureStore::Default().Picture(QLatin1String(name)));
        return loaded;
    }();
    return pictures;
}

// A name missing from the list in RowPictures gives a null pixmap and no error, so a picture newly
// used by a row has to be entered there as well.
QPixmap RowPicture(const char* name)
{
    return RowPictures().value(QLatin1String(name));
}

// A state button at a y-up frame: its type, its disabled picture and its state pictures.
TQImageStateButton* RowStateButton(QWidget* parent, const QRectF& frame, int type, const char* disabled,
                                   std::initializer_list<const char*> states)
{
    // The order of the state pictures matters, because the rows later choose a state by number,
    // with 1 for the first picture. In the calls here the type equals the number of state
    // pictures: 3 for audio, 2 for video.
    auto* button = new TQImageStateButton(frame, parent);
    button->setStateButtonType(type);
    button->setDisableImage(RowPicture(disabled));
    for (const char* state : states)
        button->addStateImage(RowPicture(state));
    // A click on the button leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Any right other than chair or attender gets the listener's picture, unknown values included.
const char* RightIcon(quint8 right, bool grouped)
{
    if (right == kChair)
        return grouped ? "img-userlist-userico-chair-group" : "img-userlist-userico-chair";
    if (right == kAttender)
        return grouped ? "img-userlist-userico-attender-group" : "img-userlist-userico-attender";
    return grouped ? "img-userlist-userico-listener-group" : "img-userlist-userico-listener";
}

} // namespace

// --- TQUserTableViewItem -------------------------------------------------------------------

TQUserTableViewItem::TQUserTableViewItem(const QRectF& frame, QWidget* parent) : QWidget(parent)
{
    platform::ui::SetFrame(*this, frame);
    // Made first so that it lies beneath the icon, the name and the buttons, as later siblings are
    // stacked above earlier ones.
    m_imgViewFloat = uikit::MakeLabel(this);
    m_imgViewFloat->setObjectName(QStringLiteral("imgView_Float"));
    m_imgViewFloat->setPixmap(RowPicture("img-userlist-hot"));
    m_imgViewFloat->setScaledContents(true);
    // Taken once, after the row has its frame; the highlight does not follow a later resize.
    m_imgViewFloat->setGeometry(rect());
    m_imgViewFloat->hide();
    m_imgViewUser = uikit::MakeLabel(this);
    m_imgViewUser->setObjectName(QStringLiteral("imgView_User"));
    m_imgViewUser->setScaledContents(true);
    // Centred in a row 30 high, as 3 + 24 + 3 = 30. The name fits the same way with 6 + 18 + 6.
    platform::ui::SetFrame(*m_imgViewUser, QRectF(12, 3, 24, 24));
    m_labUserName = uikit::MakeLabel(this);
    m_labUserName->setObjectName(QStringLiteral("lab_UserName"));
    // The size names are measured at when they are fitted to the label.
    QFont font = m_labUserName->font();
    font.setPixelSize(12);
    m_labUserName->setFont(font);
    QPalette palette = m_labUserName->palette();
    palette.setColor(QPalette::WindowText, NameColor());
    m_labUserName->setPalette(palette);
    // A first frame only: both row classes replace it in their constructors to make room for their
    // buttons.
    platform::ui::SetFrame(*m_labUserName, QRectF(36, 6, frame.width() - 6, 18));
}

// Shared with drawBackground, so that a row losing its selection gets back exactly the colour it
// was made with.
QColor TQUserTableViewItem::NameColor()
{
    return QColor(58, 69, 84);
}

void TQUserTableViewItem::updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>&) {}

void TQUserTableViewItem::ShowIcon(const char* pictureName)
{
    m_imgViewUser->setPixmap(RowPicture(pictureName));
    // Which picture is up, for whoever checks the row.
    m_imgViewUser->setProperty("pictureName", QLatin1String(pictureName));
}

void TQUserTableViewItem::enterEvent(QEnterEvent* event)
{
    m_imgViewFloat->show();
    QWidget::enterEvent(event);
}

void TQUserTableViewItem::leaveEvent(QEvent* event)
{
    m_imgViewFloat->hide();
    QWidget::leaveEvent(event);
}

// --- TQViewUserItem ------------------------------------------------------------------------

TQViewUserItem::TQViewUserItem(const QRectF& frame, QWidget* parent) : TQUserTableViewItem(frame, parent)
{
    // The name ends at 36 + 105 = 141, which is kNameGap before the audio button at 149.
    // updateViewByUserInfo works out the same width when that button shows.
    platform::ui::SetFrame(*lab_UserName(), QRectF(36, 6, 105, 18));
    m_imgBtnAudioState = RowStateButton(this, QRectF(149, 3, 24, 24), 3, "img-userlist-audio-disable",
                                        {"img-userlist-audio-none", "img-userlist-audio-request", "img-userlist-audio-active"});
    m_imgBtnAudioState->setObjectName(QStringLiteral("imgBtn_AudioState"));
    m_imgBtnVideoState = RowStateButton(this, QRectF(179, 3, 24, 24), 2, "img-userlist-video-disable",
                                        {"img-userlist-video-none", "img-userlist-video-done"});
    m_imgBtnVideoState->setObjectName(QStringLiteral("imgBtn_VideoState"));
    m_imgBtnMore = RowStateButton(this, QRectF(209, 3, 24, 24), 1, "img-userlist-more", {"img-userlist-more"});
    m_imgBtnMore->setObjectName(QStringLiteral("imgBtn_More"));
    m_imgBtnMore->hide();
}

void TQViewUserItem::updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user)
{
    if (!user)
        return;
    // The first match wins. A chair on a mobile device who holds the data right gets the main
    // picture, the same chair without it the device picture, and only a user on neither a
    // telephone nor a mobile device is shown by right and group.
    if (user->bDataState == kHolds)
        ShowIcon("img-userlist-userico-main");
    else if (user->TerminalType == kTelephone)
        ShowIcon("img-userlist-userico-phone");
    else if (user->TerminalType == kMobileDevice)
        ShowIcon("img-userlist-usericon-mobile_device");
    else
        ShowIcon(RightIcon(user->bUserRight, user->bGroupState == kGrouped));

    // ShowStateButtons only ever shows buttons, so those left from an earlier record must be
    // hidden here. The choice of the first button below asks isHidden and not isVisible, since
    // reloadTable fills a row before the table takes it, when none of its widgets is visible yet.
    m_imgBtnAudioState->hide();
    m_imgBtnVideoState->hide();
    if (user->bUserRight != kListener)
        ShowStateButtons(user);
    // The name takes the row up to the first button shown (the more button comes only under the
    // pointer): a participant without a sound device or a camera leaves room a cut name should
    // have.
    const QWidget* firstButton = !m_imgBtnAudioState->isHidden()   ? static_cast<QWidget*>(m_imgBtnAudioState)
                                 : !m_imgBtnVideoState->isHidden() ? static_cast<QWidget*>(m_imgBtnVideoState)
                                                                   : static_cast<QWidget*>(m_imgBtnMore);
    QLabel* name = lab_UserName();
    // With the audio button showing, the width is 149 - 8 - 36 = 105; with video alone 179 - 8 -
    // 36 = 135; with neither 209 - 8 - 36 = 165. The resize comes before setText because the name
    // is cut to the new width.
    name->resize(std::max(0, firstButton->x() - kNameGap - name->x()), name->height());
    name->setText(GlobalMethods::getSuitableStringByViewWidth(name->width(), user->strNickName));
}

void TQViewUserItem::ShowStateButtons(const std::shared_ptr<RoomUserInfoObj>& user)
{
    // No channel, or one without a sound device, leaves the button hidden, and the name may then
    // use its room.
    if (user->audioChannel && user->audioChannel->bHasAudio)
    {
        m_imgBtnAudioState->show();
        switch (user->audioChannel->bState)
        {
        // Channel states 0, 1 and 2 become button states 1, 2 and 3, one higher each. Any other
        // value sets button state 0.
        case 2: m_imgBtnAudioState->setButtonState(3); break;
        case 1: m_imgBtnAudioState->setButtonState(2); break;
        case 0: m_imgBtnAudioState->setButtonState(1); break;
        default: m_imgBtnAudioState->setButtonState(0); break;
        }
    }
    // A telephone gets no video button even if its record lists video.
    if (user->TerminalType != kTelephone && user->vclMgr && user->vclMgr->hasVideo())
    {
        m_imgBtnVideoState->show();
        m_imgBtnVideoState->setButtonState(user->vclMgr->hasStateDone() ? 2 : 1);
    }
}

// The name needs no new width here: it ends at 209 - 8 = 201 at the latest, before this button.
void TQViewUserItem::enterEvent(QEnterEvent* event)
{
    m_imgBtnMore->show();
    TQUserTableViewItem::enterEvent(event);
}

void TQViewUserItem::leaveEvent(QEvent* event)
{
    m_imgBtnMore->hide();
    TQUserTableViewItem::leaveEvent(event);
}

// --- TQViewReqUserItem ---------------------------------------------------------------------

TQViewReqUserItem::TQViewReqUserItem(const QRectF& frame, QWidget* parent) : TQUserTableViewItem(frame, parent)
{
    // The name ends at 203, clear of the button at 209. That button is not hidden by this class,
    // so one fixed width will do.
    platform::ui::SetFrame(*lab_UserName(), QRectF(36, 6, 167, 18));
    m_imgBtnReqOpera = RowStateButton(this, QRectF(209, 3, 24, 24), 2, "img-requestlist-speak",
                                      {"img-requestlist-speak", "img-requestlist-main"});
    m_imgBtnReqOpera->setObjectName(QStringLiteral("imgBtn_ReqOpera"));
}

void TQViewReqUserItem::updateViewByUserInfo(const std::shared_ptr<RoomUserInfoObj>& user)
{
    if (!user)
        return;
    // Telephones and groups have no picture of their own in this row: a telephone user is shown by
    // right, and the group pictures are not used.
    if (user->bDataState == kHolds)
        ShowIcon("img-userlist-userico-main");
    else if (user->TerminalType == kMobileDevice)
        ShowIcon("img-userlist-usericon-mobile_device");
    else
        ShowIcon(RightIcon(user->bUserRight, false));
    lab_UserName()->setText(user->strNickName);
    const bool asksSpeaking = user->audioChannel && user->audioChannel->bState == kRequested;
    // A request for the data right wins over one to speak: with both waiting the button takes
    // state 2, the main picture. With neither waiting it keeps its last state.
    if (asksSpeaking || user->bDataState == kRequested)
        m_imgBtnReqOpera->setButtonState(user->bDataState == kRequested ? 2 : 1);
}

// --- TQUserTableViewRowView ----------------------------------------------------------------

void TQUserTableViewRowView::drawBackground(TQUserTableViewItem& column0View, bool selected, bool highlightNone)
{
    // Returns before the palette is touched, so the name keeps the colour it last had.
    if (highlightNone)
        return;
    QLabel* name = column0View.lab_UserName();
    QPalette palette = name->palette();
    palette.setColor(QPalette::WindowText, selected ? QColor(Qt::white) : TQUserTableViewItem::NameColor());
    name->setPalette(palette);
}
