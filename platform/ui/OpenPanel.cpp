// The open panel and the desktop's file dialog behind it.
#include "platform/ui/OpenPanel.h"

#include <QFileDialog>
#include <QPointer>

namespace platform::ui {

namespace {

// Holds no state of its own, so one instance can serve several panels at once: each Present
// creates a separate dialog, and the answer travels back through the panel's Finish.
class DesktopOpenPanelPresenter final : public IOpenPanelPresenter
{
public:
    void Present(OpenPanel& panel) override
    {
        auto* dialog = new QFileDialog(panel.sheetWindow());
        // The dialog may have no parent to delete it, so it frees itself when it closes.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        if (const std::optional<SaveOptions>& save = panel.saveOptions())
            SetUpSaving(*dialog, *save);
        else
            SetUpOpening(*dialog, panel);
        // Blocks input to the sheet's window only; a panel without one leaves the other windows
        // usable.
        if (panel.sheetWindow())
            dialog->setWindowModality(Qt::WindowModal);
        // The panel may go first (its owner replaced it); its dialog goes with it.
        QObject::connect(&panel, &QObject::destroyed, dialog, &QObject::deleteLater);
        // With the panel as context, the connection ends when the panel is destroyed. The selected
        // files are passed on for a cancelled dialog as well, and Finish ignores them there.
        QObject::connect(dialog, &QDialog::finished, &panel, [dialog, owner = QPointer<OpenPanel>(&panel)](int result) {
            if (owner)
                owner->Finish(result == QDialog::Accepted ? kModalResponseOK : kModalResponseCancel,
                              dialog->selectedFiles());
        });
        // Never application-modal: the program runs on while the user answers.
        dialog->show();
    }

private:
    // "*.png *.PNG …": the desktop's dialog matches names case by case.
    static QString Patterns(const QStringList& types)
    {
        QStringList patterns;
        for (const QString& type : types)
        {
            patterns.append(QStringLiteral("*.") + type.toLower());
            patterns.append(QStringLiteral("*.") + type.toUpper());
        }
        // Types that differ only in case, such as "jpg" and "JPG", or that have no letters, would
        // otherwise repeat a pattern.
        patterns.removeDuplicates();
        return patterns.join(QLatin1Char(' '));
    }

    static void SetUpOpening(QFileDialog& dialog, const OpenPanel& panel)
    {
        dialog.setFileMode(panel.allowsMultipleSelection() ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        if (panel.allowedFileTypes().isEmpty())
            return;
        const QString patterns = Patterns(panel.allowedFileTypes());
        // Qt takes the patterns from the parentheses, as in "Images (*.png *.PNG)". The
        // two-argument arg fills both places in one pass, so a "%2" inside the description is left
        // as it is.
        dialog.setNameFilter(panel.fileTypesDescription().isEmpty()
                                 ? patterns
                                 : QStringLiteral("%1 (%2)").arg(panel.fileTypesDescription(), patterns));
    }

    static void SetUpSaving(QFileDialog& dialog, const SaveOptions& save)
    {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setLabelText(QFileDialog::LookIn, save.message);
        dialog.setWindowTitle(save.message);
        dialog.selectFile(save.nameFieldStringValue);
        if (!save.allowedFileTypes.isEmpty())
        {
            // The first allowed type is added to a name typed without a suffix: with "pdf" first,
            // "report" is saved as "report.pdf".
            dialog.setDefaultSuffix(save.allowedFileTypes.first());
            QStringList patterns;
            for (const QString& type : save.allowedFileTypes)
                patterns.append(QStringLiteral("*.") + type);
            // All the types share one filter entry, so files of each are listed together; the "*"
            // below becomes a second entry to choose.
            QStringList filters{patterns.join(QLatin1Char(' '))};
            if (save.allowsOtherFileTypes)
                filters.append(QStringLiteral("*"));
            dialog.setNameFilters(filters);
        }
        // Qt's read-only option takes away the creation of folders, and with it renaming and
        // deleting in the dialog.
        dialog.setOption(QFileDialog::ReadOnly, !save.canCreateDirectories);
    }
};

IOpenPanelPresenter*& InstalledOpenPanelPresenter()
{
    // Null stands for the desktop's own dialog. The pointer is not owned.
    static IOpenPanelPresenter* presenter = nullptr;
    return presenter;
}

} // namespace

void OpenPanel::beginWithCompletionHandler(std::function<void(int response)> completion)
{
    beginSheetModalForWindow(nullptr, std::move(completion));
}

void OpenPanel::beginSheetModalForWindow(QWidget* window, std::function<void(int response)> completion)
{
    // A panel already open keeps its first request; the new completion is dropped without being
    // called.
    if (m_visible)
        return;
    // All state is in place before Present, because a presenter may call Finish before it returns,
    // and Finish ignores a panel that is not visible.
    m_visible = true;
    m_sheetWindow = window;
    m_urls.clear();
    m_completion = std::move(completion);
    if (IOpenPanelPresenter* presenter = InstalledOpenPanelPresenter())
    {
        presenter->Present(*this);
        return;
    }
    static DesktopOpenPanelPresenter desktop;
    desktop.Present(*this);
}

void OpenPanel::Finish(int response, const QStringList& paths)
{
    // Only the first answer counts, so the completion runs at most once for each time the panel is
    // begun.
    if (!m_visible)
        return;
    m_visible = false;
    m_sheetWindow = nullptr;
    m_urls.clear();
    // After any other response the list stays empty, so urls from an earlier run are not mistaken
    // for an answer.
    if (response == kModalResponseOK)
        for (const QString& path : paths)
        {
            m_urls.append(QUrl::fromLocalFile(path));
            // Without multiple selection only the first path is kept, however many the presenter
            // hands over.
            if (!m_allowsMultipleSelection)
                break;
        }
    // Taken out first: the completion may begin the panel again.
    std::function<void(int)> completion = std::move(m_completion);
    // A moved-from std::function has an unspecified value, so it is emptied explicitly.
    m_completion = nullptr;
    if (completion)
        completion(response);
}

ScopedOpenPanelPresenter::ScopedOpenPanelPresenter(IOpenPanelPresenter& presenter)
    : m_previous(InstalledOpenPanelPresenter())
{
    // Only the address is kept, so the presenter must outlive this scope. Nested scopes must end
    // in reverse order, since each one restores the pointer it found.
    InstalledOpenPanelPresenter() = &presenter;
}

ScopedOpenPanelPresenter::~ScopedOpenPanelPresenter()
{
    InstalledOpenPanelPresenter() = m_previous;
}

} // namespace platform::ui
