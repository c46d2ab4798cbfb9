// The page view's display: creation, drawing, zoom, the remote pointer indicator and saving the
// page as a PNG picture.
#include "whiteboard/views/WBPageItemView.h"

#include "meeting/hosts/BoardHost.h"
#include "platform/ui/QueuedCall.h"
#include "whiteboard/palette/TQMarkToolWhiteBoardCtrl.h"
#include "whiteboard/views/WBTextField.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <cmath>

namespace whiteboard {

namespace {

constexpr double kIndicatorSize = 12.0;

// Appends one line in the form of the program's standard log output to "SaveWB.log" in the
// user's Documents folder; the user is not told.
void AppendSaveLog(const QString& message)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        return;
    QFile log(documents + QStringLiteral("/SaveWB.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QStringLiteral("%1 %2[%3:%4] %5\n")
                             .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")),
                                  QCoreApplication::applicationName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(reinterpret_cast<quintptr>(QThread::currentThreadId()), 0, 16)
                             .arg(message);
    log.write(line.toUtf8());
}

} // namespace

WBPageItemView::WBPageItemView(const QRect& frame, quint64 wbID, QWidget* parent)
    : QWidget(parent), m_wbID(static_cast<quint32>(wbID)), m_pageObjs(std::make_shared<WBShapeList>())
{
    setGeometry(frame);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    m_indicator = new QWidget(this);
    m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_indicator->setStyleSheet(QStringLiteral("background-color: rgba(255, 0, 0, 128); border-radius: 6px;"));
    m_indicator->setAttribute(Qt::WA_StyledBackground);
    m_indicator->hide();
    // Off the page until the first position arrives.
    m_indicator->setGeometry(-100, -100, static_cast<int>(kIndicatorSize), static_cast<int>(kIndicatorSize));
    m_pIndicator = QPointF(0, 0);
    m_rightObservation = platform::ui::NotificationCenter::Default().Observe(
        QStringLiteral("userRightChangeNotification"), nullptr, [this](const platform::ui::Notification& note) {
            const bool hide = note.userInfo.value(QStringLiteral("object")).toBool();
            platform::ui::QueueCall(this, [this, hide] { ShowIndicator(!hide); });
        });
}

WBPageItemView::~WBPageItemView()
{
    // The field loses the keyboard while the base class takes it down, after this part is gone.
    if (m_textField)
    {
        m_textField->setTextDidEndEditing(nullptr);
        m_textField->setTextDidChange(nullptr);
    }
}

std::shared_ptr<WBShapeList> WBPageItemView::Shapes() const
{
    const std::lock_guard guard(m_lock);
    return m_pageObjs;
}

WBShapeList WBPageItemView::pageObjs() const
{
    return *Shapes();
}

std::shared_ptr<WBGraphicsObj> WBPageItemView::drawingGraphic() const
{
    return m_drawing ? m_drawing : m_pendingText;
}

QColor WBPageItemView::pageColor() const
{
    const std::lock_guard guard(m_lock);
    return m_pageColor;
}

QPointF WBPageItemView::pIndicator() const
{
    const std::lock_guard guard(m_lock);
    return m_pIndicator;
}

QRectF WBPageItemView::pageBounds() const
{
    return QRectF(0, 0, width() / m_lastScale, height() / m_lastScale);
}

bool WBPageItemView::setPageData(WBShapeList shapes)
{
    auto list = std::make_shared<WBShapeList>(std::move(shapes));
    {
        const std::lock_guard guard(m_lock);
        // The old list goes when the last walk of it ends.
        m_pageObjs.swap(list);
    }
    platform::ui::QueueCall(this, [this] { update(); });
    return true;
}

bool WBPageItemView::setBKColor(const QColor& color)
{
    {
        const std::lock_guard guard(m_lock);
        m_pageColor = color;
    }
    platform::ui::QueueCall(this, [this] { update(); });
    return true;
}

bool WBPageItemView::setPageScale(double scale)
{
    platform::ui::QueueCall(this, [this, scale] {
        // A zoom of 0, below 0 or not a number would collapse the page and later divide by 0.
        if (!std::isfinite(scale) || scale <= 0)
            return;
        m_scale = scale;
        m_lastScale = scale;
        PlaceChildren();
        update();
    });
    return true;
}

bool WBPageItemView::setIndicator(const QPointF& point)
{
    {
        const std::lock_guard guard(m_lock);
        m_pIndicator = point;
    }
    platform::ui::QueueCall(this, [this] {
        m_indicatorPlaced = true;
        ShowIndicator(true);
    });
    return true;
}

void WBPageItemView::ShowIndicator(bool show)
{
    if (!m_indicator)
        return;
    PlaceChildren();
    m_indicator->setVisible(show);
}

void WBPageItemView::PlaceChildren()
{
    // Children are placed in widget pixels: their page-unit frames times the zoom.
    if (m_indicator && m_indicatorPlaced)
    {
        const QPointF at = pIndicator();
        const QRectF frame(at.x() - kIndicatorSize / 2, at.y() - kIndicatorSize / 2, kIndicatorSize, kIndicatorSize);
        m_indicator->setGeometry(QRectF(frame.topLeft() * m_lastScale, frame.size() * m_lastScale).toRect());
        const int radius = static_cast<int>(std::lround(kIndicatorSize / 2 * m_lastScale));
        m_indicator->setStyleSheet(
            QStringLiteral("background-color: rgba(255, 0, 0, 128); border-radius: %1px;").arg(radius));
    }
    if (m_textField)
    {
        m_textField->setGeometry(
            QRectF(m_textFrame.topLeft() * m_lastScale, m_textFrame.size() * m_lastScale).toAlignedRect());
        if (m_markTool)
        {
            // What is typed shows as it will be drawn: in the board's font, at the palette's size.
            const double points = m_markTool->font().pointSizeF();
            m_textField->setFont(BoardTextFont((points > 0 ? points : 12) * m_lastScale));
        }
    }
}

void WBPageItemView::paintEvent(QPaintEvent* event)
{
    // Makes this the palette's target before every draw.
    markTool();
    const std::shared_ptr<WBShapeList> shapes = Shapes();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(event->rect(), pageColor());
    painter.scale(m_lastScale, m_lastScale);
    for (const std::shared_ptr<WBGraphicsObj>& shape : *shapes)
        shape->onDraw(&painter);
    if (m_pendingText)
        m_pendingText->onDraw(&painter);
    if (m_drawing)
        m_drawing->onDraw(&painter);
    if (m_savingWB)
    {
        // Cleared first, since rendering the picture draws the view again; the save itself runs
        // just after this draw, as a widget cannot be rendered from inside its own painting.
        m_savingWB = false;
        platform::ui::QueueCall(this, [this] { saveWhiteBoard(); });
    }
}

QImage WBPageItemView::getImage()
{
    const QRectF bounds = pageBounds();
    const int w = static_cast<int>(static_cast<float>(bounds.width()));
    const int h = static_cast<int>(static_cast<float>(bounds.height()));
    QImage image(std::max(w, 0), std::max(h, 0), QImage::Format_ARGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(1 / m_lastScale, 1 / m_lastScale);
    render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

void WBPageItemView::saveWhiteBoard()
{
    if (m_savePanel && m_savePanel->isVisible())
        return;
    const QImage image = getImage();
    m_savePanel = std::make_unique<platform::ui::OpenPanel>();
    platform::ui::SaveOptions options;
    options.nameFieldStringValue = QStringLiteral("WhiteBoard");
    options.message = QStringLiteral("Choose the path to save the document");
    options.allowsOtherFileTypes = true;
    options.allowedFileTypes = {QStringLiteral("png")};
    options.extensionHidden = false;
    options.canCreateDirectories = true;
    m_savePanel->setSaveOptions(options);
    QWidget* sheetWindow = meeting::MeetingBoardHost()->window();
    m_savePanel->beginSheetModalForWindow(sheetWindow, [self = QPointer(this), image](int response) {
        if (self)
            self->FinishSave(response, image);
    });
}

void WBPageItemView::FinishSave(int response, const QImage& image)
{
    if (response != platform::ui::kModalResponseOK || !m_savePanel)
        return;
    const QString path = m_savePanel->URL().toLocalFile();
    QByteArray data;
    QBuffer buffer(&data);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
    {
        AppendSaveLog(QStringLiteral("save local photo failed! data == nil"));
        return;
    }
    QSaveFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        AppendSaveLog(QStringLiteral("save local photo failed! %1").arg(file.errorString()));
}

} // namespace whiteboard
