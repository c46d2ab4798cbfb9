/*
 * Runs the view of one whiteboard: a bar of buttons and menus, a notice line and the page
 * container below. The page number, shapes, background and indicator are kept in m_model even
 * while there are no widgets, and viewDidLoad hands them to the new container. Calls from outside
 * update the model, the menus and the container, while a choice in a menu also posts a
 * notification through PostChoice. Edits made on the page come back through closures that find
 * this item through m_self. loadView has to run before viewDidLoad, which fills the menus and puts
 * the container into m_bottomArea.
 */
#include "whiteboard/views/TQViewWhiteBoardItemCtrl.h"

#include "platform/ui/NotificationCenter.h"
#include "platform/ui/PictureStore.h"
#include "shell/TQCommonString.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace whiteboard {

namespace {

// The zoom menu by tag: its text key and the zoom the item announces.
struct ScaleItem
{
    const char* key;
    // In percent; the two fits have the negative codes -1 and -2 instead.
    int zoom;
};
// A row's position is its tag. The first seven rows must stay in step with ScaleFactors (tag 2 is
// 150 here and 1.5 there), and the two fits must stay at kAutoWidthTag and kAutoSizeTag.
constexpr std::array<ScaleItem, 9> kScaleItems{{
    {"whiteBoardView_ScaleMenu_400", 400},
    {"whiteBoardView_ScaleMenu_200", 200},
    {"whiteBoardView_ScaleMenu_150", 150},
    {"whiteBoardView_ScaleMenu_100", 100},
    {"whiteBoardView_ScaleMenu_75", 75},
    {"whiteBoardView_ScaleMenu_50", 50},
    {"whiteBoardView_ScaleMenu_25", 25},
    {"whiteBoardView_ScaleMenu_AutoWidth", -1},
    {"whiteBoardView_ScaleMenu_AutoSize", -2},
}};
constexpr qint64 kAutoWidthTag = 7;
constexpr qint64 kAutoSizeTag = 8;
constexpr int kTopAreaHeight = 32;

// Does nothing for a null menu, so setters may call it before loadView has run. A tag the menu
// lacks keeps the current choice. Setting the index from code does not emit activated, so no
// when...Changed handler runs and nothing is posted.
void SelectTag(QComboBox* menu, qint64 tag)
{
    if (!menu)
        return;
    const int index = menu->findData(QVariant::fromValue(tag));
    if (index >= 0)
        menu->setCurrentIndex(index);
}

// The factor the container gets for a zoom item: the table's, or the tag itself for the fits.
double FactorOfTag(qint64 tag)
{
    // Tags 0 to 6 lie in the table, so tag 4 gives 0.75; tags 7 and 8 go on as 7.0 and 8.0.
    if (tag >= 0 && tag < static_cast<qint64>(TQViewWhiteBoardItemCtrl::ScaleFactors().size()))
        return TQViewWhiteBoardItemCtrl::ScaleFactors()[static_cast<size_t>(tag)];
    return static_cast<double>(tag);
}

// Only the placeholder in the looked-up text is replaced: if that text is "%ld" itself, page 3 is
// titled "3".
QString PageTitle(qint64 page)
{
    return CommonText("%ld").replace(QLatin1String("%ld"), QString::number(page));
}

} // namespace

// The order matters outside this table: a colour's index plus 1 is its menu tag and the number in
// its icon's name, and the index itself is posted as nColor.
const std::array<QColor, 6>& TQViewWhiteBoardItemCtrl::BackgroundColors()
{
    static const std::array<QColor, 6> colors{QColor(255, 255, 255), QColor(230, 250, 235), QColor(250, 250, 235),
                                              QColor(225, 243, 250), QColor(250, 235, 250), QColor(0, 0, 0)};
    return colors;
}

const std::array<double, 7>& TQViewWhiteBoardItemCtrl::ScaleFactors()
{
    static const std::array<double, 7> factors{4.0, 2.0, 1.5, 1.0, 0.75, 0.5, 0.25};
    return factors;
}

// The unnamed parameters are not used. The colour is set before there is a view, so it goes into
// the model and m_backgroundTag, from which viewDidLoad brings it to the menu and the container.
std::shared_ptr<TQViewWhiteBoardItemCtrl> TQViewWhiteBoardItemCtrl::initWithWBID(
    quint32 wbID, const QSizeF& pageSize, int nTotalPage, int nPage, int nZoom, const QString&, int,
    const std::optional<QColor>& nColor, const QPointF&)
{
    auto item = std::make_shared<TQViewWhiteBoardItemCtrl>(
        std::make_shared<WBBoardModel>(wbID, pageSize, nTotalPage, nPage, nZoom));
    if (nColor)
        item->setBackGroundColor(*nColor);
    return item;
}

// m_self is a shared cell holding this pointer. The container's closures keep only a weak
// reference to it, so they neither keep the item alive nor reach it once it is gone.
TQViewWhiteBoardItemCtrl::TQViewWhiteBoardItemCtrl(std::shared_ptr<WBBoardModel> model)
    : TQViewMeetingDataItemCtrl(kWhiteBoardItem), m_model(std::move(model)),
      m_self(std::make_shared<TQViewWhiteBoardItemCtrl*>(this))
{
    // Reads the id from m_model, since the parameter has been moved from. PostChoice later sends
    // this number as dwWBID.
    setInt_UserData(m_model->nID());
}

// Clears the cell first, so that a closure called while the members are being destroyed finds null
// and does nothing.
TQViewWhiteBoardItemCtrl::~TQViewWhiteBoardItemCtrl()
{
    *m_self = nullptr;
}

// Only builds and connects the widgets; the menus stay empty and the buttons untitled until
// viewDidLoad.
QWidget* TQViewWhiteBoardItemCtrl::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("TQViewWhiteBoard"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topArea = new QWidget(root);
    m_topArea->setFixedHeight(kTopAreaHeight);
    auto* bar = new QHBoxLayout(m_topArea);
    bar->setContentsMargins(4, 2, 4, 2);
    m_markButton = new QPushButton(m_topArea);
    m_saveButton = new QPushButton(m_topArea);
    m_pageMenu = new QComboBox(m_topArea);
    m_scaleMenu = new QComboBox(m_topArea);
    m_backgroundMenu = new QComboBox(m_topArea);
    for (QWidget* control : std::initializer_list<QWidget*>{m_markButton, m_saveButton, m_pageMenu, m_scaleMenu,
                                                            m_backgroundMenu})
        bar->addWidget(control);
    bar->addStretch(1);
    column->addWidget(m_topArea);

    // Says why something of the board is missing; hidden until then.
    m_notice = new QLabel(root);
    m_notice->setObjectName(QStringLiteral("lab_Notice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(8, 4, 8, 4);
    m_notice->hide();
    column->addWidget(m_notice);

    m_bottomArea = new QWidget(root);
    // The stretch of 1 gives the page all the height that the fixed bar and the notice leave.
    column->addWidget(m_bottomArea, 1);

    QObject::connect(m_markButton, &QPushButton::clicked, this, [this] { clickMarkButton(); });
    QObject::connect(m_saveButton, &QPushButton::clicked, this, [this] { clickSaveButton(); });
    // Handlers get the item's tag, not its index. The two differ in the page menu, which lists the
    // last page first: with three pages, index 0 is page 3.
    const auto tagOf = [](QComboBox* menu, int index) { return menu->itemData(index).toLongLong(); };
    // activated is emitted only when the user chooses an item, so filling or selecting from code
    // stays silent.
    QObject::connect(m_scaleMenu, &QComboBox::activated, this,
                     [this, tagOf](int index) { whenScaleMenuChanged(tagOf(m_scaleMenu, index)); });
    QObject::connect(m_backgroundMenu, &QComboBox::activated, this,
                     [this, tagOf](int index) { whenBackGroundColorMenuChanged(tagOf(m_backgroundMenu, index)); });
    QObject::connect(m_pageMenu, &QComboBox::activated, this,
                     [this, tagOf](int index) { whenPageMenuChanged(tagOf(m_pageMenu, index)); });
    return root;
}

void TQViewWhiteBoardItemCtrl::viewDidLoad()
{
    // The menus must be filled before setScale and setBackGroundColor below, as SelectTag can only
    // choose an entry that exists.
    initPopBtnMenu();
    m_container = WBPageContainerView::initWithFrameAndWBInfo(m_bottomArea, m_model->cgPageSize(), m_model->nID());
    const std::weak_ptr<TQViewWhiteBoardItemCtrl*> self = m_self;
    const auto item = [self]() -> TQViewWhiteBoardItemCtrl* {
        const auto alive = self.lock();
        return alive ? *alive : nullptr;
    };
    // Each of the user's edits goes to the controller first, then into the page's list.
    const auto forward = [item](auto closure, auto step) {
        return [item, closure, step](quint32 id, int page, const auto& value) {
            TQViewWhiteBoardItemCtrl* me = item();
            if (!me)
                return;
            // Without a controller closure the edit still goes into the model.
            if (me->*closure)
                (me->*closure)(id, page, value);
            step(*me->m_model, page, value);
        };
    };
    using Shape = std::shared_ptr<WBGraphicsObj>;
    m_container->setAddObjectBlock(forward(&TQViewWhiteBoardItemCtrl::m_addObjectBlock,
                                           [](WBBoardModel& model, int page, const Shape& obj) { model.append(page, obj); }));
    m_container->setModifyObjectBlock(forward(&TQViewWhiteBoardItemCtrl::m_modifyObjectBlock,
                                              [](WBBoardModel& model, int page, const Shape& obj) { model.replace(page, obj); }));
    m_container->setDelObjectBlock(forward(&TQViewWhiteBoardItemCtrl::m_delObjectBlock,
                                           [](WBBoardModel& model, int page, quint32 objectID) { model.remove(page, objectID); }));
    m_container->setSetScrollBlock([item](quint32 id, double x, double y) {
        TQViewWhiteBoardItemCtrl* me = item();
        if (me && me->m_setScrollBlock)
            me->m_setScrollBlock(id, x, y);
    });

    // A zoom from the room that is no fit and no percentage leaves the page at its size.
    const int zoom = m_model->nZoom();
    // 150 becomes 1.5 and the fits -1 and -2 become -0.01 and -0.02, which setScale turns back
    // into -1 and -2 to find their menu entries. 0 or -5 gives 1.0.
    setScale(zoom == -1 || zoom == -2 || zoom > 0 ? zoom / 100.0 : 1.0);
    TitleControls();

    // What arrived while there was no page view.
    m_container->SetCurPage(m_model->nID(), m_model->nCurPage());
    if (const std::optional<QColor> color = m_model->background())
        setBackGroundColor(*color);
    if (const std::optional<QPointF> point = m_model->indicator())
        m_container->setIndicator(*point);
    draw(-1);
}

// Fills the menus from the model and the tables. The page menu starts disabled until
// UpdateWBBtnPage enables it.
void TQViewWhiteBoardItemCtrl::initPopBtnMenu()
{
    m_scaleMenu->setEnabled(true);
    m_backgroundMenu->setEnabled(true);
    m_pageMenu->setEnabled(false);

    m_scaleMenu->clear();
    for (size_t tag = 0; tag < kScaleItems.size(); ++tag)
        m_scaleMenu->addItem(CommonText(kScaleItems[tag].key), QVariant::fromValue(static_cast<qint64>(tag)));

    m_backgroundMenu->clear();
    // Tags start at 1 here, unlike those of the zoom menu.
    for (qint64 tag = 1; tag <= static_cast<qint64>(BackgroundColors().size()); ++tag)
        m_backgroundMenu->addItem(
            QIcon(platform::ui::PictureStore::Default().Picture(QStringLiteral("img-whiteboard-bgmenuitem-%1").arg(tag))),
            QString(), QVariant::fromValue(tag));
    SelectTag(m_backgroundMenu, static_cast<qint64>(m_backgroundTag));

    const int pages = m_model->nPageCount();
    // Entries depend only on the number of pages, so a menu that already has that many is left as
    // it is.
    if (m_pageMenu->count() != pages)
    {
        m_pageMenu->clear();
        for (qint64 page = pages; page >= 1; --page)
            m_pageMenu->addItem(PageTitle(page), QVariant::fromValue(page));
    }
    const int current = m_model->nCurPage();
    SelectTag(m_pageMenu, current < 2 ? 1 : current);
}

void TQViewWhiteBoardItemCtrl::TitleControls()
{
    m_markButton->setText(CommonText("whiteBoardView_Mark"));
    m_saveButton->setText(CommonText("whiteBoardView_Save"));
}

void TQViewWhiteBoardItemCtrl::languageChanged()
{
    // Without a zoom menu the view has not been loaded, and viewDidLoad will fetch the texts
    // itself. The loop changes texts in place, so the user's choice stays selected.
    if (!m_scaleMenu)
        return;
    for (int index = 0; index < m_scaleMenu->count(); ++index)
    {
        const qint64 tag = m_scaleMenu->itemData(index).toLongLong();
        if (tag >= 0 && tag < static_cast<qint64>(kScaleItems.size()))
            m_scaleMenu->setItemText(index, CommonText(kScaleItems[static_cast<size_t>(tag)].key));
    }
    TitleControls();
}

void TQViewWhiteBoardItemCtrl::showNotice(const QString& text)
{
    // m_notice is made in loadView, so the view has to exist before the text is set.
    view();
    m_notice->setText(text);
    m_notice->show();
}

QString TQViewWhiteBoardItemCtrl::notice() const
{
    // isVisible is also false while a parent widget is hidden, so a notice in a view not on screen
    // is answered as null.
    return m_notice && m_notice->isVisible() ? m_notice->text() : QString();
}

// Applies the menu's current choice again at the new size, not the model's zoom. Nothing happens
// before there is a container or while no entry is selected.
void TQViewWhiteBoardItemCtrl::viewDidResize()
{
    if (m_container && m_scaleMenu && m_scaleMenu->currentIndex() >= 0)
        m_container->setScale(FactorOfTag(m_scaleMenu->currentData().toLongLong()));
}

void TQViewWhiteBoardItemCtrl::onItemClosed()
{
    if (QWidget* shown = view())
        shown->hide();
}

// Selects the entry whose zoom equals the factor in whole percent: 0.75 gives 75 and tag 4. A
// factor with no entry, such as 1.2, still goes to the container and leaves the menu as it was.
// False without a container.
bool TQViewWhiteBoardItemCtrl::setScale(double factor)
{
    const int percent = static_cast<int>(factor * 100);
    for (size_t tag = 0; tag < kScaleItems.size(); ++tag)
        if (kScaleItems[tag].zoom == percent)
            SelectTag(m_scaleMenu, static_cast<qint64>(tag));
    return m_container && m_container->setScale(factor);
}

// Any colour goes to the model and the container; only one from the table also moves the menu,
// such as (225, 243, 250) at index 3 with tag 4. False without a container, though the colour is
// kept for viewDidLoad.
bool TQViewWhiteBoardItemCtrl::setBackGroundColor(const QColor& color)
{
    const auto& table = BackgroundColors();
    for (size_t index = 0; index < table.size(); ++index)
    {
        // rgb() leaves out the alpha value, so colours that differ only in opacity match.
        if (table[index].rgb() != color.rgb())
            continue;
        m_backgroundTag = index + 1;
        SelectTag(m_backgroundMenu, static_cast<qint64>(m_backgroundTag));
        break;
    }
    m_model->setBackground(color);
    return m_container && m_container->setBackgroundColor(color);
}

// The model has to change before draw, which ignores a page that is not the model's current one.
// For a page below 1 the menu shows page 1, while the model and container get the number as it
// came.
void TQViewWhiteBoardItemCtrl::SetCurPage(int page)
{
    SelectTag(m_pageMenu, page < 1 ? 1 : page);
    m_model->setNCurPage(page);
    if (m_container)
        m_container->SetCurPage(m_model->nID(), page);
    draw(page);
}

void TQViewWhiteBoardItemCtrl::UpdateWBBtnPage(bool enable)
{
    if (m_pageMenu)
        m_pageMenu->setEnabled(enable);
}

// Page -1 means whichever page is current. A change to another page paints nothing now; its shapes
// are drawn when that page becomes current.
void TQViewWhiteBoardItemCtrl::draw(int page)
{
    const int current = m_model->nCurPage();
    if (page != -1 && page != current)
        return;
    // Without a page view the list waits in the model: the view draws it when it is loaded.
    if (m_container)
        m_container->reDraw(m_model->pageList(current));
}

// Redraws only if the model answers true, whereas onDelete redraws whatever the model did.
void TQViewWhiteBoardItemCtrl::onDraw(const std::shared_ptr<WBGraphicsObj>& obj, int page)
{
    if (m_model->onDraw(obj, page))
        draw(page);
}

void TQViewWhiteBoardItemCtrl::onDelete(quint32 objectID, int page)
{
    m_model->onDelete(objectID, page);
    draw(page);
}

// The position is not stored, so one that arrives before there is a container is dropped.
void TQViewWhiteBoardItemCtrl::SetScrollPosition(quint64 wbID, double x, double y)
{
    if (m_container)
        m_container->SetScrollPosition(wbID, x, y);
}

// The model keeps the point, so one set before the view is loaded is shown by viewDidLoad.
bool TQViewWhiteBoardItemCtrl::setIndicator(const QPointF& point)
{
    m_model->setIndicator(point);
    return m_container && m_container->setIndicator(point);
}

// True when there is no container, unlike the other setters, which answer false then.
bool TQViewWhiteBoardItemCtrl::RotateWithAngle(int angle)
{
    return !m_container || m_container->RotateWithAngle(angle);
}

void TQViewWhiteBoardItemCtrl::clickMarkButton()
{
    if (m_markToolWindowBlock)
        m_markToolWindowBlock();
}

void TQViewWhiteBoardItemCtrl::clickSaveButton()
{
    if (m_container)
        m_container->saveWhiteBoard();
}

// Posts one choice with this item as the sender: the board's id under dwWBID and the value under
// the given key.
void TQViewWhiteBoardItemCtrl::PostChoice(const char* name, const char* key, int value)
{
    platform::ui::NotificationCenter::Default().Post(
        QLatin1String(name), this,
        QVariantMap{{QStringLiteral("dwWBID"), QVariant::fromValue(static_cast<quint32>(int_UserData()))},
                    {QLatin1String(key), value}});
}

// The notification and the container get different numbers: tag 2 posts 150 and sets 1.5, while
// tag 7 posts -1 and sets 7.0, the same factor viewDidResize uses.
void TQViewWhiteBoardItemCtrl::whenScaleMenuChanged(qint64 tag)
{
    if (tag < 0 || tag > kAutoSizeTag)
        return;
    const int zoom = kScaleItems[static_cast<size_t>(tag)].zoom;
    // ScaleFactors has no entry from kAutoWidthTag on, so the fits must not index it.
    const double factor = tag >= kAutoWidthTag ? static_cast<double>(tag) : ScaleFactors()[static_cast<size_t>(tag)];
    PostChoice("userSetScaleForWBPageNotification", "nZoom", zoom);
    if (m_container)
        m_container->setScale(factor);
}

void TQViewWhiteBoardItemCtrl::whenBackGroundColorMenuChanged(qint64 tag)
{
    // The menu has one entry for each table colour, so this check also keeps the index tag - 1
    // inside the table.
    if (!m_backgroundMenu || tag < 1 || tag > m_backgroundMenu->count())
        return;
    m_backgroundTag = static_cast<quint64>(tag);
    const QColor& color = BackgroundColors()[static_cast<size_t>(tag - 1)];
    if (m_container)
        m_container->setBackgroundColor(color);
    // Posts the index counted from 0: the last entry, tag 6, is sent as 5.
    PostChoice("userSetBKColorForWBPageNotification", "nColor", static_cast<int>(tag - 1));
}

// Turns the page first, so the model and container have been told of the new page before the
// notification goes out.
void TQViewWhiteBoardItemCtrl::whenPageMenuChanged(qint64 tag)
{
    SetCurPage(static_cast<int>(tag));
    PostChoice("userSetCurPageIndexWBNotification", "nPage", static_cast<int>(tag));
}

} // namespace whiteboard
