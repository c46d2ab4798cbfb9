/*
 * Shows another user's desktop in a scroll area with a scale pop-up, or covers that area with a
 * picture and a label while the local desktop is shared. For viewing, a user state starts the
 * viewer, the viewer reports the picture size, and that report enables the pop-up and sizes the
 * picture view. The pop-up's enabled flag doubles as the sign that a picture size is known:
 * resizing does nothing while it is off. The viewer's configuration is kept between calls, so that
 * each new size can be sent to the viewer again.
 */
#include "meeting/desktopshare/TQViewVNCCtrl.h"

#include "meeting/desktopshare/VncViewParent.h"
#include "platform/ui/PictureStore.h"
#include "shell/TQCommonString.h"
#include "uikit/text/KitText.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace
{

// Paired by index with kScaleTags: the first text belongs to the first tag. The assertion below
// compares only the lengths, so a change of order must be made in both lists.
const char* const kScaleKeys[] = {"vncView_ScaleMenu_200", "vncView_ScaleMenu_150", "vncView_ScaleMenu_100",
                                  "vncView_ScaleMenu_75",  "vncView_ScaleMenu_50",  "vncView_ScaleMenu_25",
                                  "vncView_ScaleMenu_Auto"};
static_assert(std::size(kScaleKeys) == std::size(TQViewVNCCtrl::kScaleTags));

const char* const kSharingKey = "mainmenu_MenuItem_SharingImg";
// The colour around a watched picture; it gives way to white while the local desktop is shared.
const QColor kViewerBackground(58, 110, 165);

// A scroll view whose content insets the panel sets. The document keeps to the bottom left of
// what the insets leave, as a document in a bottom-left view does, so equal insets centre it.
class InsetScrollArea final : public QScrollArea
{
public:
    InsetScrollArea()
    {
        setFrameShape(QFrame::NoFrame);
        // The panel sizes the document itself; a resizable document would be stretched to the
        // viewport and lose the chosen scale.
        setWidgetResizable(false);
        setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    }
    // Qt keeps setViewportMargins protected, which is why a subclass is needed to reach it.
    void setContentInsets(const QMargins& insets) { setViewportMargins(insets); }
};

// Re-lays the panel out whenever the area below the strip changes size, as the data area's own
// resize call does.
class ResizeWatcher final : public QObject
{
public:
    // The panel is also the parent, so the watcher is deleted along with the panel it points to.
    explicit ResizeWatcher(TQViewVNCCtrl* panel) : QObject(panel), m_panel(panel) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            m_panel->viewDidResize();
        // The event is passed on, so the watched widget still handles its own resize.
        return QObject::eventFilter(watched, event);
    }

private:
    TQViewVNCCtrl* m_panel;
};

QString SizeText(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(size.width()).arg(size.height());
}

} // namespace

TQViewVNCCtrl::TQViewVNCCtrl(QObject* parent) : TQViewMeetingDataItemCtrl(kDesktopShareItem, nullptr, parent)
{
    // Creates the viewer adaptor, which the destructor and the viewing methods use without a null
    // check.
    initData();
}

TQViewVNCCtrl::~TQViewVNCCtrl()
{
    // The viewer reports to its adaptor: it stops before the adaptor goes.
    if (m_vncViewMPAdaptor->vncViewMP())
        m_vncViewMPAdaptor->stopView();
    // Outside sharing the picture has no parent and nobody else would delete it; during sharing it
    // is a child of the bottom area, which deletes it.
    if (m_vncHostImage && !m_vncHostImage->parent())
        delete m_vncHostImage;
}

QLabel* TQViewVNCCtrl::shareScreenLab() const
{
    return m_shareScreenLab.data();
}

// Sets the state before any sharing: automatic scale, no configuration, and user identifier 0,
// which stands for no sharer.
void TQViewVNCCtrl::initData()
{
    setItemType(kDesktopShareItem);
    m_intScale = kAutoScale;
    m_vncHostUserID = 0;
    m_vncViewMPAdaptor = std::make_unique<VncViewMPAdaptor>();
    m_objVncCfg.reset();
}

// Builds a strip 30 high with the pop-up at its right end, and below it an area that takes the
// remaining height. The scroll view fills that area through a layout; the label is outside the
// layout, so viewDidResize places it by hand.
QWidget* TQViewVNCCtrl::loadView()
{
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topArea = new QWidget(root);
    m_topArea->setFixedHeight(30);
    auto* strip = new QHBoxLayout(m_topArea);
    strip->setContentsMargins(4, 2, 4, 2);
    strip->addStretch();
    m_popScale = new QComboBox(m_topArea);
    strip->addWidget(m_popScale);
    column->addWidget(m_topArea);

    m_bottomArea = new QWidget(root);
    auto* fill = new QVBoxLayout(m_bottomArea);
    fill->setContentsMargins(0, 0, 0, 0);
    // The label lies under the scroll view until the local user shares.
    m_shareScreenLab = uikit::MakeLabel(m_bottomArea);
    m_shareScreenLab->setAlignment(Qt::AlignCenter);
    m_scrollView = new InsetScrollArea;
    fill->addWidget(m_scrollView);
    m_viewVNC = new VncViewParent;
    m_scrollView->setWidget(m_viewVNC);
    column->addWidget(m_bottomArea, 1);
    return root;
}

void TQViewVNCCtrl::viewDidLoad()
{
    TQViewMeetingDataItemCtrl::viewDidLoad();
    // Each entry carries its scale tag as data, so later code reads the tag and never depends on
    // the text or the position.
    for (size_t i = 0; i < std::size(kScaleTags); ++i)
        m_popScale->addItem(CommonText(kScaleKeys[i]), QVariant::fromValue<qlonglong>(kScaleTags[i]));
    m_popScale->setCurrentIndex(m_popScale->findData(QVariant::fromValue<qlonglong>(m_intScale)));
    m_popScale->setEnabled(false);
    // The activated signal comes from a choice by the user, so setting the index in code does not
    // call whenMenuChange.
    QObject::connect(m_popScale, &QComboBox::activated, this, [this](int index) { whenMenuChange(index); });

    m_viewVNC->resize(visibleDocumentSize().toSize());
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setScrollBackground(kViewerBackground);

    // Made without a parent, so it stays out of the panel until startVncHost puts it into the
    // bottom area.
    m_vncHostImage = new QLabel;
    m_vncHostImage->setAlignment(Qt::AlignCenter);
    m_vncHostImage->setPixmap(platform::ui::PictureStore::Default().Picture(QStringLiteral("img-vnchost-input")));
    m_vncHostImage->setGeometry(0, 0, m_bottomArea->width(), m_bottomArea->height());
    m_shareScreenLab->setText(CommonText(kSharingKey));
    m_bottomArea->installEventFilter(new ResizeWatcher(this));
    viewDidResize();
}

// Only the texts are replaced, each found through the entry's tag, so the selection stays. Before
// the view exists there is nothing to change, and viewDidLoad fetches the texts itself.
void TQViewVNCCtrl::languageChanged()
{
    if (!m_popScale)
        return;
    for (int i = 0; i < m_popScale->count(); ++i)
    {
        const qint64 tag = m_popScale->itemData(i).toLongLong();
        for (size_t k = 0; k < std::size(kScaleTags); ++k)
            if (kScaleTags[k] == tag)
                m_popScale->setItemText(i, CommonText(kScaleKeys[k]));
    }
    if (m_shareScreenLab)
        m_shareScreenLab->setText(CommonText(kSharingKey));
}

QSizeF TQViewVNCCtrl::visibleDocumentSize() const
{
    // The whole scroll view, as with scrollers that lie over the content: a picture fitted to
    // it needs none, and the insets of an earlier scale do not shrink it.
    return QSizeF(m_scrollView->size());
}

// Places the label and the picture, then adapts the picture view. In an area of 800 by 600 the
// label gets x = 330 and y = 600 - 150 - 30 = 420, so its lower edge at 450 lies 150 below the
// middle.
void TQViewVNCCtrl::viewDidResize()
{
    if (!m_bottomArea)
        return;
    const double W = m_bottomArea->width();
    const double H = m_bottomArea->height();
    // Given from the bottom: 150 below the middle to the label's lower edge, 30 high.
    if (m_shareScreenLab)
        m_shareScreenLab->setGeometry(QRectF((W - 140) * 0.5, H - (H * 0.5 - 150) - 30, 140, 30).toRect());
    if (m_vncHostImage)
        m_vncHostImage->setGeometry(0, 0, static_cast<int>(W), static_cast<int>(H));
    // No null check is needed here: loadView makes the pop-up before the bottom area, which was
    // checked above.
    if (m_popScale->isEnabled())
        ResizeVNCView(false);
    else if (m_scrollView)
        // Until a picture size is known the picture view keeps the visible size it takes at
        // load, which Qt's layout settles only once the panel is shown.
        m_viewVNC->resize(visibleDocumentSize().toSize());
}

// The argument chooses the source of the scale: the pop-up's current entry, or the stored
// m_intScale. A new choice must come from the pop-up, as whenMenuChange stores it only afterwards.
void TQViewVNCCtrl::ResizeVNCView(bool fromSelection)
{
    if (!m_popScale->isEnabled())
        return;
    const qint64 tag = fromSelection ? m_popScale->currentData().toLongLong() : m_intScale;
    const float factor = static_cast<float>(static_cast<double>(tag) / 100.0);
    // Tag 150 gives the factor 1.5, so a desktop of 1280 by 800 becomes 1920 by 1200. The
    // automatic tag, and a factor of zero or less, take the visible size instead.
    const QSizeF target = tag == kAutoScale || factor <= 0
                              ? visibleDocumentSize()
                              : QSizeF(factor * m_sizeRealAppShare.width(), factor * m_sizeRealAppShare.height());
    // Fractions are cut off: 75 percent of 1366 by 768 is 1024.5 by 576 and becomes 1024 by 576.
    m_viewVNC->resize(static_cast<int>(target.width()), static_cast<int>(target.height()));
    autoSetViewOrigin();
    if (m_objVncCfg)
    {
        // The rectangle is taken from the widget after its resize, so the viewer gets the whole
        // pixels really in use.
        m_objVncCfg->rcView = QRectF(QPointF(0, 0), QSizeF(m_viewVNC->size()));
        m_vncViewMPAdaptor->setConfig(m_objVncCfg);
    }
}

// Decides each direction separately: a picture larger than the scroll view gets a scroll bar and
// no inset, any other gets half the spare room. A picture of 800 by 900 in a view of 1000 by 700
// gets a left inset of 100 and a vertical scroll bar. The scroll view's own size is used because
// earlier insets shrink the viewport.
void TQViewVNCCtrl::autoSetViewOrigin()
{
    const int pictureWidth = m_viewVNC->width();
    const int pictureHeight = m_viewVNC->height();
    const int scrollWidth = m_scrollView->width();
    const int scrollHeight = m_scrollView->height();
    int left = 0;
    int bottom = 0;
    if (scrollWidth < pictureWidth)
        m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else
    {
        m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        left = (scrollWidth - pictureWidth) / 2;
    }
    if (scrollHeight < pictureHeight)
        m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    else
    {
        m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        bottom = (scrollHeight - pictureHeight) / 2;
    }
    m_contentInsets = QMargins(left, 0, 0, bottom);
    // The cast holds because loadView creates the scroll view as an InsetScrollArea.
    static_cast<InsetScrollArea*>(m_scrollView)->setContentInsets(m_contentInsets);
}

// Without a picture size the choice is only stored and takes effect with the first size report.
// The comparison with m_intScale has to come before the new tag overwrites it.
void TQViewVNCCtrl::whenMenuChange(int index)
{
    const qint64 tag = m_popScale->itemData(index).toLongLong();
    if (m_sizeRealAppShare != QSizeF(0, 0))
        ResizeVNCView(tag != m_intScale);
    m_intScale = tag;
}

void TQViewVNCCtrl::onVNCCallBack(const QSizeF& size)
{
    qDebug().noquote() << QStringLiteral("onVNCCallBack real size:%1").arg(SizeText(size));
    // An empty or repeated size is ignored only while the pop-up is on. After startVncView has
    // turned it off, even the same size as before must pass, or the pop-up would stay disabled.
    if ((size == QSizeF(0, 0) || size == m_sizeRealAppShare) && m_popScale && m_popScale->isEnabled())
        return;
    view();
    // Must come before ResizeVNCView, which returns at once while the pop-up is disabled.
    m_popScale->setEnabled(true);
    m_sizeRealAppShare = size;
    m_vncViewMPAdaptor->getConfig(m_objVncCfg);
    ResizeVNCView(false);
}

// State 2 switches to the given user; state 0 stops the view only if it names the user being
// watched. While user 7 is watched, a 0 for user 9 changes nothing, and other states are ignored.
void TQViewVNCCtrl::OnUserVNCState(quint64 userID, quint8 bVNCState)
{
    if (bVNCState == 2)
    {
        m_vncHostUserID = static_cast<qint64>(userID);
        startVncView();
    }
    else if (bVNCState == 0 && static_cast<qint64>(userID) == m_vncHostUserID)
        stopVncView();
}

// Concerns sharing this desktop: state 2 starts it and, unlike in OnUserVNCState, every other
// state stops it, whichever user is named.
void TQViewVNCCtrl::UserVNCState(quint64 userID, quint8 bVNCState)
{
    if (bVNCState == 2)
    {
        m_vncHostUserID = static_cast<qint64>(userID);
        startVncHost();
    }
    else
        stopVncHost();
}

void TQViewVNCCtrl::onItemClosed()
{
    // The identifier is 0 before the first sharer and after stopVncView, when there is no view to
    // stop.
    if (m_vncHostUserID != 0)
        stopVncView();
}

// Needs m_vncHostUserID set beforehand, as it names the desktop to watch. The pop-up goes off
// until the size of the new picture is reported.
void TQViewVNCCtrl::startVncView()
{
    view();
    m_popScale->setEnabled(false);
    m_objVncCfg = std::make_shared<VNCViewConfigObj>();
    // A first rectangle from the widget's present size; ResizeVNCView replaces it once the real
    // size is known.
    m_objVncCfg->rcView = QRectF(QPointF(0, 0), QSizeF(m_viewVNC->size()));
    // Shown only: no keyboard, pointer or clipboard input goes to the sharer.
    m_objVncCfg->bSendClipboard = false;
    m_objVncCfg->bSendKeyboardEvent = false;
    m_objVncCfg->bSendPointerEvent = false;
    m_objVncCfg->bEnableMouseAutoScroll = false;
    m_objVncCfg->nZoomPercent = 0;
    m_objVncCfg->hWndParent = static_cast<void*>(m_viewVNC);
    // Without a viewer no size report comes and the pop-up stays disabled.
    m_vncViewMPAdaptor->startView(static_cast<quint64>(m_vncHostUserID), m_objVncCfg, this);
}

// Can run before the view is built, hence the check on the pop-up. Clearing the size makes
// whenMenuChange store a choice without resizing; the chosen scale itself is kept for the next
// desktop.
void TQViewVNCCtrl::stopVncView()
{
    if (m_popScale)
        m_popScale->setEnabled(false);
    m_vncViewMPAdaptor->stopView();
    m_vncHostUserID = 0;
    m_sizeRealAppShare = QSizeF(0, 0);
    m_objVncCfg.reset();
}

void TQViewVNCCtrl::startVncHost()
{
    view();
    // There is no watched picture to scale while this desktop is shared.
    m_popScale->setEnabled(false);
    auto config = std::make_shared<VncHostConfigObj>();
    config->nShareMode = 0;
    config->rcShare = QRectF();
    config->dwSharedProcessID = 0;
    config->hSharedWnd = nullptr;
    // Viewers only watch: no viewer may drive this desktop's keyboard, pointer or clipboard.
    config->bAcceptKeyboardEvent = false;
    config->bAcceptPointerEvent = false;
    config->bAcceptClipboard = false;
    config->bSendClipboard = false;
    config->bDisableLocalInputs = false;
    config->bRemoveWallpaper = false;
    config->bRemovePattern = false;
    config->bDisableEffects = false;
    config->bUseCaptureBlt = true;
    config->bUseCopyRect = true;
    config->bPollConsoleWindows = true;
    config->bSupportsLocalCursor = true;
    config->bSupportsDesktopResize = true;
    config->bUseMirrorDriver = false;
    config->nQualityBias = 0;
    m_vncHostCfgObj = config;
    m_vncHostAdaptor.startVncHost(m_vncHostCfgObj);
    m_vncHostAdaptor.setConfig(m_vncHostCfgObj);

    m_vncHostImage->setParent(m_bottomArea);
    m_vncHostImage->setGeometry(0, 0, m_bottomArea->width(), m_bottomArea->height());
    // Qt hides a widget when its parent changes, so it has to be shown again; raising it puts it
    // over the scroll view.
    m_vncHostImage->show();
    m_vncHostImage->raise();
    // The label is raised after the picture, so that its text lies on top.
    if (m_shareScreenLab)
    {
        m_shareScreenLab->setParent(nullptr);
        m_shareScreenLab->setParent(m_bottomArea);
        m_shareScreenLab->show();
        m_shareScreenLab->raise();
    }
    setScrollBackground(Qt::white);
}

void TQViewVNCCtrl::stopVncHost()
{
    if (m_vncHostImage)
    {
        // Hidden before it loses its parent, as a widget without one is a window of its own. From
        // here on the destructor has to delete it, unless sharing starts again.
        m_vncHostImage->hide();
        m_vncHostImage->setParent(nullptr);
    }
    if (m_scrollView)
        setScrollBackground(kViewerBackground);
    m_vncHostAdaptor.stopVncHost();
    m_vncHostCfgObj.reset();
}

// Changes one colour in a copy of the viewport's palette, so its other colours stay. Auto-fill is
// switched on so that Qt paints the viewport with that colour.
void TQViewVNCCtrl::setScrollBackground(const QColor& colour)
{
    QWidget* viewport = m_scrollView->viewport();
    QPalette palette = viewport->palette();
    palette.setColor(QPalette::Window, colour);
    viewport->setPalette(palette);
    viewport->setAutoFillBackground(true);
}
