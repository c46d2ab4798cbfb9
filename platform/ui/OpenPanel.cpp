// The open panel and the desktop's file dialog behind it.
#include "platform/ui/OpenPanel.h"

#include <QFileDialog>
#include <QPointer>

namespace platform::ui {

namespace {

class DesktopOpenPanelPresenter final : public IOpenPanelPresenter
{
public:
    void Present(OpenPanel& panel) override
    {
        auto* dialog = new QFileDialog;
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(panel.allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        // The panel may go first (its owner replaced it); its dialog goes with it.
        QObject::connect(&panel, &QObject::destroyed, dialog, &QObject::deleteLater);
        QObject::connect(dialog, &QDialog::finished, &panel, [dialog, owner = QPointer<OpenPanel>(&panel)](int result) {
            if (owner)
                owner->Finish(result == QDialog::Accepted ? kModalResponseOK : kModalResponseCancel,
                              dialog->selectedFiles());
        });
        // Not modal: the panel was begun without a parent window and the program runs on.
        dialog->show();
    }
};

IOpenPanelPresenter*& Installed()
{
    static IOpenPanelPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

void OpenPanel::beginWithCompletionHandler(std::function<void(int response)> completion)
{
    if (m_visible)
        return;
    m_visible = true;
    m_urls.clear();
    m_completion = std::move(completion);
    if (IOpenPanelPresenter* presenter = Installed())
    {
        presenter->Present(*this);
        return;
    }
    static DesktopOpenPanelPresenter desktop;
    desktop.Present(*this);
}

void OpenPanel::Finish(int response, const QStringList& paths)
{
    if (!m_visible)
        return;
    m_visible = false;
    m_urls.clear();
    if (response == kModalResponseOK)
        for (const QString& path : paths)
        {
            m_urls.append(QUrl::fromLocalFile(path));
            if (!m_allowsMultipleSelection)
                break;
        }
    // Taken out first: the completion may begin the panel again.
    std::function<void(int)> completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion(response);
}

ScopedOpenPanelPresenter::ScopedOpenPanelPresenter(IOpenPanelPresenter& presenter) : m_previous(Installed())
{
    Installed() = &presenter;
}

ScopedOpenPanelPresenter::~ScopedOpenPanelPresenter()
{
    Installed() = m_previous;
}

} // namespace platform::ui
