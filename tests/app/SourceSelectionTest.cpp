#include "app/defaults/UserDefaults.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "tests/app/support/AppHarness.h"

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
