// Alerts over QMessageBox, and the link from a window to its sheet positioner.
#include "platform/ui/Alert.h"

#include "platform/ui/Geometry.h"
#include "platform/ui/WeakDelegate.h"

#include <QAbstractButton>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace platform::ui {

namespace {

const char kPositionerLinkName[] = "kes-sheet-positioner";
// The narrowest alert, and what a window manager's title bar takes beside the title (its
// buttons, its icon and margins).
constexpr int kMinimumAlertWidth = 300;
constexpr int kTitleBarButtonsWidth = 160;

// A child of the window, so the link goes with the window.
class PositionerLink final : public QObject
{
public:
    explicit PositionerLink(QWidget& window) : QObject(&window) { setObjectName(kPositionerLinkName); }
    WeakDelegate<ISheetPositioner> positioner;
};

PositionerLink* FindLink(const QWidget& window)
{
    for (QObject* child : window.children())
    {
        if (child->objectName() == QLatin1String(kPositionerLinkName))
            if (auto* link = dynamic_cast<PositionerLink*>(child))
                return link;
    }
    return nullptr;
}

QMessageBox::Icon IconOf(AlertStyle style)
{
    switch (style)
    {
    case AlertStyle::Informational:
        return QMessageBox::Information;
    case AlertStyle::Critical:
        return QMessageBox::Critical;
    case AlertStyle::Warning:
        break;
    }
    return QMessageBox::Warning;
}

// A box as narrow as a short text left the window manager too little of its title bar for the
// title beside its buttons ("Kes…ne"): the box is made wide enough for the whole title.
void KeepTitleRoom(QMessageBox& box)
{
    const QString title = box.windowTitle().isEmpty() ? QGuiApplication::applicationDisplayName() : box.windowTitle();
    const int width = std::max(kMinimumAlertWidth, box.fontMetrics().horizontalAdvance(title) + kTitleBarButtonsWidth);
    // QMessageBox lays itself out anew when shown and ignores a minimum width set on it; a spacer
    // in its own grid holds.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

// The box with its buttons; codes are kept on the buttons, so the order a style lays them out in
// does not matter.
QMessageBox* MakeBox(const Alert& alert, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setIcon(IconOf(alert.style));
    // Alerts carry server refusals, update notes and names: never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.messageText);
    box->setInformativeText(alert.informativeText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (int i = 0; i < titles.size(); ++i)
    {
        QPushButton* button = box->addButton(titles[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
        button->setProperty("kesAlertCode", Alert::kFirstButtonReturn + i);
        if (i == 0)
            box->setDefaultButton(button);
    }
    KeepTitleRoom(*box);
    return box;
}

int CodeOf(const QMessageBox& box)
{
    const QAbstractButton* clicked = box.clickedButton();
    return clicked ? clicked->property("kesAlertCode").toInt() : Alert::kFirstButtonReturn;
}

} // namespace

void SetSheetPositioner(QWidget& window, ISheetPositioner* positioner)
{
    PositionerLink* link = FindLink(window);
    if (!link)
        link = new PositionerLink(window);
    link->positioner.Set(positioner);
}

ISheetPositioner* SheetPositioner(const QWidget& window)
{
    const PositionerLink* link = FindLink(window);
    return link ? link->positioner.Get() : nullptr;
}

QRectF ProposedSheetRect(const QWidget& window)
{
    return QRectF(0, window.height(), window.width(), 0);
}

void PlaceSheet(QWidget& sheet, QWidget& window)
{
    QRectF rect = ProposedSheetRect(window);
    if (ISheetPositioner* positioner = SheetPositioner(window))
        rect = positioner->willPositionSheet(window, sheet, rect);
    const qreal width = rect.width() > 0 ? rect.width() : window.width();
    const QPointF topLeft(rect.x() + (width - sheet.width()) / 2, window.height() - rect.y());
    // A position set before showing is kept: the dialog does not centre itself on its parent.
    sheet.move(window.mapToGlobal(topLeft.toPoint()));
}

QDialog* BeginSheet(const Alert& alert, QWidget& window, std::function<void(int)> completion)
{
    QMessageBox* box = MakeBox(alert, &window);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);

    box->adjustSize();
    PlaceSheet(*box, window);

    auto done = std::make_shared<std::function<void(int)>>(std::move(completion));
    QObject::connect(box, &QDialog::finished, box, [box, done](int) {
        if (*done)
            (*done)(CodeOf(*box));
    });
    box->show();
    return box;
}

int RunModal(const Alert& alert, QWidget* parent)
{
    std::unique_ptr<QMessageBox> box(MakeBox(alert, parent));
    box->exec();
    return CodeOf(*box);
}

} // namespace platform::ui
