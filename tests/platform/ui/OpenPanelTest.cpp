// The open panel: a presenter in place receives it and answers for the user; the completion gets
// the response once, with the files kept (one unless multiple selection is on, none after a
// cancel); a second begin while the panel is up is ignored; the desktop's file dialog stands in
// without a presenter, lists only the allowed types when some are set, and goes with its panel.
#include "platform/ui/OpenPanel.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::ui::kModalResponseCancel;
using platform::ui::kModalResponseOK;
using platform::ui::OpenPanel;

// Plays the user of an open panel. Answerer, installed through a ScopedOpenPanelPresenter, only
// counts and remembers the panel it is handed, and the test answers later through Finish. With no
// presenter in scope the panel puts up a QFileDialog, which the tests look up among the top-level
// widgets and accept or reject. Either way the begin call returns before the answer, and the
// response and the chosen files are read back afterwards.
struct Answerer final : platform::ui::IOpenPanelPresenter
{
    void Present(OpenPanel& panel) override
    {
        ++presented;
        last = &panel;
    }
    int presented = 0;
    OpenPanel* last = nullptr;
};

// Returns the first visible file dialog, or null. A dialog with a parent is still a window of its
// own, so a sheet is found as well. The visibility check skips dialogs that are closed but not yet
// deleted.
QFileDialog* OpenFileDialog()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(OpenPanel, AnswersReachTheCompletionOnceWithTheFilesKept)
{
    struct Case
    {
        const char* name;
        bool multiple;
        int response;
        QStringList paths;
        // What the panel must report after the answer, as against the paths handed to Finish. In
        // the second case two paths go in and only /tmp/a.png comes out.
        QStringList kept;
    };
    const Case cases[] = {
        {"one file", false, kModalResponseOK, {"/tmp/a.png"}, {"/tmp/a.png"}},
        {"only the first without multiple selection", false, kModalResponseOK, {"/tmp/a.png", "/tmp/b.png"}, {"/tmp/a.png"}},
        {"all with multiple selection", true, kModalResponseOK, {"/tmp/a.png", "/tmp/b.png"}, {"/tmp/a.png", "/tmp/b.png"}},
        {"none after a cancel", false, kModalResponseCancel, {"/tmp/a.png"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Answerer answerer;
        // Declared after the answerer it refers to, so the scope ends while the answerer is still
        // alive.
        platform::ui::ScopedOpenPanelPresenter scope(answerer);
        OpenPanel panel;
        panel.setAllowsMultipleSelection(c.multiple);
        QList<int> responses;
        panel.beginWithCompletionHandler([&responses](int response) { responses.append(response); });
        ASSERT_EQ(answerer.last, &panel);
        EXPECT_TRUE(panel.isVisible());
        EXPECT_TRUE(responses.isEmpty()) << "the caller carries on until the answer";
        panel.Finish(c.response, c.paths);
        // A second answer must change neither the responses nor the files: both are compared only
        // after this call, and /tmp/late.png may not turn up in them.
        panel.Finish(kModalResponseOK, {QStringLiteral("/tmp/late.png")});
        EXPECT_EQ(responses, QList<int>{c.response}) << "one answer only";
        EXPECT_FALSE(panel.isVisible());
        QStringList kept;
        for (const QUrl& url : panel.URLs())
            kept.append(url.toLocalFile());
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(OpenPanel, ASecondBeginWhileUpIsIgnoredAndTheCompletionMayBeginAgain)
{
    Answerer answerer;
    platform::ui::ScopedOpenPanelPresenter scope(answerer);
    OpenPanel panel;
    int first = 0;
    int second = 0;
    panel.beginWithCompletionHandler([&](int) {
        ++first;
        // The panel has to count as closed before its completion runs, or this begin would be
        // ignored like the one made while it was up.
        panel.beginWithCompletionHandler([&](int) { ++second; });
    });
    // Adds 100 so that a completion wrongly kept from the ignored begin would show in the final
    // count, which has to be exactly 1.
    panel.beginWithCompletionHandler([&](int) { second += 100; });
    EXPECT_EQ(answerer.presented, 1);
    panel.Finish(kModalResponseCancel, {});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(answerer.presented, 2) << "begun again from its own completion";
    EXPECT_TRUE(panel.isVisible());
    panel.Finish(kModalResponseCancel, {});
    EXPECT_EQ(second, 1);
}

TEST(OpenPanel, TheDesktopsFileDialogAnswersAndGoesWithItsPanel)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picked.png"));
    // The dialog is in ExistingFile mode, which accepts only a file that is there, so an empty one
    // is made first.
    QFile(file).open(QIODevice::WriteOnly);
    auto panel = std::make_unique<OpenPanel>();
    int response = -1;
    panel->beginWithCompletionHandler([&response](int answer) { response = answer; });
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->selectFile(file);
    // QFileDialog makes accept protected while QDialog has it public. The cast lets the test call
    // it, and as the method is virtual the file dialog's own version still runs.
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(response, kModalResponseOK);
    ASSERT_EQ(panel->URLs().size(), 1);
    EXPECT_EQ(panel->URLs().first().toLocalFile(), file);

    panel->beginWithCompletionHandler([&response](int answer) { response = answer; });
    // A QPointer turns null when its object is destroyed, which is how the end of the dialog is
    // seen below.
    QPointer<QFileDialog> second = OpenFileDialog();
    ASSERT_FALSE(second.isNull());
    panel.reset();
    // Carries out any pending deleteLater now; ordinary event processing at this level could leave
    // the deletion waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "the dialog goes with its panel";
}

TEST(OpenPanel, TheDesktopsFileDialogListsOnlyTheAllowedTypesInEitherCase)
{
    QTemporaryDir dir;
    // Two allowed types, one of them in capitals, and two that the filter has to leave out.
    for (const char* name : {"photo.png", "SCAN.JPG", "icon.ico", "notes.txt"})
        QFile(dir.filePath(QLatin1String(name))).open(QIODevice::WriteOnly);
    OpenPanel panel;
    panel.setAllowedFileTypes({QStringLiteral("png"), QStringLiteral("jpg")}, QStringLiteral("Pictures"));
    panel.beginWithCompletionHandler([](int) {});
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    // Each type is listed in both cases: where names are matched by case, *.jpg alone would miss
    // SCAN.JPG.
    EXPECT_EQ(dialog->nameFilters(), QStringList{QStringLiteral("Pictures (*.png *.PNG *.jpg *.JPG)")});
    dialog->setDirectory(dir.path());
    // What the dialog's list shows, once it has read the folder.
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dir.path());
    // QFileSystemModel reads folders in the background, so the rows arrive some time after
    // setDirectory.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(folder) >= 2; }));
    QStringList listed;
    auto* proxy = dialog->findChild<QAbstractProxyModel*>();
    for (int row = 0; row < model->rowCount(folder); ++row)
    {
        const QModelIndex entry = model->index(row, 0, folder);
        // Filtered names stay in the model, disabled (or hidden by a proxy).
        if ((model->flags(entry) & Qt::ItemIsEnabled) && (!proxy || proxy->mapFromSource(entry).isValid()))
            listed << model->fileName(entry);
    }
    // The sort is case-sensitive and puts capitals first, hence SCAN.JPG before photo.png.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("SCAN.JPG"), QStringLiteral("photo.png")}));
    static_cast<QDialog*>(dialog)->reject();
}

} // namespace

namespace {

// The save options turn the same panel into a save dialog, begun as a sheet of a window. The
// options are checked on the dialog first, then a name is chosen and accepted.
TEST(OpenPanel, AsASaveSheetTheDesktopsDialogNamesOneNewFileForItsWindow)
{
    QTemporaryDir dir;
    QWidget window;
    window.show();
    OpenPanel panel;
    platform::ui::SaveOptions options;
    options.nameFieldStringValue = QStringLiteral("WhiteBoard");
    options.message = QStringLiteral("Choose where");
    options.allowedFileTypes = {QStringLiteral("png")};
    options.canCreateDirectories = true;
    panel.setSaveOptions(options);
    int response = -1;
    panel.beginSheetModalForWindow(&window, [&response](int answer) { response = answer; });
    EXPECT_EQ(panel.sheetWindow(), &window);
    QFileDialog* dialog = OpenFileDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->parentWidget(), &window);
    // Window modality blocks the sheet's own window and its parents, not the application's other
    // windows.
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("png"));
    // ReadOnly would take away the dialog's means of creating folders, which canCreateDirectories
    // asks for.
    EXPECT_FALSE(dialog->testOption(QFileDialog::ReadOnly));
    dialog->setDirectory(dir.path());
    // Chosen without an extension and in place of the suggested name. Accepting adds the default
    // suffix, so page becomes page.png, and as no such file exists there is nothing to confirm
    // overwriting.
    dialog->selectFile(dir.filePath(QStringLiteral("page")));
    static_cast<QDialog*>(dialog)->accept();
    EXPECT_EQ(response, kModalResponseOK);
    EXPECT_EQ(panel.URL().toLocalFile(), dir.filePath(QStringLiteral("page.png")));
    // Once answered, the panel no longer names a window it is attached to.
    EXPECT_EQ(panel.sheetWindow(), nullptr);
}

} // namespace
