// The desktop-share item of the meeting data area: the viewer of another participant's shared
// desktop, or the local user's own sharing tab. Main thread only.
//
// As a viewer it starts the desktop-share viewer, which draws into view_VNC inside a scroll
// view, and offers a scale pop-up (200, 150, 100, 75, 50, 25 % and Auto) once the viewer has
// reported the shared picture's size. The viewer is asked for no input: nothing typed or
// clicked here goes to the sharer. As the sharer's own tab it starts the desktop-share host and
// shows a placeholder picture with a label saying that the desktop is being shared; the host
// accepts no keyboard, pointer or clipboard input from viewers.
//
// Geometry follows the viewer's conventions where it is handed on (rcView), and Qt's
// elsewhere; the scroll view's insets are kept as the panel computes them (left and bottom).
#pragma once

#include "bridge/desktopshare/VNCViewConfigObj.h"
#include "bridge/desktopshare/VncHostAdaptor.h"
#include "bridge/desktopshare/VncHostConfigObj.h"
#include "bridge/desktopshare/VncViewMPAdaptor.h"
#include "meeting/data/TQViewMeetingDataItemCtrl.h"

#include <QMargins>
#include <QPointer>
#include <QSizeF>

#include <memory>

class QComboBox;
class QLabel;
class QScrollArea;
class VncViewParent;

class TQViewVNCCtrl : public TQViewMeetingDataItemCtrl, public VNCViewDelegate
{
public:
    // The scale items' tags, in menu order; 1 is Auto.
    static constexpr qint64 kScaleTags[] = {200, 150, 100, 75, 50, 25, 1};
    static constexpr qint64 kAutoScale = 1;

    explicit TQViewVNCCtrl(QObject* parent = nullptr);
    // A running viewer is stopped before its adaptor goes.
    ~TQViewVNCCtrl() override;

    // A remote participant's share state: 2 shows that share, 0 for the shown sharer ends it.
    void OnUserVNCState(quint64 userID, quint8 bVNCState);
    // The local user's own share state: 2 starts sharing, anything else ends it.
    void UserVNCState(quint64 userID, quint8 bVNCState);
    // The sharer shown, or the local user while sharing; 0 for none.
    qint64 getVNCHostUserID() const { return m_vncHostUserID; }

    void onItemClosed() override;
    void viewDidResize() override;
    void languageChanged() override;
    void viewDidLoad() override;

    // The viewer's size report (through the viewer adaptor, on the main thread).
    void onVNCCallBack(const QSizeF& size) override;
    // The scale item at `index` of the pop-up was chosen.
    void whenMenuChange(int index);

    QWidget* view_TopArea() const { return m_topArea; }
    QComboBox* popBtn_Scale() const { return m_popScale; }
    QWidget* view_BottomArea() const { return m_bottomArea; }
    QScrollArea* scrollView_VNC() const { return m_scrollView; }
    VncViewParent* view_VNC() const { return m_viewVNC; }
    QLabel* shareScreenLab() const;
    QLabel* vncHostImage() const { return m_vncHostImage; }
    VncViewMPAdaptor& vncViewMPAdaptor() { return *m_vncViewMPAdaptor; }
    VncHostAdaptor& vncHostAdaptor() { return m_vncHostAdaptor; }
    const std::shared_ptr<VNCViewConfigObj>& obj_VncCfg() const { return m_objVncCfg; }
    const std::shared_ptr<VncHostConfigObj>& vncHostCfgObj() const { return m_vncHostCfgObj; }
    qint64 int_Scale() const { return m_intScale; }
    QSizeF size_RealAppShare() const { return m_sizeRealAppShare; }
    // The scroll view's content insets (top 0, left, bottom, right 0) the last centring set.
    QMargins contentInsets() const { return m_contentInsets; }

protected:
    QWidget* loadView() override;

private:
    void initData();
    void ResizeVNCView(bool fromSelection);
    void autoSetViewOrigin();
    void startVncView();
    void stopVncView();
    void startVncHost();
    void stopVncHost();
    void setScrollBackground(const QColor& colour);
    // The size of the scroll view's visible document rectangle.
    QSizeF visibleDocumentSize() const;

    QWidget* m_topArea = nullptr;
    QComboBox* m_popScale = nullptr;
    QWidget* m_bottomArea = nullptr;
    QScrollArea* m_scrollView = nullptr;
    VncViewParent* m_viewVNC = nullptr;
    QPointer<QLabel> m_shareScreenLab;
    std::unique_ptr<VncViewMPAdaptor> m_vncViewMPAdaptor;
    VncHostAdaptor m_vncHostAdaptor;
    std::shared_ptr<VNCViewConfigObj> m_objVncCfg;
    std::shared_ptr<VncHostConfigObj> m_vncHostCfgObj;
    qint64 m_intScale = kAutoScale;
    qint64 m_vncHostUserID = 0;
    QLabel* m_vncHostImage = nullptr;
    QSizeF m_sizeRealAppShare;
    QMargins m_contentInsets;
};
