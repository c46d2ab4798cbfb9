/*
 * Works the whiteboard through synthetic mouse and key events on its real widgets and reads the
 * outcome back from those same widgets. RunBoardLine parses a script line and hands it to one of
 * the helpers, while BoardWait turns a wait into a condition that can be asked again and again.
 * The helpers look up the board, page or palette anew on each call and treat a hidden one as
 * missing, so no widget pointer is kept between lines. Page places go through ViewPoint before
 * they become mouse positions or pixels. Picture insertion alone outlives its call: a timer
 * carries it on and reports later.
 */
#include "WhiteBoardInput.h"

#include "LoginInput.h"
#include "MeetingLayoutInput.h"
#include "meeting/data/TQViewMeetingDataAreaCtrl.h"
#include "meeting/window/TQWndMainFrameCtrl.h"
#include "uikit/bars/TQWidgetToolBarItem.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"
#include "whiteboard/views/TQViewWhiteBoardItemCtrl.h"
#include "whiteboard/views/WBPageItemView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <optional>
#include <typeinfo>

namespace e2e {

namespace {

using whiteboard::TQMarkToolWhiteBoardCtrl;
using whiteboard::TQViewWhiteBoardItemCtrl;
using whiteboard::WBPageItemView;

// A drag passes through this many points between its ends, as a hand's does.
constexpr int kDragSteps = 12;
// How long the palette's file dialog may take to appear; only ends a hung run.
constexpr int kDialogLimitMs = 10000;

// Null when the frame has no data area or it is of another type; the callers turn that into "no
// board".
TQViewMeetingDataAreaCtrl* DataArea(TQWndMainFrameCtrl& frame)
{
    return dynamic_cast<TQViewMeetingDataAreaCtrl*>(frame.viewCtrl_MeetingDataArea());
}

// The whiteboard item whose view the data area shows, or null.
TQViewWhiteBoardItemCtrl* ShownBoardItem(TQWndMainFrameCtrl& frame)
{
    TQViewMeetingDataAreaCtrl* area = DataArea(frame);
    if (!area)
        return nullptr;
    for (const auto& item : area->dic_MeetingDataCtrls())
    {
        // Items of other kinds cast to null and are passed over. A board in a tab behind another
        // is not visible, so the first visible one is the one in front.
        auto* board = dynamic_cast<TQViewWhiteBoardItemCtrl*>(item.get());
        if (board && board->view() && board->view()->isVisible())
            return board;
    }
    return nullptr;
}

// Any link from board to container to page may be missing, and a page that exists but is hidden
// counts as none. Callers need only the one null check.
WBPageItemView* ShownPage(TQWndMainFrameCtrl& frame)
{
    TQViewWhiteBoardItemCtrl* board = ShownBoardItem(frame);
    whiteboard::WBPageContainerView* container = board ? board->containerView() : nullptr;
    WBPageItemView* page = container ? container->view_Page() : nullptr;
    return page && page->isVisible() ? page : nullptr;
}

// Where a page place lies in the page view.
QPoint ViewPoint(const WBPageItemView& page, const QPointF& at)
{
    // Rounds to the nearest pixel where a bare cast would cut off: (10.5, 20) at scale 1.5 becomes
    // (15.75, 30) and so (16, 30), not (15, 30).
    const QPointF scaled = at * page.scale();
    return QPoint(static_cast<int>(std::lround(scaled.x())), static_cast<int>(std::lround(scaled.y())));
}

// Sends the whole gesture to the page view itself, with whatever tool is in force. It checks no
// result; callers read that from the page afterwards.
void Drag(WBPageItemView& page, const QPointF& from, const QPointF& to)
{
    QTest::mousePress(&page, Qt::LeftButton, Qt::NoModifier, ViewPoint(page, from));
    // Starts at 1 because the press was already at `from`. From (0, 0) to (120, 60) the moves go
    // to (10, 5), (20, 10) and so on, and the twelfth lands on `to`, where the release follows.
    for (int step = 1; step <= kDragSteps; ++step)
        QTest::mouseMove(&page, ViewPoint(page, from + (to - from) * step / kDragSteps));
    QTest::mouseRelease(&page, Qt::LeftButton, Qt::NoModifier, ViewPoint(page, to));
    // Lets events posted by the drag be handled before the caller looks at the page.
    QCoreApplication::processEvents();
}

// The palette while it is up, or null.
TQMarkToolWhiteBoardCtrl* ShownPalette()
{
    TQMarkToolWhiteBoardCtrl* palette = TQMarkToolWhiteBoardCtrl::shareInstance();
    return palette && palette->window()->isVisible() ? palette : nullptr;
}

// The file dialog the palette opened, once it is up.
QFileDialog* ShownFileDialog()
{
    // Takes the first visible file dialog among the application's windows, whoever opened it, so
    // no other one may be up at that time.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// True says only that the item was clicked. Whether a board came of it is asked with BoardTabs and
// BoardShown.
bool NewBoard(TQWndMainFrameCtrl& frame)
{
    QWidget* item = frame.toolbarItem_WhiteBoard();
    if (!item || !item->isVisible())
        return false;
    logintest::ClickControl(item);
    return true;
}

// Counts by the item's type and not by visibility, so tabs behind the shown one count too; 0
// without a data area.
int BoardTabs(TQWndMainFrameCtrl& frame)
{
    TQViewMeetingDataAreaCtrl* area = DataArea(frame);
    if (!area)
        return 0;
    int count = 0;
    for (const auto& item : area->dic_MeetingDataCtrls())
        count += item->itemType() == TQViewMeetingDataItemCtrl::kWhiteBoardItem ? 1 : 0;
    return count;
}

bool BoardShown(TQWndMainFrameCtrl& frame)
{
    return ShownPage(frame) != nullptr;
}

// The -1 keeps "no board shown" apart from an empty page's 0, so a wait for "shapes 0" does not
// hold before the page is up.
int ShownShapes(TQWndMainFrameCtrl& frame)
{
    WBPageItemView* page = ShownPage(frame);
    return page ? static_cast<int>(page->pageObjs().size()) : -1;
}

bool PaletteShown()
{
    return ShownPalette() != nullptr;
}

// Finds the name in the table, clicks the button with its tag and, for a tool with a variant,
// clicks that choice in the pop-over. "arrow" is kLineTag with variant 1: the line button, then
// the second choice.
bool PickTool(const QString& tool)
{
    using namespace whiteboard::marktool;
    TQMarkToolWhiteBoardCtrl* palette = ShownPalette();
    if (!palette)
        return false;
    // Several names share one button and differ only in the variant, which must match the order of
    // the choices in that button's pop-over.
    const struct
    {
        const char* name;
        qint64 tag;
        int variant; // the place of the variant in the button's pop-over; -1: none
    } tools[] = {
        {"pencil", kPenTag, 0},      {"marker", kPenTag, 1}, {"line", kLineTag, 0},    {"arrow", kLineTag, 1},
        {"rect", kRectTag, 0},       {"roundrect", kRectTag, 1}, {"ellipse", kRectTag, 2},
        {"text", kTextTag, -1},      {"eraser", kEraserTag, -1}, {"select", kSelectTag, -1},
    };
    for (const auto& entry : tools)
    {
        if (tool != QLatin1String(entry.name))
            continue;
        whiteboard::MarkToolButton* button = palette->buttonWithTag(entry.tag);
        if (!button || !button->isVisible())
            return false;
        logintest::ClickControl(button);
        // For a tool without variants the click is the whole job, and success means no more than
        // that the button was clicked.
        if (entry.variant < 0)
            return true;
        // The button opened its pop-over; the variant is clicked there.
        whiteboard::TQPopover* popover = entry.tag == kPenTag    ? palette->penPopover()
                                         : entry.tag == kLineTag ? palette->linetypePopover()
                                                                 : palette->rectTypePopover();
        // There is no waiting here: the pop-over has to be shown by the time the click on the
        // button has returned.
        if (!popover || !popover->isShown())
            return false;
        // The variant indexes this list as findChildren yields it, so adding or reordering buttons
        // in a pop-over means adapting the table above.
        const QList<whiteboard::MarkToolButton*> choices =
            popover->window()->findChildren<whiteboard::MarkToolButton*>();
        if (entry.variant >= choices.size())
            return false;
        logintest::ClickControl(choices.at(entry.variant));
        // The choice counts as taken when its click closed the pop-over; one that stays up is
        // reported as failure.
        return !popover->isShown();
    }
    return false;
}

// True says that the drag was sent, not that a shape came of it; ShownShapes tells that.
bool DragOnPage(TQWndMainFrameCtrl& frame, const QPointF& from, const QPointF& to)
{
    WBPageItemView* page = ShownPage(frame);
    if (!page)
        return false;
    Drag(*page, from, to);
    return true;
}

// Picks no tool itself, so the one in force must be one whose drag opens a text field; otherwise
// the check for the field answers false after the drag was already made.
bool TypeOnPage(TQWndMainFrameCtrl& frame, const QRectF& box, const QString& words)
{
    WBPageItemView* page = ShownPage(frame);
    if (!page)
        return false;
    Drag(*page, box.topLeft(), box.bottomRight());
    // Asked for only after the drag, since the drag is what brings the field up.
    QWidget* field = page->textFiled();
    if (!field || !field->isVisible())
        return false;
    QTest::keyClicks(field, words);
    QTest::keyClick(field, Qt::Key_Return);
    QCoreApplication::processEvents();
    return true;
}

// Clicks the button at once and leaves the rest to a timer that moves through the steps below.
// Without a usable button `done` is called before this function returns, so callers must cope with
// both an immediate and a later answer.
void InsertPicture(const QString& file, std::function<void(const QString& failure)> done)
{
    TQMarkToolWhiteBoardCtrl* palette = ShownPalette();
    whiteboard::MarkToolButton* button = palette ? palette->pictureBtn() : nullptr;
    if (!button || !button->isVisible())
        return done(QStringLiteral("no picture button shown"));
    // The timer is set up only after this click returns, so the dialog must come up from the event
    // loop later and not run a loop of its own inside the click.
    logintest::ClickControl(button);
    // The dialog comes up; the path is typed once it is; the dialog takes it once its open button
    // is enabled (it looks the file up as the name is typed) and goes away.
    enum class Step
    {
        kDialog,
        kTyped,
        kPressed
    };
    // Belongs to the application, so it goes with it if the program ends first; otherwise finish()
    // disposes of it.
    auto* poll = new QTimer(QCoreApplication::instance());
    // One limit for all the steps together, counted from here, not one for each step.
    const QDeadlineTimer deadline(kDialogLimitMs);
    // The step and the dialog live in the closure between ticks, hence `mutable`. The QPointer
    // turns null once the dialog is deleted, which the last step reads as gone.
    QObject::connect(poll, &QTimer::timeout, poll,
                     [poll, deadline, file, done = std::move(done), step = Step::kDialog,
                      dialog = QPointer<QFileDialog>()]() mutable {
                         // Stops the timer before calling `done`, so no further tick comes even if
                         // `done` runs events. Deletion is deferred because this code is itself
                         // being called from the timer's signal.
                         const auto finish = [&](const QString& failure) {
                             poll->stop();
                             poll->deleteLater();
                             done(failure);
                         };
                         if (step == Step::kDialog)
                         {
                             dialog = ShownFileDialog();
                             // While the dialog or its name field is missing the step stays the
                             // same and the next tick looks again.
                             auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
                             if (name)
                             {
                                 // Pasted whole: the dialog selects what each edit names, and
                                 // the first character typed alone would name the root folder.
                                 QApplication::clipboard()->setText(file);
                                 // Empties the field first so that the paste does not join a name
                                 // already there. The paste also replaces what the clipboard held.
                                 name->clear();
                                 QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
                                 step = Step::kTyped;
                             }
                         }
                         else if (step == Step::kTyped)
                         {
                             auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
                             QPushButton* open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
                             if (open && open->isEnabled())
                             {
                                 // Return may close the dialog right here. The check below runs in
                                 // the same tick, so such a close is noticed without waiting for
                                 // the next one.
                                 QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return);
                                 step = Step::kPressed;
                             }
                         }
                         // Returning here keeps the deadline check below from calling `done` a
                         // second time.
                         if (step == Step::kPressed && (!dialog || !dialog->isVisible()))
                             return finish(QString());
                         // The step reached tells which condition was never met, and so which
                         // failure text fits.
                         if (deadline.hasExpired())
                             finish(step == Step::kDialog  ? QStringLiteral("no file dialog with a name field")
                                    : step == Step::kTyped ? QStringLiteral("the dialog's open button stayed disabled")
                                                           : QStringLiteral("the dialog stayed up"));
                     });
    // A tick every 50 ms gives about 200 looks before the limit.
    poll->start(50);
}

std::optional<QPoint> ScreenPointOnPage(TQWndMainFrameCtrl& frame, const QPointF& at)
{
    WBPageItemView* page = ShownPage(frame);
    if (!page)
        return std::nullopt;
    const QPoint point = ViewPoint(*page, at);
    // The visible region leaves out what is scrolled away or clipped by a parent, so a place
    // outside it gives none instead of a point on some other widget.
    if (!page->visibleRegion().contains(point))
        return std::nullopt;
    return page->mapToGlobal(point);
}

// Looks through the menu's items for one whose data indexes a factor equal to the percentage; 125
// matches a factor of 1.25.
bool ZoomShownBoard(TQWndMainFrameCtrl& frame, int percent)
{
    TQViewWhiteBoardItemCtrl* board = ShownBoardItem(frame);
    QComboBox* menu = board ? board->popBtn_Scale() : nullptr;
    if (!menu)
        return false;
    const auto& factors = whiteboard::TQViewWhiteBoardItemCtrl::ScaleFactors();
    for (int index = 0; index < menu->count(); ++index)
    {
        // The fits have tags past the factors' table.
        const qint64 tag = menu->itemData(index).toLongLong();
        // Rounded before comparing because a product such as 1.1 * 100 need not be exactly 110 in
        // floating point. The range check comes first, as the tag is used as an index.
        if (tag < 0 || tag >= static_cast<qint64>(factors.size()) ||
            std::lround(factors[static_cast<size_t>(tag)] * 100) != percent)
            continue;
        // Setting the index from code does not emit `activated`, which Qt keeps for a user's
        // choice, so it is emitted by hand for whoever listens to it.
        menu->setCurrentIndex(index);
        Q_EMIT menu->activated(index);
        return true;
    }
    return false;
}

QColor PageColourAt(TQWndMainFrameCtrl& frame, const QPointF& at)
{
    WBPageItemView* page = ShownPage(frame);
    if (!page)
        return QColor();
    // Renders the widget itself and not the display, so other windows lying over it do not alter
    // the colour.
    const QImage picture = page->grab().toImage();
    const QPoint point = ViewPoint(*page, at);
    return picture.valid(point) ? picture.pixelColor(point) : QColor();
}

// "ok" tells whether the file was written; the measurements are filled in even when saving failed.
// Without a shown page the answer has only "command" and "ok".
QJsonObject GrabPage(TQWndMainFrameCtrl& frame, const QString& file, const QString& command)
{
    WBPageItemView* page = ShownPage(frame);
    if (!page)
        return QJsonObject{{"command", command}, {"ok", false}};
    const QPixmap picture = page->grab();
    QJsonObject answer{{"command", command}, {"ok", picture.save(file, "PNG")}};
    answer["width"] = picture.width();
    answer["height"] = picture.height();
    answer["scale"] = page->scale();
    const QRectF bounds = page->pageBounds();
    answer["page"] = QJsonArray{bounds.width(), bounds.height()};
    answer["indicator"] = RectIn(page->imgIndicator(), page);
    return answer;
}

namespace {

// Page places from the words, two numbers each; none when one is no number.
std::optional<QList<QPointF>> Places(const QStringList& words, qsizetype first, qsizetype count)
{
    QList<QPointF> places;
    // With first 2 and count 2 it reads words 2 and 3 as one place and words 4 and 5 as the next.
    for (qsizetype i = first; i < first + 2 * count; i += 2)
    {
        bool isX = false;
        bool isY = false;
        // value() gives an empty text past the end of the list, which is no number, so too few
        // words end in none instead of an access out of range.
        const QPointF place(words.value(i).toDouble(&isX), words.value(i + 1).toDouble(&isY));
        if (!isX || !isY)
            return std::nullopt;
        places.append(place);
    }
    return places;
}

QJsonObject Done(const QString& command, bool ok)
{
    return QJsonObject{{"command", command}, {"ok", ok}};
}

} // namespace

// Needs at least one word. Once a line begins with "wb" and has a second word it is answered here,
// so an unknown or malformed one gets "ok" false and still returns true.
bool RunBoardLine(TQWndMainFrameCtrl* frame, const QStringList& words,
                  const std::function<void(const QJsonObject&)>& answer)
{
    const QString& command = words.first();
    // With another number of words "grabwb" falls through to the next check and is left
    // unanswered.
    if (command == "grabwb" && words.size() == 2)
    {
        answer(frame ? GrabPage(*frame, words[1], command) : Done(command, false));
        return true;
    }
    if (command != "wb" || words.size() < 2)
        return false;
    const QString& what = words[1];
    if (what == "new" && words.size() == 2)
        answer(Done(command, frame && NewBoard(*frame)));
    else if (what == "tool" && words.size() == 3)
        answer(Done(command, PickTool(words[2])));
    else if (what == "drag" && words.size() == 6)
    {
        const std::optional<QList<QPointF>> ends = Places(words, 2, 2);
        answer(Done(command, frame && ends && DragOnPage(*frame, ends->at(0), ends->at(1))));
    }
    else if (what == "text" && words.size() >= 7)
    {
        const std::optional<QList<QPointF>> corners = Places(words, 2, 2);
        // The words from the seventh on are the text, joined by single spaces: "wb text 10 20 110
        // 60 two words" drags from (10, 20) to (110, 60) and types "two words".
        const QString text = QStringList(words.mid(6)).join(' ');
        answer(Done(command, frame && corners && TypeOnPage(*frame, QRectF(corners->at(0), corners->at(1)), text)));
    }
    else if (what == "at" && words.size() == 4)
    {
        // The display point, and the meeting window that a person's pointer aims into, with
        // whether it has the keyboard now.
        const std::optional<QList<QPointF>> place = Places(words, 2, 1);
        // None without a window, with a word that is no number, or with a place out of view; "ok"
        // is then false and the fields below are left out.
        const std::optional<QPoint> screen = frame && place ? ScreenPointOnPage(*frame, place->first()) : std::nullopt;
        QJsonObject reply = Done(command, screen.has_value());
        if (screen)
        {
            QWidget* window = frame->window();
            reply["screen"] = QJsonArray{screen->x(), screen->y()};
            // Sent as text, since a JSON number is a double and could not hold every large window
            // id exactly.
            reply["window"] = QString::number(window->winId());
            reply["active"] = window->isActiveWindow();
            // What a press there reaches: the page, or what covers it (for a failure's message).
            QWidget* under = QApplication::widgetAt(*screen);
            // A child of the page counts as reaching it. widgetAt knows only this application's
            // widgets, so where it finds none "under" says "nothing".
            WBPageItemView* page = ShownPage(*frame);
            reply["reaches"] = under && page && (under == page || page->isAncestorOf(under));
            // The typeid name is added because a class without a Q_OBJECT of its own reports its
            // base's name through metaObject().
            reply["under"] = under ? QString::fromLatin1(under->metaObject()->className()) + QLatin1Char(' ') +
                                         under->objectName() + QLatin1Char(' ') +
                                         QString::fromLatin1(typeid(*under).name())
                                   : QStringLiteral("nothing");
        }
        answer(reply);
    }
    else if (what == "zoom" && words.size() == 3)
        answer(Done(command, frame && ZoomShownBoard(*frame, words[2].toInt())));
    else if (what == "picture" && words.size() == 3)
        InsertPicture(words[2], [answer, command](const QString& failure) {
            // Runs after RunBoardLine has returned, so `answer` and `command` are captured as
            // copies, not as references to the caller's words.
            QJsonObject reply = Done(command, failure.isEmpty());
            if (!failure.isEmpty())
                reply["error"] = failure;
            answer(reply);
        });
    else
        answer(Done(command, false));
    return true;
}

// Parses the words once and returns a condition to ask repeatedly. `frame` is called anew each
// time, so a meeting window that opens or closes meanwhile is followed. Malformed words give an
// empty function, as another wait's do.
std::function<bool()> BoardWait(const QStringList& what, std::function<TQWndMainFrameCtrl*()> frame)
{
    bool isNumber = false;
    const int number = what.value(1).toInt(&isNumber);
    if (what.first() == "wb" && what.size() == 2 && isNumber)
        return [frame, number] {
            TQWndMainFrameCtrl* shown = frame();
            // "wb 2" holds with two tabs and a page shown; "wb 0" asks only that no tab is left,
            // as no page can be shown then.
            return shown && BoardTabs(*shown) == number && (number == 0 || BoardShown(*shown));
        };
    if (what.first() == "shapes" && what.size() == 2 && isNumber)
        return [frame, number] {
            TQWndMainFrameCtrl* shown = frame();
            return shown && ShownShapes(*shown) == number;
        };
    if (what.first() == "palette" && what.size() == 1)
        return [] { return PaletteShown(); };
    if (what.first() == "colour" && what.size() == 4)
    {
        const std::optional<QList<QPointF>> place = Places(what, 1, 1);
        // "colour 10 20 ff0000" becomes the place (10, 20) and the colour "#ff0000".
        const QColor colour(QLatin1Char('#') + what[3]);
        if (place && colour.isValid())
            return [frame, at = place->first(), colour] {
                TQWndMainFrameCtrl* shown = frame();
                // Compares exactly, without tolerance, so the place should lie within an evenly
                // coloured area and not on a smoothed edge. The invalid colour given without a
                // board equals no valid one.
                return shown && PageColourAt(*shown, at) == colour;
            };
    }
    return {};
}

} // namespace e2e
