// The annotation tools' text panel.
#include "whiteboard/palette/TextSizePanel.h"

#include "shell/TQCommonString.h"
#include "whiteboard/palette/SharedPanels.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <cstdlib>

namespace whiteboard {

TextSizePanel::TextSizePanel() : QWidget(nullptr, Qt::Tool)
{
    setObjectName(QStringLiteral("SharedFontPanel"));
    auto* row = new QHBoxLayout(this);
    m_sizeLabel = new QLabel(this);
    m_sizes = new QComboBox(this);
    m_sizes->setObjectName(QStringLiteral("TextSizes"));
    for (int size : Sizes())
        m_sizes->addItem(QString::number(size), size);
    m_sizeLabel->setBuddy(m_sizes);
    m_colour = new QPushButton(this);
    m_colour->setObjectName(QStringLiteral("TextColour"));
    // A panel, not a question: a button that does not take Return from the size list.
    m_colour->setAutoDefault(false);
    row->addWidget(m_sizeLabel);
    row->addWidget(m_sizes);
    row->addWidget(m_colour);
    setCurrentSize(24);
    QObject::connect(m_sizes, &QComboBox::activated, this, [this] {
        if (m_sizeChosen)
            m_sizeChosen(currentSize());
    });
    QObject::connect(m_colour, &QPushButton::clicked, this, [] { OrderFrontColorPanel(); });
    languageChanged();
}

const QList<int>& TextSizePanel::Sizes()
{
    // A size goes out as a height of -points * 96 / 72 pixels cut to a whole number and comes
    // back as that height * 72 / 96 cut again: only multiples of 3 points make the trip whole.
    static const QList<int> sizes{9, 12, 15, 18, 21, 24, 30, 36, 48, 60, 72};
    return sizes;
}

int TextSizePanel::NearestSize(double points)
{
    int nearest = Sizes().front();
    for (int size : Sizes())
    {
        if (std::abs(size - points) < std::abs(nearest - points))
            nearest = size;
    }
    return nearest;
}

void TextSizePanel::setCurrentSize(double points)
{
    m_sizes->setCurrentIndex(static_cast<int>(Sizes().indexOf(NearestSize(points))));
}

int TextSizePanel::currentSize() const
{
    return m_sizes->currentData().toInt();
}

void TextSizePanel::languageChanged()
{
    setWindowTitle(CommonText("whiteBoardMarkTool_Font"));
    m_sizeLabel->setText(CommonText("whiteBoardMarkTool_TextSize"));
    m_colour->setText(CommonText("whiteBoardMarkTool_TextColor"));
}

} // namespace whiteboard
