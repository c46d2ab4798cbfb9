#include "shell/start/AboutWindowController.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "shell/TQCommonString.h"
#include "uikit/text/KitText.h"

#include <QFont>
#include <QPalette>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <utility>

namespace {

constexpr int kMinimumWidth = 360;
constexpr int kMargin = 24;

} // namespace

AboutWindowController::AboutWindowController(std::function<void()> openPrivacy)
    : m_openPrivacy(std::move(openPrivacy))
{
}

QWidget* AboutWindowController::loadWindow()
{
    // Logo-less for now.
    auto* about = new QWidget;
    about->setObjectName(QStringLiteral("wnd_About"));
    // Wide enough that the title and the lines never crowd: a box the size of its longest line
    // looked like a stray message.
    about->setMinimumWidth(kMinimumWidth);
    auto* layout = new QVBoxLayout(about);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->setSpacing(6);
    m_programName = uikit::MakeLabel(about);
    QFont nameFont = m_programName->font();
    nameFont.setPixelSize(20);
    nameFont.setBold(true);
    m_programName->setFont(nameFont);
    m_aboutInfo = uikit::MakeLabel(about);
    m_aboutInfo->setWordWrap(true);
    m_aboutInfo->setAlignment(Qt::AlignHCenter);
    m_programVersion = uikit::MakeLabel(about);
    m_programRight = uikit::MakeLabel(about);
    m_privacyButton = new QPushButton(about);
    m_privacyButton->setFlat(true);
    layout->addWidget(m_programName, 0, Qt::AlignHCenter);
    // Added without an alignment so that it fills the row, at least 360 - 2 * 24 = 312 pixels, and
    // wraps there; its text is centred by the label itself.
    layout->addWidget(m_aboutInfo);
    layout->addSpacing(10);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_programVersion, m_programRight, m_privacyButton})
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    connect(m_privacyButton, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so without a callback a click does nothing.
        if (m_openPrivacy)
            m_openPrivacy();
    });
    return about;
}

void AboutWindowController::showOver(QWidget* over)
{
    // A child widget stands for its top-level window; null or hidden clears the earlier choice.
    m_over = over && over->isVisible() ? over->window() : nullptr;
    showTQWindow();
}

QRect AboutWindowController::centreArea(QWidget& shown)
{
    // Visibility is tested again because the window may have been hidden since showOver; a window
    // is never centred on itself.
    if (m_over && m_over->isVisible() && m_over != &shown)
        return m_over->frameGeometry();
    return TQWindowController::centreArea(shown);
}

void AboutWindowController::languageChanged()
{
    // The labels exist only once loadWindow has run.
    if (!m_programName)
        return;
    window()->setWindowTitle(CommonText("ProductName"));
    m_programName->setText(CommonText("ProductName"));
    m_aboutInfo->setText(CommonText("AboutInfo"));
    auto client = std::make_shared<ClientConfigObj>();
    // Without a configuration the version shown is the new object's initial value.
    if (auto config = ConfDataContainerAdaptor::getInstance()->config())
        config->ReadClientConfig(client);
    m_programVersion->setText(client->strClientVersion);
    m_programRight->setText(CommonText("CopyRight"));
    m_privacyButton->setText(CommonText("Privacy"));
    QPalette palette = m_privacyButton->palette();
    palette.setColor(QPalette::ButtonText, QColor(50, 126, 205, 255));
    m_privacyButton->setPalette(palette);
}
