#include "shell/start/AboutWindowController.h"

#include "bridge/container/ConfDataContainerAdaptor.h"
#include "bridge/objects/ClientConfigObj.h"
#include "shell/TQCommonString.h"
#include "uikit/text/KitText.h"

#include <QPalette>
#include <QVBoxLayout>

#include <initializer_list>
#include <memory>
#include <utility>

AboutWindowController::AboutWindowController(std::function<void()> openPrivacy)
    : m_openPrivacy(std::move(openPrivacy))
{
}

QWidget* AboutWindowController::loadWindow()
{
    // Logo-less for now.
    auto* about = new QWidget;
    auto* layout = new QVBoxLayout(about);
    m_programName = uikit::MakeLabel(about);
    m_programVersion = uikit::MakeLabel(about);
    m_programRight = uikit::MakeLabel(about);
    m_privacyButton = new QPushButton(about);
    m_privacyButton->setFlat(true);
    for (QWidget* widget :
         std::initializer_list<QWidget*>{m_programName, m_programVersion, m_programRight, m_privacyButton})
        layout->addWidget(widget, 0, Qt::AlignHCenter);
    connect(m_privacyButton, &QPushButton::clicked, this, [this] {
        if (m_openPrivacy)
            m_openPrivacy();
    });
    return about;
}

void AboutWindowController::languageChanged()
{
    if (!m_programName)
        return;
    window()->setWindowTitle(CommonText("ProductName"));
    m_programName->setText(CommonText("ProductName"));
    auto client = std::make_shared<ClientConfigObj>();
    if (auto config = ConfDataContainerAdaptor::getInstance()->config())
        config->ReadClientConfig(client);
    m_programVersion->setText(client->strClientVersion);
    m_programRight->setText(CommonText("CopyRight"));
    m_privacyButton->setText(CommonText("Privacy"));
    QPalette palette = m_privacyButton->palette();
    palette.setColor(QPalette::ButtonText, QColor(50, 126, 205, 255));
    m_privacyButton->setPalette(palette);
}
