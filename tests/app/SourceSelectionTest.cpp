#include "app/defaults/UserDefaults.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/tree/FolderViewController.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/StoreViewHelpers.h"
#include "tests/support/MboxFixtures.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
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

class SourceSelectionTest : public AppTest {};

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

TEST_F(SourceSelectionTest, AChosenFolderThatDoesNotExistIsSaidToBeMissingAndNothingIsLoaded) {
    // "My Apple Mail library" where there is no ~/Library/Mail (any computer
    // but a Mac, unless the user put a copy there) is refused as the library
    // panel refuses a folder, and says where a copy is opened; a folder gone
    // between its choice and its load is said to be missing. Either way
    // nothing is loaded, and a source loaded before stays with its tree and
    // its ticks.
    enum class Way { LibraryButton, FreePanel, Dropped };
    const struct {
        const char* name;
        Way way;
        bool loadedBefore;
    } cases[] = {
        {"My Apple Mail library, nothing loaded before", Way::LibraryButton, false},
        {"My Apple Mail library, a source loaded before", Way::LibraryButton, true},
        {"Choose any folder, gone before the load, a source loaded before", Way::FreePanel, true},
        {"a dropped folder gone before the load, nothing loaded before", Way::Dropped, false},
    };
    const QString library = QString::fromStdString(tmp / "home") + QStringLiteral("/Library/Mail");
    ts::buildExportTree(tmp / "loaded");
    const QString loaded = QString::fromStdString(tmp / "loaded");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationRoot& app = makeRoot();
        StoreContentViewController& view = app.storeContentViewController();
        if (c.loadedBefore) {
            chooseFolderInFreePanel(app, loaded);
            ASSERT_TRUE(waitForLoadEnd(view));
            ASSERT_FALSE(alertShowing(app));
            view.folderViewController()->clickCheckBox(view.rootNode()->childAtIndex(0)->childAtIndex(0), false,
                                                       Qt::NoModifier);
        }
        const auto store = view.sourceAssetStore();
        const TreeNodePtr tree = view.rootNode();
        const QStringList rows = treeRows(*view.folderViewController()->model());
        const std::size_t ticked = view.getSelectedItems().size();
        ASSERT_EQ(rows.isEmpty(), !c.loadedBefore);
        const QString lastFreeFolder = app.openDatabaseWindowController().lastFreeFolder();
        QSignalSpy loads(&view, &StoreContentViewController::loadRequested);

        const QString gone = makeFolder(QStringLiteral("gone"));
        switch (c.way) {
        case Way::LibraryButton:
            clickSheetButton(app, "LoadMailDatabaseButton");
            break;
        case Way::FreePanel: {
            clickSheetButton(app, "OpenFolderButton");
            QFileDialog* panel = waitForPanel(&app.mainWindow());
            ASSERT_NE(panel, nullptr);
            // The panel takes only a folder that is there; it goes once taken.
            QObject::connect(panel, &QFileDialog::filesSelected, panel, [gone] { QDir(gone).removeRecursively(); });
            answerPanel(panel, gone);
            break;
        }
        case Way::Dropped:
            QDir(gone).removeRecursively();
            app.openDatabaseWindowController().setPath(gone);
            break;
        }
        QMessageBox* alert = waitForAlert(&app.mainWindow());
        ASSERT_NE(alert, nullptr);
        const QString text = alert->informativeText();
        if (c.way == Way::LibraryButton) {
            EXPECT_EQ(alert->text(), QStringLiteral("Failed to Access [User Home]/Library/Mail folder."));
            EXPECT_TRUE(text.contains(library + QStringLiteral("\ndoes not exist."))) << text.toStdString();
            // A copy kept elsewhere: the button that opens it, as the sheet labels it.
            const auto* button = app.openDatabaseWindowController().openDatabaseWindow()->findChild<QPushButton*>(
                QStringLiteral("OpenFolderButton"));
            EXPECT_TRUE(text.contains(QStringLiteral("a copy of it kept elsewhere"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QLatin1Char('"') + button->text() + QLatin1Char('"'))) << text.toStdString();
            if (!c.loadedBefore) saveScreenshot(alert, QStringLiteral("library-missing-alert"));
        } else {
            EXPECT_EQ(alert->text(), QStringLiteral("Error occurred while loading your email data."));
            EXPECT_TRUE(text.contains(gone + QStringLiteral("\ndoes not exist."))) << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("could not be read"))) << text.toStdString();
        }
        EXPECT_FALSE(text.contains(QStringLiteral("permission"), Qt::CaseInsensitive)) << text.toStdString();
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
            EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), loaded);
        }
        EXPECT_EQ(app.mainWindowController().hasOpenFiles(), c.loadedBefore);
        EXPECT_EQ(app.openDatabaseWindowController().lastFreeFolder(), lastFreeFolder);
        root.reset();
    }
}
