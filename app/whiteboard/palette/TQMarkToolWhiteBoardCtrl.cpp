// The palette: its one instance, its window and buttons, the tool buttons' actions and texts.
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"

#include "log/Log.h"
#include "meeting/hosts/MarkToolOrigin.h"
#include "platform/ui/QueuedCall.h"
#include "platform/ui/SystemMove.h"
#include "shell/TQCommonString.h"
#include "whiteboard/palette/MarkToolTable.h"
#include "whiteboard/palette/SharedPanels.h"
#include "whiteboard/shapes/WBShapes.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <future>
#include <memory>

namespace whiteboard {

using namespace marktool;

namespace {

// Written and cleared on the main thread only; other threads read it.
std::atomic<TQMarkToolWhiteBoardCtrl*> g_palette{nullptr};

constexpr int kPaletteMargin = 5;
constexpr int kSpacing = 2;

} // namespace

TQMarkToolWhiteBoardCtrl* TQMarkToolWhiteBoardCtrl::shareInstance()
{
    if (TQMarkToolWhiteBoardCtrl* made = g_palette.load(std::memory_order_acquire))
        return made;
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return nullptr;
    // Widgets are made on the main thread only, so a first call from another thread waits for
    // the main thread to make it. Only the main thread ever makes the palette, which is what
    // keeps it to one however many threads ask at once.
    if (QThread::currentThread() != application->thread())
    {
        auto made = std::make_shared<std::promise<TQMarkToolWhiteBoardCtrl*>>();
        std::future<TQMarkToolWhiteBoardCtrl*> answer = made->get_future();
        platform::ui::QueueCall(application, [made] { made->set_value(shareInstance()); });
        try
        {
            return answer.get();
        }
        catch (const std::future_error&)
        {
            // The call was dropped with the application: there is no palette to hand out.
            return nullptr;
        }
    }
    auto* palette = new TQMarkToolWhiteBoardCtrl;
    palette->m_objectType = kPencilCode;
    palette->m_lineWidth = 2;
    palette->m_lineStyle = 0;
    palette->m_strokeColor = QColor(Qt::green);
    palette->m_fillMode = 0;
    palette->m_fillColor = QColor(Qt::green);
    // The board's own font: the family the board draws every text in.
    palette->m_font = BoardTextFont(24.0);
    palette->m_textColor = QColor::fromRgbF(0, 0, 0, 1.0);
    g_palette.store(palette, std::memory_order_release);
    return palette;
}

void TQMarkToolWhiteBoardCtrl::destroyShareInstance()
{
    delete g_palette.exchange(nullptr, std::memory_order_acq_rel);
}

TQMarkToolWhiteBoardCtrl::TQMarkToolWhiteBoardCtrl()
{
    m_currentTag = kPenTag;
    m_penType = 3;
    m_lineType = 1;
    m_rectType = 5;
    m_bShowMarkTool = true;
    window()->hide();
    meeting::InstallMarkToolOriginReset(this, [this] { FollowMeetingWindow(); });
    // Colours picked while the font panel is up are the text's.
    QObject::connect(&SharedColorPanel(), &QColorDialog::currentColorChanged, this, [this] { changeColor(); });
}

TQMarkToolWhiteBoardCtrl::~TQMarkToolWhiteBoardCtrl()
{
    meeting::RemoveMarkToolOriginReset(this);
    if (m_watchedMeetingWindow)
        m_watchedMeetingWindow->removeEventFilter(this);
    // The pop-overs hold their controllers' views: they go first.
    m_penPopover.reset();
    m_linetypePopover.reset();
    m_rectTypePopover.reset();
    m_lineStylePopover.reset();
    m_colorPopover.reset();
    KES_LOGI("************* dealloc TQMarkToolWhiteBoardCtrl ****************");
}

// --- Window ----------------------------------------------------------------------------------

QWidget* TQMarkToolWhiteBoardCtrl::loadWindow()
{
    // A tool window without a frame, kept above the meeting window by being its transient
    // (KeepAboveMeetingWindow), and above nothing else: other programs' windows and the
    // program's own other windows cover it as they cover the meeting window.
    // It never takes the keyboard either: typing stays with the meeting window. Giving the
    // keyboard back once the palette has it (windowDidBecomeKey) is not enough on X11, where Qt
    // may report the palette active before the window manager has moved the focus to it, and
    // the focus then stays on the palette with nothing left to report.
    auto* palette = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    palette->setObjectName(QStringLiteral("TQMarkToolWhiteBoard"));
    QPalette colours = palette->palette();
    colours.setColor(QPalette::Window, QColor(246, 246, 246));
    colours.setColor(QPalette::Button, QColor(246, 246, 246));
    palette->setPalette(colours);
    palette->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(palette);
    column->setContentsMargins(kPaletteMargin, kPaletteMargin, kPaletteMargin, kPaletteMargin);
    column->setSpacing(kSpacing);
    using Action = void (TQMarkToolWhiteBoardCtrl::*)(MarkToolButton&);
    const std::pair<qint64, Action> actions[] = {
        {kCloseTag, &TQMarkToolWhiteBoardCtrl::clickCloseBtn},
        {kSelectTag, &TQMarkToolWhiteBoardCtrl::clickSelectBtn},
        {kHandTag, &TQMarkToolWhiteBoardCtrl::clickHandBtn},
        {kEraserTag, &TQMarkToolWhiteBoardCtrl::clickEraserBtn},
        {kPenTag, &TQMarkToolWhiteBoardCtrl::clickPencilBtn},
        {kLineTag, &TQMarkToolWhiteBoardCtrl::clickLineBtn},
        {kRectTag, &TQMarkToolWhiteBoardCtrl::clickRectangleBtn},
        {kTextTag, &TQMarkToolWhiteBoardCtrl::clickTextBtn},
        {kPictureTag, &TQMarkToolWhiteBoardCtrl::clickPictureBtn},
        {kModeTag, &TQMarkToolWhiteBoardCtrl::clickLineTypeBtn},
        {kColorTag, &TQMarkToolWhiteBoardCtrl::clickColorBtn},
        {kFontTag, &TQMarkToolWhiteBoardCtrl::clickFontBtn},
        {kRotateLeftTag, &TQMarkToolWhiteBoardCtrl::clickRotateLeftBtn},
        {kRotateRightTag, &TQMarkToolWhiteBoardCtrl::clickRotateRightBtn},
    };
    for (const auto& [tag, action] : actions)
    {
        auto* button = new MarkToolButton(tag, imageViewTag(tag), palette);
        QObject::connect(button, &QToolButton::clicked, this, [this, button, action = action] { (this->*action)(*button); });
        column->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_closeBtn = MarkToolButton::FindByTag(*palette, kCloseTag);
    m_selectObjBtn = MarkToolButton::FindByTag(*palette, kSelectTag);
    m_eraserBtn = MarkToolButton::FindByTag(*palette, kEraserTag);
    m_penBtn = MarkToolButton::FindByTag(*palette, kPenTag);
    m_lineBtn = MarkToolButton::FindByTag(*palette, kLineTag);
    m_rectBtn = MarkToolButton::FindByTag(*palette, kRectTag);
    m_textBtn = MarkToolButton::FindByTag(*palette, kTextTag);
    m_pictureBtn = MarkToolButton::FindByTag(*palette, kPictureTag);
    m_modeSettingsBtn = MarkToolButton::FindByTag(*palette, kModeTag);
    m_colorSettingsBtn = MarkToolButton::FindByTag(*palette, kColorTag);
    m_fontSettingsBtn = MarkToolButton::FindByTag(*palette, kFontTag);
    // The pen is the tool at the start, highlighted as the pencil.
    m_penBtn->setImage(SelectedImageOf(PressedVariant(PenVariants(), 3)));
    palette->adjustSize();
    palette->setFixedSize(palette->size());
    palette->installEventFilter(this);
    m_palette = palette;
    return palette;
}

void TQMarkToolWhiteBoardCtrl::windowDidLoad()
{
    languageChanged();
    resetOriginRect();
}

void TQMarkToolWhiteBoardCtrl::showWindow()
{
    QWidget* palette = window();
    resetOriginRect();
    if (QWidget* meeting = meetingWindow())
        KeepAboveMeetingWindow(*meeting);
    palette->show();
    palette->raise();
}

void TQMarkToolWhiteBoardCtrl::closeWindow()
{
    window()->hide();
}

bool TQMarkToolWhiteBoardCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // The palette's own window, compared without loading one: events may come while it goes.
    if (watched == m_palette)
    {
        if (event->type() == QEvent::WindowActivate)
            windowDidBecomeKey();
        // Dragging the background moves the palette.
        else if (event->type() == QEvent::MouseButtonPress &&
                 static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            platform::ui::SystemMove().StartSystemMove(*m_palette);
    }
    else if (watched == m_watchedMeetingWindow)
        WatchedMeetingWindowEvent(*event);
    return TQWindowController::eventFilter(watched, event);
}

void TQMarkToolWhiteBoardCtrl::languageChanged()
{
    QWidget* palette = window();
    palette->setWindowTitle(CommonText("whiteBoardMarkTool_Title"));
    for (const Button& entry : Buttons())
    {
        MarkToolButton* button = buttonWithTag(entry.tag);
        if (!button)
            continue;
        if (entry.toolTipKey)
            button->setToolTip(CommonText(entry.toolTipKey));
        const qint64 subType = entry.tag == kPenTag ? m_penType : entry.tag == kLineTag ? m_lineType : m_rectType;
        if (!entry.variants.empty())
            if (const Variant* variant = FindVariant(entry.variants, subType))
                button->setToolTip(CommonText(variant->toolTipKey));
    }
    for (TypeChoicePopVC* popVC : {static_cast<TypeChoicePopVC*>(m_penPopVC.get()),
                                   static_cast<TypeChoicePopVC*>(m_linetypePopVC.get()),
                                   static_cast<TypeChoicePopVC*>(m_rectTypePopVC.get())})
        if (popVC)
            popVC->languageChanged();
}

// --- Buttons ---------------------------------------------------------------------------------

MarkToolButton* TQMarkToolWhiteBoardCtrl::buttonWithTag(qint64 tag) const
{
    return m_palette ? MarkToolButton::FindByTag(*m_palette, tag) : nullptr;
}

QString TQMarkToolWhiteBoardCtrl::imageViewTag(qint64 tag) const
{
    const Button* entry = ButtonOf(tag);
    if (!entry)
        return QString();
    if (entry->image)
        return QLatin1String(entry->image);
    const qint64 subType = tag == kPenTag ? m_penType : tag == kLineTag ? m_lineType : m_rectType;
    const Variant* variant = FindVariant(entry->variants, subType);
    return variant ? QLatin1String(variant->image) : QString();
}

void TQMarkToolWhiteBoardCtrl::MoveHighlight(MarkToolButton& sender, const QString& selectedImage)
{
    if (sender.tag() == m_currentTag)
        return;
    if (MarkToolButton* previous = buttonWithTag(m_currentTag))
        previous->setImage(imageViewTag(m_currentTag));
    sender.setImage(selectedImage);
    m_currentTag = sender.tag();
}

void TQMarkToolWhiteBoardCtrl::PressPlainTool(MarkToolButton& sender)
{
    const Button* entry = ButtonOf(sender.tag());
    if (!entry || !entry->selectedImage)
        return;
    MoveHighlight(sender, QLatin1String(entry->selectedImage));
    // Also when the tool was already the current one: the page view drops its selection.
    m_objectType = entry->code;
    Reset();
}

void TQMarkToolWhiteBoardCtrl::PressVariantTool(MarkToolButton& sender, qint64 subType, TQPopover& popover)
{
    const Button* entry = ButtonOf(sender.tag());
    if (!entry || entry->variants.empty())
        return;
    if (sender.tag() != m_currentTag)
    {
        const Variant& variant = PressedVariant(entry->variants, subType);
        MoveHighlight(sender, SelectedImageOf(variant));
        m_objectType = variant.subType;
    }
    // The reset comes with the pop-over's choice, not with the press.
    popover.showRelativeToMaxXEdge(sender);
}

void TQMarkToolWhiteBoardCtrl::ShowVariant(MarkToolButton* button, qint64 tag, qint64 subType)
{
    const Button* entry = ButtonOf(tag);
    const Variant* variant = entry ? FindVariant(entry->variants, subType) : nullptr;
    // Before the window exists only the value counts.
    if (!button || !variant)
        return;
    button->setImage(SelectedImageOf(*variant));
    button->setToolTip(CommonText(variant->toolTipKey));
}

void TQMarkToolWhiteBoardCtrl::setPenType(qint64 type)
{
    m_penType = type;
    ShowVariant(m_penBtn, kPenTag, type);
}

void TQMarkToolWhiteBoardCtrl::setLineType(qint64 type)
{
    m_lineType = type;
    ShowVariant(m_lineBtn, kLineTag, type);
}

void TQMarkToolWhiteBoardCtrl::setRectType(qint64 type)
{
    m_rectType = type;
    ShowVariant(m_rectBtn, kRectTag, type);
}

void TQMarkToolWhiteBoardCtrl::Reset()
{
    // Copied first: the page view may install another while it resets.
    const std::function<void()> reset = m_resetWBGraphicsBlock;
    if (reset)
        reset();
}

void TQMarkToolWhiteBoardCtrl::clickCloseBtn(MarkToolButton&)
{
    const std::function<void()> toggle = m_markToolWindowBlock;
    if (toggle)
        toggle();
    Reset();
}

void TQMarkToolWhiteBoardCtrl::clickSelectBtn(MarkToolButton& sender)
{
    PressPlainTool(sender);
}

void TQMarkToolWhiteBoardCtrl::clickHandBtn(MarkToolButton& sender)
{
    PressPlainTool(sender);
}

void TQMarkToolWhiteBoardCtrl::clickEraserBtn(MarkToolButton& sender)
{
    PressPlainTool(sender);
}

void TQMarkToolWhiteBoardCtrl::clickTextBtn(MarkToolButton& sender)
{
    PressPlainTool(sender);
}

void TQMarkToolWhiteBoardCtrl::clickPencilBtn(MarkToolButton& sender)
{
    PressVariantTool(sender, m_penType, PenPopover());
}

void TQMarkToolWhiteBoardCtrl::clickLineBtn(MarkToolButton& sender)
{
    PressVariantTool(sender, m_lineType, LinetypePopover());
}

void TQMarkToolWhiteBoardCtrl::clickRectangleBtn(MarkToolButton& sender)
{
    PressVariantTool(sender, m_rectType, RectTypePopover());
}

void TQMarkToolWhiteBoardCtrl::clickLineTypeBtn(MarkToolButton& sender)
{
    LineStylePopover().showRelativeToMaxXEdge(sender);
}

void TQMarkToolWhiteBoardCtrl::clickColorBtn(MarkToolButton& sender)
{
    ColorPopover().showRelativeToMaxXEdge(sender);
}

void TQMarkToolWhiteBoardCtrl::clickFontBtn(MarkToolButton&)
{
    openFont();
}

void TQMarkToolWhiteBoardCtrl::clickPictureBtn(MarkToolButton&)
{
    openDocument();
}

void TQMarkToolWhiteBoardCtrl::clickRotateLeftBtn(MarkToolButton&)
{
    m_objectType = kRotateLeftCode;
}

void TQMarkToolWhiteBoardCtrl::clickRotateRightBtn(MarkToolButton&)
{
    m_objectType = kRotateRightCode;
}

} // namespace whiteboard
