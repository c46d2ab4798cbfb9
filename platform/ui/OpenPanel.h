// The open panel: the user picks files to read. A panel is started with a completion that
// receives the response once the user has answered (kModalResponseOK with the chosen files, or
// kModalResponseCancel); until then it is visible and its caller carries on. The panel is put
// on the screen by a presenter: the desktop's own file dialog (QFileDialog, not modal) unless a
// test installed one that answers for the user. Main thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace platform::ui {

constexpr int kModalResponseCancel = 0;
constexpr int kModalResponseOK = 1;

class OpenPanel;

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

    // Shows the panel without a parent window; the completion runs once, on the main thread,
    // with the response. Ignored while the panel is visible.
    void beginWithCompletionHandler(std::function<void(int response)> completion);
    // From the start until the answer.
    bool isVisible() const { return m_visible; }
    // The files chosen by the last answer (none after a cancel), as local-file addresses.
    const QList<QUrl>& URLs() const { return m_urls; }

    // The presenter's answer: the panel hides, keeps the files (only the first unless multiple
    // selection is on) and calls the completion. Ignored when the panel is not visible.
    void Finish(int response, const QStringList& paths);

private:
    bool m_allowsMultipleSelection = false;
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
