// The open panel: the user picks files to read. A panel is started with a completion that
// receives the response once the user has answered (kModalResponseOK with the chosen files, or
// kModalResponseCancel); until then it is visible and its caller carries on. The panel is put
// on the screen by a presenter: the desktop's own file dialog (QFileDialog, not modal) unless a
// test installed one that answers for the user. With save options set it is a save panel: the
// user names one file to write, and the answer carries that one path. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>



namespace platform::ui {

constexpr int kModalResponseCancel = 0;
constexpr int kModalResponseOK = 1;

class OpenPanel;

// What makes a panel a save panel.
struct SaveOptions
{
    // The file name proposed.
    QString nameFieldStringValue;
    QString message;
    // Extensions without the dot; the first is added to a name typed without one.
    QStringList allowedFileTypes;
    bool allowsOtherFileTypes = false;
    bool extensionHidden = true;
    bool canCreateDirectories = false;
};

class IOpenPanelPresenter
{
public:
    virtual ~IOpenPanelPresenter() = default;
    // Puts the panel in front of the user and returns at once; the answer comes later through
    // the panel's Finish.
    virtual void Present(OpenPanel& panel) = 0;
};

class OpenPanel final : public QObject
{
public:
    OpenPanel() = default;
    // A dialog still open for the panel goes with it; the completion is not called.
    ~OpenPanel() override = default;
    OpenPanel(const OpenPanel&) = delete;
    OpenPanel& operator=(const OpenPanel&) = delete;

    // Off at the start: one file.
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }

    // The extensions (without the dot) of the files an open panel lists, under that name; none
    // at the start: every file. Only what is listed: the user may still type another name.
    void setAllowedFileTypes(const QStringList& types, const QString& description = QString())
    {
        m_allowedFileTypes = types;
        m_fileTypesDescription = description;
    }
    const QStringList& allowedFileTypes() const { return m_allowedFileTypes; }
    const QString& fileTypesDescription() const { return m_fileTypesDescription; }

    // None at the start: an open panel.
    void setSaveOptions(std::optional<SaveOptions> options) { m_saveOptions = std::move(options); }
    const std::optional<SaveOptions>& saveOptions() const { return m_saveOptions; }

    // Shows the panel without a parent window; the completion runs once, on the main thread,
    // with the response. Ignored while the panel is visible.
    void beginWithCompletionHandler(std::function<void(int response)> completion);
    // The same, as a sheet of that window (modal for that window only); none: no parent.
    void beginSheetModalForWindow(QWidget* window, std::function<void(int response)> completion);
    // The window of the sheet being shown; null for a panel without a parent window.
    QWidget* sheetWindow() const { return m_sheetWindow; }
    // From the start until the answer.
    bool isVisible() const { return m_visible; }
    // The files chosen by the last answer (none after a cancel), as local-file addresses.
    const QList<QUrl>& URLs() const { return m_urls; }
    // The first of them (a save panel's file); empty when there is none.
    QUrl URL() const { return m_urls.isEmpty() ? QUrl() : m_urls.first(); }

    // The presenter's answer: the panel hides, keeps the files (only the first unless multiple
    // selection is on) and calls the completion. Ignored when the panel is not visible.
    void Finish(int response, const QStringList& paths);

private:
    bool m_allowsMultipleSelection = false;
    QStringList m_allowedFileTypes;
    QString m_fileTypesDescription;
    std::optional<SaveOptions> m_saveOptions;
    QPointer<QWidget> m_sheetWindow;
    bool m_visible = false;
    QList<QUrl> m_urls;
    std::function<void(int)> m_completion;
};

// Puts a presenter in place of the desktop's for as long as it lives (tests). Main thread only.
class ScopedOpenPanelPresenter
{
public:
    explicit ScopedOpenPanelPresenter(IOpenPanelPresenter& presenter);
    ~ScopedOpenPanelPresenter();
    ScopedOpenPanelPresenter(const ScopedOpenPanelPresenter&) = delete;
    ScopedOpenPanelPresenter& operator=(const ScopedOpenPanelPresenter&) = delete;

private:
    IOpenPanelPresenter* m_previous;
};

} // namespace platform::ui
