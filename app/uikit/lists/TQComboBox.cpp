// The combo box.
#include "uikit/lists/TQComboBox.h"

#include "platform/ui/Geometry.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>

TQComboBox::TQComboBox(QWidget* parent) : QComboBox(parent)
{
    Initialise();
    auto delegate = std::make_unique<Temp_ComboBoxDelegate>();
    delegate->setCell(&m_cell);
    m_delegate = std::move(delegate);
}

TQComboBox::TQComboBox(const QRectF& frame, QWidget* parent) : QComboBox(parent)
{
    platform::ui::SetFrame(*this, frame);
    Initialise();
}

TQComboBox::~TQComboBox()
{
    if (m_watchedList)
        m_watchedList->removeEventFilter(this);
}

void TQComboBox::Initialise()
{
    // The cell draws everything; no focus ring.
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

void TQComboBox::setBorderColor(const QColor& color)
{
    m_cell.setBorderColor(color);
    update();
}

void TQComboBox::setDelegate_Cmb(std::unique_ptr<Temp_ComboBoxDelegate> delegate)
{
    m_delegate = std::move(delegate);
}

void TQComboBox::showPopup()
{
    m_listOpen = true;
    if (m_delegate)
        m_delegate->comboBoxWillPopUp(this);
    update();
    QComboBox::showPopup();
    // The list's window exists once it was first shown. It can also close without hidePopup (a
    // click outside it), so its hiding is watched.
    QWidget* list = view() ? view()->window() : nullptr;
    if (list && list != window() && list != m_watchedList)
    {
        if (m_watchedList)
            m_watchedList->removeEventFilter(this);
        list->installEventFilter(this);
        m_watchedList = list;
    }
}

void TQComboBox::hidePopup()
{
    ListClosing();
    QComboBox::hidePopup();
}

void TQComboBox::ListClosing()
{
    // Told once per opening, whichever way the list closes first.
    if (!m_listOpen)
        return;
    m_listOpen = false;
    if (m_delegate)
        m_delegate->comboBoxWillDismiss(this);
    update();
}

bool TQComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedList && event->type() == QEvent::Hide)
        ListClosing();
    return QComboBox::eventFilter(watched, event);
}

bool TQComboBox::event(QEvent* event)
{
    const bool handled = QComboBox::event(event);
    // An editor made while the box is on show is placed by the style when it is polished.
    if (event->type() == QEvent::ChildPolished)
        PlaceEditor();
    return handled;
}

void TQComboBox::PlaceEditor()
{
    if (QLineEdit* editor = lineEdit())
    {
        editor->setFrame(false);
        editor->setTextMargins(0, 0, 0, 0);
        editor->setGeometry(platform::ui::FlipRect(m_cell.editorRect(size()), height()).toRect());
    }
}

void TQComboBox::resizeEvent(QResizeEvent* event)
{
    QComboBox::resizeEvent(event);
    PlaceEditor();
}

void TQComboBox::showEvent(QShowEvent* event)
{
    QComboBox::showEvent(event);
    PlaceEditor();
}

void TQComboBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    m_cell.drawFrame(painter, size());
    // An editable box shows its text in the editor; otherwise the cell's text area takes it.
    if (!isEditable())
    {
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(platform::ui::FlipRect(m_cell.textRect(size()), height()),
                         Qt::AlignLeft | Qt::AlignVCenter, currentText());
    }
}
