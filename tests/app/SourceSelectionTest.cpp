#include "app/defaults/UserDefaults.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/ExportHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MailReadBack.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/Unprivileged.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <boost/filesystem.hpp>

#include <string>
#include <vector>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

namespace {

// Begins the selection sheet and clicks one of its buttons, as a user does.
void clickSheetButton(ApplicationRoot& app, const char* button) {
    app.openDatabaseWindowController().beginDatabaseSelection();
    QDialog* sheet = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("OpenDatabaseWindow"));
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
}

QString bookmark(UserDefaults& defaults) { return defaults.stringForKey(QStringLiteral("MailLibraryFolderBookMark")); }

}  // namespace

class SourceSelectionTest : public AppTest {
protected:
    enum class Way { LibraryButton, LibraryPanel, FreePanel, Dropped };
    enum class Found { Missing, Refused, File };  // what is at the chosen path
    struct RefusedChoice {
        const char* name;
        Way way;
        Found found;
        bool loadedBefore;
        bool exportAfter = false;  // Convert then exports the source loaded before
    };

    // Chooses a path that cannot be loaded, the way the case says, in a new
    // application (a folder of exports loaded before, its "Sent" unticked,
    // where the case says); expects the alert of that way, naming the path
    // and what was found there, and that nothing changed.
    void chooseWhatCannotBeLoaded(const RefusedChoice& c);
};

void SourceSelectionTest::chooseWhatCannotBeLoaded(const RefusedChoice& c) {
    SCOPED_TRACE(c.name);
    const fs::path loaded = tmp.path() / "loaded";
    if (!fs::exists(loaded)) ts::buildExportTree(loaded.string());
    ApplicationRoot& app = makeRoot();
    StoreContentViewController& view = app.storeContentViewController();
    if (c.loadedBefore) {
        chooseFolderInFreePanel(app, QString::fromStdString(loaded.string()));
        ASSERT_TRUE(waitForLoadEnd(view));
        ASSERT_FALSE(alertShowing(app));
        const std::size_t all = view.getSelectedItems().size();
        clickCheckBoxOfRow(app, QStringLiteral("Sent"));
        ASSERT_EQ(view.getSelectedItems().size(), all - 1);
    }
    const auto store = view.sourceAssetStore();
    const TreeNodePtr tree = view.rootNode();
    const QStringList rows = treeRows(*view.folderViewController()->model());
    const std::size_t ticked = view.getSelectedItems().size();
    ASSERT_EQ(rows.isEmpty(), !c.loadedBefore);
    const QString lastFreeFolder = app.openDatabaseWindowController().lastFreeFolder();
    QSignalSpy loads(&view, &StoreContentViewController::loadRequested);

    // What is chosen, and what lies there.
    fs::path chosen = tmp.path() / "chosen";
    if (c.way == Way::LibraryButton) chosen = tmp.path() / "home/Library/Mail";
    if (c.way == Way::LibraryPanel) chosen = tmp.path() / "backup/Library/Mail";
    const QString path = QString::fromStdString(chosen.string());
    switch (c.found) {
    case Found::Missing:
        // The free panel takes only a folder that is there: it goes once
        // taken. A dragged folder goes as it is dropped.
        if (c.way == Way::FreePanel || c.way == Way::Dropped) fs::create_directories(chosen);
        break;
    case Found::Refused:
        fs::create_directories(chosen);
        fs::permissions(chosen, fs::no_perms);
        break;
    case Found::File:
        fs::create_directories(chosen.parent_path());
        ts::writeFile(chosen.string(), "not a folder\n");
        break;
    }
    switch (c.way) {
    case Way::LibraryButton:
        clickSheetButton(app, "LoadMailDatabaseButton");
        break;
    case Way::LibraryPanel:
    case Way::FreePanel: {
        clickSheetButton(app, c.way == Way::FreePanel ? "OpenFolderButton" : "BrowseLibraryButton");
        QFileDialog* panel = waitForPanel(&app.mainWindow());
        ASSERT_NE(panel, nullptr);
        if (c.found == Found::Missing)
            QObject::connect(panel, &QFileDialog::filesSelected, panel, [path] { QDir(path).removeRecursively(); });
        answerPanel(panel, path);
        break;
    }
    case Way::Dropped: {
        const DropOutcome outcome = dragAndDrop(&app.dropTarget(), {QUrl::fromLocalFile(path)}, [&] {
            if (c.found == Found::Missing) fs::remove_all(chosen);
        });
        EXPECT_TRUE(outcome.enterAccepted);
        EXPECT_TRUE(outcome.dropAccepted);
        break;
    }
    }
    QMessageBox* alert = waitForAlert(&app.mainWindow());
    ASSERT_NE(alert, nullptr);
    const QString text = alert->informativeText();
    const bool libraryWay = c.way == Way::LibraryButton || c.way == Way::LibraryPanel;
    EXPECT_EQ(alert->text(), libraryWay ? QStringLiteral("Failed to Access [User Home]/Library/Mail folder.")
                                        : QStringLiteral("Error occurred while loading your email data."));
    const char* said = c.found == Found::Missing ? "%1\ndoes not exist."
                       : c.found == Found::Refused
                           ? "%1\ncould not be read (Permission denied). A likely cause is that Brindlemark lacks "
                             "permission to read this folder"
                           : "%1\ncould not be read (Not a directory).";
    EXPECT_TRUE(text.contains(QString::fromLatin1(said).arg(path))) << text.toStdString();
    if (c.way == Way::LibraryButton && c.found == Found::Missing) {
        // A copy kept elsewhere: the button that opens it, as the sheet labels it.
        const auto* button = app.openDatabaseWindowController().openDatabaseWindow()->findChild<QPushButton*>(
            QStringLiteral("OpenFolderButton"));
        EXPECT_TRUE(text.contains(QStringLiteral("a copy of it kept elsewhere"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1Char('"') + button->text() + QLatin1Char('"'))) << text.toStdString();
        if (!c.loadedBefore) saveScreenshot(alert, QStringLiteral("library-missing-alert"));
    }
    if (!libraryWay && c.found == Found::Missing) {
        EXPECT_FALSE(text.contains(QStringLiteral("could not be read"))) << text.toStdString();
    }
    EXPECT_EQ(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive), c.found == Found::Refused)
        << text.toStdString();
    QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
    EXPECT_FALSE(alertShowing(app));

    EXPECT_EQ(loads.size(), 0);
    EXPECT_FALSE(view.folderLoading());
    EXPECT_EQ(view.sourceAssetStore(), store);
    EXPECT_EQ(view.rootNode(), tree);
    EXPECT_EQ(treeRows(*view.folderViewController()->model()), rows);
    EXPECT_EQ(view.getSelectedItems().size(), ticked);
    EXPECT_EQ(app.state().contains(AppStateKeys::MailFolderPath), c.loadedBefore);
    if (c.loadedBefore) {
        EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), QString::fromStdString(loaded.string()));
    }
    EXPECT_EQ(app.mainWindowController().hasOpenFiles(), c.loadedBefore);
    EXPECT_EQ(app.openDatabaseWindowController().lastFreeFolder(), lastFreeFolder);
    EXPECT_EQ(bookmark(*defaults), QString());

    if (c.exportAfter) {
        // Convert exports what the tree shows ticked: every message but
        // the one in "Sent".
        const fs::path destination = tmp.path() / "out";
        fs::create_directories(destination);
        exportAsMbox(app, QString::fromStdString(destination.string()));
        EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 0);
        EXPECT_EQ(ts::sortedSubjects(ts::readBackMessages(destination / "Brindlemark")),
                  (std::vector<std::string>{"2019 1", "Inbox 1", "Inbox 2", "Projects 1", "Work 1"}));
        fs::remove_all(destination);
    }
    root.reset();
    // The next row finds nothing there.
    boost::system::error_code ignored;
    fs::permissions(chosen, fs::owner_all, ignored);
    fs::remove_all(chosen, ignored);
}

TEST_F(SourceSelectionTest, TheLibraryPanelAcceptsOnlyAnExistingPathEndingInLibraryMail) {
    // The test is on the whole path string, case-sensitive: a last element
    // "OldLibrary" passes, "library/mail" and "Mail Downloads" do not.
    const struct {
        const char* folder;
        bool accepted;
    } cases[] = {
        {"Users/ann/Library/Mail", true},          {"Volumes/Backup/OldLibrary/Mail", true},
        {"Users/ann/library/mail", false},         {"Users/ann/Library/Mail Downloads", false},
        {"Users/<b>bold</b>/Library/MAIL", false},
    };
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        const QString folder = makeFolder(QString::fromLatin1(c.folder));
        app.state().setString(AppStateKeys::MailFolderPath, QStringLiteral("/earlier/choice"));
        loads.clear();

        clickSheetButton(app, "BrowseLibraryButton");
        QFileDialog* panel = waitForPanel(&app.mainWindow());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->windowTitle(), QStringLiteral("Click on Open button to load your \"Library/Mail\" folder."));
        answerPanel(panel, folder);

        if (c.accepted) {
            EXPECT_EQ(loads.size(), 1);
            EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), folder);
            EXPECT_EQ(bookmark(*defaults), folder);
            // The accepted folder is loaded; it is empty, which the load says.
            QMessageBox* noMailbox = waitForAlert(&app.mainWindow());
            ASSERT_NE(noMailbox, nullptr);
            EXPECT_EQ(noMailbox->text(), QStringLiteral("No mailbox was found in the chosen folder."));
            QTest::mouseClick(noMailbox->buttons().front(), Qt::LeftButton);
        } else {
            EXPECT_EQ(loads.size(), 0);
            EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), QStringLiteral("/earlier/choice"));
            QMessageBox* alert = waitForAlert(&app.mainWindow());
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->text(), QStringLiteral("Failed to Access [User Home]/Library/Mail folder."));
            EXPECT_TRUE(alert->informativeText().contains(folder));
            ASSERT_EQ(alert->buttons().size(), 1);
            EXPECT_EQ(alert->buttons().front()->text(), QStringLiteral("Ok"));
            // A path holding markup is shown as it is.
            for (QLabel* label : alert->findChildren<QLabel*>())
                EXPECT_EQ(label->textFormat(), Qt::PlainText);
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
            EXPECT_FALSE(alert->isVisible());
        }
    }
    // The predicate alone: a path that ends well but does not exist is refused.
    EXPECT_FALSE(
        OpenDatabaseWindowController::isAcceptableLibraryFolder(QString::fromStdString(tmp / "gone/Library/Mail")));
}

TEST_F(SourceSelectionTest, TheLibraryPanelOpensAtTheLibraryElseAtHome) {
    ApplicationRoot& app = makeRoot();
    const QString home = QString::fromStdString(tmp / "home");
    for (bool libraryExists : {false, true}) {
        if (libraryExists) makeFolder(QStringLiteral("home/Library/Mail"));
        clickSheetButton(app, "BrowseLibraryButton");
        QFileDialog* panel = waitForPanel(&app.mainWindow());
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->directory().absolutePath(), libraryExists ? home + QStringLiteral("/Library/Mail") : home);
        EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
        EXPECT_TRUE(panel->filter() & QDir::Hidden);
        cancelPanel(panel);
    }
}

TEST_F(SourceSelectionTest, CancelledSheetsAndPanelsChangeNothing) {
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    makeFolder(QStringLiteral("home/Library/Mail"));

    clickSheetButton(app, "CancelButton");
    for (const char* button : {"BrowseLibraryButton", "OpenFolderButton"}) {
        SCOPED_TRACE(button);
        clickSheetButton(app, button);
        QFileDialog* panel = waitForPanel(&app.mainWindow());
        ASSERT_NE(panel, nullptr);
        cancelPanel(panel);
        EXPECT_TRUE(QTest::qWaitFor([&] { return app.openDatabaseWindowController().activePanel() == nullptr; }));
    }
    EXPECT_EQ(loads.size(), 0);
    EXPECT_FALSE(app.state().contains(AppStateKeys::MailFolderPath));
    EXPECT_EQ(bookmark(*defaults), QString());
    EXPECT_EQ(app.openDatabaseWindowController().lastFreeFolder(), QString());
    EXPECT_FALSE(app.openDatabaseWindowController().openDatabaseWindow()->isVisible());
}

TEST_F(SourceSelectionTest, TheFreePanelTakesAnyFolderAndReopensInTheLastOne) {
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    const QString exports = makeFolder(QStringLiteral("Exports from Mail"));
    const QString second = makeFolder(QStringLiteral("elsewhere/Inbox.mbox"));

    clickSheetButton(app, "OpenFolderButton");
    QFileDialog* panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Select the Mail Folder or Exported Mailbox root."));
    EXPECT_EQ(panel->directory().absolutePath(), QString::fromStdString(tmp / "home"));
    answerPanel(panel, exports);
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads.back().front().toString(), exports);

    clickSheetButton(app, "OpenFolderButton");
    panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), exports);
    answerPanel(panel, second);
    ASSERT_EQ(loads.size(), 2);
    EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), second);
    // The free panel leaves the library bookmark alone.
    EXPECT_EQ(bookmark(*defaults), QString());
    saveScreenshot(&app.mainWindow(), QStringLiteral("main-window-after-selection"));
}

TEST_F(SourceSelectionTest, TheGuideButtonOpensTheDatabaseGuide) {
    ApplicationRoot& app = makeRoot();
    app.openDatabaseWindowController().beginDatabaseSelection();
    QDialog* sheet = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("OpenDatabaseWindow"));
    ASSERT_NE(sheet, nullptr);
    saveScreenshot(sheet, QStringLiteral("source-selection-sheet"));
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("GuideButton")), Qt::LeftButton);
    ASSERT_EQ(opener->files.size(), 1);
    EXPECT_TRUE(opener->files.front().endsWith(QStringLiteral("/Database Guide.pdf")));
}

// A chosen folder that is missing, that the user may not open, or that is
// not a folder: nothing is loaded, and a source loaded before stays, with
// its tree and its ticks (and Convert exports them). The rows of what is
// refused run as an unprivileged user when the suite runs as root
// (tests/support/Unprivileged.h); each builds what it chooses itself.
TEST_F(SourceSelectionTest, AChosenFolderThatIsMissingOrCannotBeOpenedIsRefusedAndTheSourceLoadedBeforeStays) {
    const std::vector<RefusedChoice> cases = {
        {"My Apple Mail library missing, nothing loaded before", Way::LibraryButton, Found::Missing, false},
        {"My Apple Mail library missing, a source loaded before", Way::LibraryButton, Found::Missing, true},
        {"Choose any folder, gone before the load, a source loaded before", Way::FreePanel, Found::Missing, true},
        {"a dropped folder gone before the load, nothing loaded before", Way::Dropped, Found::Missing, false},
        {"a dropped folder gone before the load, a source loaded before", Way::Dropped, Found::Missing, true},
        {"Choose any folder, refused, a source loaded before, exported after", Way::FreePanel, Found::Refused, true,
         true},
        {"a dropped folder refused, nothing loaded before", Way::Dropped, Found::Refused, false},
        {"a dropped file, a source loaded before", Way::Dropped, Found::File, true},
        {"My Apple Mail library refused, a source loaded before", Way::LibraryButton, Found::Refused, true},
        {"My Apple Mail library a file, a source loaded before", Way::LibraryButton, Found::File, true},
        {"Choose a Library/Mail folder, refused, a source loaded before", Way::LibraryPanel, Found::Refused, true},
    };
    const auto runCases = [&](bool refused) {
        for (const RefusedChoice& c : cases)
            if ((c.found == Found::Refused) == refused) chooseWhatCannotBeLoaded(c);
    };
    const auto step = [&](const fs::path&) { runCases(true); };
    if (ts::ranAsUnprivilegedStep(step)) return;
    BRINDLEMARK_REQUIRE_TOOL("python3");
    runCases(false);
    if (ts::runUnprivileged(tmp.path(), step) == ts::UnprivilegedRun::Impossible)
        GTEST_SKIP() << "root without setpriv: no permission can be refused (the other rows ran)";
}
