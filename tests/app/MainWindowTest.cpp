/*
 * GoogleTest cases that drive the whole application through its Qt widgets: the license agreement
 * sheet, window titles and menus, the toolbar items that wait for a mail source, quitting over any
 * sheet, and alerts raised from menus or from sheets. Each test builds an application with the
 * fixture's makeRoot, finds controls by object name or text, and acts on them with QTest clicks
 * and keys or simulated window-system events. It then checks what is visible, the fixture's
 * quitCalls counter, the opener's recorded requests and the settings file as read back.
 * Table-driven tests clear the licenseAgreed setting and quitCalls before each makeRoot and call
 * root.reset() at the end, so every case starts from a fresh application.
 */
#include "app/defaults/UserDefaults.h"
#include "app/platform/AlertSheet.h"
#include "app/platform/Sheet.h"
#include "app/selection/OpenDatabaseWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/views/MailDBViewDnD.h"
#include "app/window/LicenseAgreementController.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <optional>

using namespace brindlemark::app;
using namespace brindlemark::apptest;

namespace {

// Hidden dialogs with this name are skipped, so a result of 1 means one sheet is showing even if a
// hidden one also exists.
int visibleAgreementSheets(QWidget* window) {
    int count = 0;
    for (QDialog* sheet : window->findChildren<QDialog*>(QStringLiteral("LicenseAgreementWindow")))
        count += sheet->isVisible() ? 1 : 0;
    return count;
}

// Looks the action up by object name among the main toolbar's children and returns null when no
// action has that name.
QAction* toolbarItem(ApplicationRoot& root, const char* name) {
    return root.mainWindowController().mainToolbar()->findChild<QAction*>(QString::fromLatin1(name));
}

// The item of the window's menus titled `title`.
QAction* menuItem(QWidget* window, const QString& title) {
    // All descendant actions are searched, not only the menu bar's, and the first exact text match
    // in findChildren order wins; null when none matches.
    for (QAction* item : window->findChildren<QAction*>())
        if (item->text() == title) return item;
    return nullptr;
}

// The alert sheets on the window: all of them, or those showing.
QList<QMessageBox*> alertsOn(QWidget* window, bool showingOnly) {
    QList<QMessageBox*> alerts;
    // Only message boxes with the object name AlertSheet are counted, so a QMessageBox created
    // another way is never included.
    for (QMessageBox* alert : window->findChildren<QMessageBox*>(QStringLiteral("AlertSheet")))
        if (!showingOnly || alert->isVisible()) alerts << alert;
    return alerts;
}

// Counts the requests to bring a window to the front (QWidget::raise).
class RaiseCounter : public QObject {
public:
    // The counter filters the watched widget's events for as long as it lives; Qt drops the filter
    // when the counter is destroyed.
    explicit RaiseCounter(QWidget* window) { window->installEventFilter(this); }
    int raises = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each ZOrderChange event counts as one raise; the base eventFilter returns false, so the
        // event still reaches the widget.
        if (event->type() == QEvent::ZOrderChange) ++raises;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class AgreementTest : public AppTest {};

TEST_F(AgreementTest, TheSheetShowsOnlyUntilAgreedAndDecliningQuits) {
    enum class Answer { None, Agree, Decline };
    // agreedBefore is passed to makeRoot, sheetShown is how many sheets must be visible,
    // agreedAfter is what the settings file must hold, and quits is the expected quitCalls.
    const struct {
        const char* name;
        bool agreedBefore;
        Answer answer;
        bool sheetShown;
        bool agreedAfter;
        int quits;
    } cases[] = {
        {"unset, left open", false, Answer::None, true, false, 0},
        {"unset, agreed", false, Answer::Agree, true, true, 0},
        {"unset, declined", false, Answer::Decline, true, false, 1},
        {"agreed before", true, Answer::None, false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the stored answer keeps one case's choice from reaching the next; the starting
        // state comes only from agreedBefore.
        defaults->removeObjectForKey(QStringLiteral("licenseAgreed"));
        defaults->synchronize();
        quitCalls = 0;
        ApplicationRoot& app = makeRoot(c.agreedBefore);
        // Lets queued events run so a sheet shown after start-up has appeared before it is
        // counted.
        QTest::qWait(50);
        // An ASSERT inside the loop ends the whole test, so the remaining cases are skipped once
        // it fails.
        ASSERT_EQ(visibleAgreementSheets(&app.mainWindow()), c.sheetShown ? 1 : 0);
        if (c.answer != Answer::None) {
            QDialog* sheet = app.licenseAgreementController().licenseAgreementWindow();
            // For "unset, declined" this clicks DisagreeButton: the sheet must hide, quitCalls
            // must become 1 and the file must read licenseAgreed false.
            const char* button = c.answer == Answer::Agree ? "AgreeButton" : "DisagreeButton";
            QTest::mouseClick(sheet->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
            EXPECT_FALSE(sheet->isVisible());
        }
        EXPECT_EQ(quitCalls, c.quits);
        // What a later run reads from the settings file.
        UserDefaults later(settingsFile());
        EXPECT_EQ(later.boolForKey(QStringLiteral("licenseAgreed")), c.agreedAfter);
        // Destroys this case's application so the next makeRoot builds a new one.
        root.reset();
    }
}

TEST_F(AgreementTest, ActivationAndFirstShowTogetherNeverAttachASecondSheet) {
    ApplicationRoot& app = makeRoot(false);
    QMainWindow& window = app.mainWindow();
    // Each round sends an activation event and also starts the agreement directly, so both paths
    // that show the sheet run three times.
    for (int i = 0; i < 3; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QApplication::sendEvent(&window, &activate);
        app.licenseAgreementController().beginLicenseAgreement();
        QApplication::processEvents();
    }
    EXPECT_EQ(visibleAgreementSheets(&window), 1);
    // Counting every such dialog, hidden or not, shows that no duplicate was even created.
    EXPECT_EQ(window.findChildren<QDialog*>(QStringLiteral("LicenseAgreementWindow")).size(), 1);

    // Escape leaves the sheet up: it is answered with its buttons only.
    QDialog* sheet = app.licenseAgreementController().licenseAgreementWindow();
    // A plain QDialog rejects on Escape, so the sheet staying visible shows that this key is not
    // taken as an answer.
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(
        sheet->findChild<QWidget*>(QStringLiteral("AgreementText"))->property("plainText").toString().isEmpty());
    saveScreenshot(sheet, QStringLiteral("agreement-sheet"));
    saveScreenshot(&window, QStringLiteral("main-window-with-agreement"));
}

class MainWindowTest : public AppTest {};

TEST_F(MainWindowTest, TitlesComeFromTheApplicationName) {
    ApplicationRoot& app = makeRoot();
    const MainWindowController& controller = app.mainWindowController();
    // The window title and the About, Hide and Quit menu items are all expected to use this same
    // name.
    EXPECT_EQ(controller.appName(), QStringLiteral("Brindlemark"));
    EXPECT_EQ(app.mainWindow().windowTitle(), QStringLiteral("Brindlemark"));
    QStringList menuItems;
    // Collects the item texts of every menu on the menu bar, one level deep.
    for (QAction* menu : app.mainWindow().menuBar()->actions())
        for (QAction* item : menu->menu()->actions())
            menuItems << item->text();
    for (const char* title : {"About Brindlemark", "Hide Brindlemark", "Quit Brindlemark"})
        EXPECT_TRUE(menuItems.contains(QString::fromLatin1(title))) << title;
    EXPECT_FALSE(app.mainWindowController().mainToolbar()->isMovable());
    saveScreenshot(&app.mainWindow(), QStringLiteral("main-window"));
}

TEST_F(MainWindowTest, ItemsTaggedTwoAreEnabledOnlyOnceASourceWasChosen) {
    // No state singleton exists before a root is made; afterwards it is the root's own state
    // object.
    EXPECT_EQ(AppStateData::getSingleton(), nullptr);
    ApplicationRoot& app = makeRoot();
    EXPECT_EQ(AppStateData::getSingleton(), &app.state());
    QAction* open = toolbarItem(app, "OpenItem");
    QAction* convert = toolbarItem(app, "ConvertItem");
    // The convert item carries tag 2 and starts disabled, while the open item is enabled from the
    // start.
    EXPECT_EQ(MainWindowController::toolbarItemTag(convert), 2);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(convert->isEnabled());

    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    // The one-click library, where there is one, is taken as it is; the load
    // judges what it holds.
    const QString library = makeFolder(QStringLiteral("home/Library/Mail"));
    // The load request must carry the folder path as its first argument, and the same path is
    // stored in the state under MailFolderPath.
    app.openDatabaseWindowController().clickLoadMailDatabase();
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads.front().front().toString(), library);
    EXPECT_EQ(app.state().string(AppStateKeys::MailFolderPath), library);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(convert->isEnabled());
    EXPECT_TRUE(app.mainWindowController().hasOpenFiles());
}

TEST_F(MainWindowTest, OnlyTheSelectionControllerStartsALoad) {
    ApplicationRoot& app = makeRoot();
    QSignalSpy loads(&app.storeContentViewController(), &StoreContentViewController::loadRequested);
    QObject stranger;
    // A step reported by an unrelated object, or by null, must start no load and leave no files
    // open.
    app.mainWindowController().workflowStepCompleted(&stranger);
    app.mainWindowController().workflowStepCompleted(nullptr);
    EXPECT_EQ(loads.size(), 0);
    EXPECT_FALSE(app.mainWindowController().hasOpenFiles());
}

TEST_F(MainWindowTest, OverAnySheetWithNoJobCloseAndQuitEndTheApplicationAtOnce) {
    enum class Sheet { Agreement, SourceSelection, AboutAlert };
    enum class Way { CloseRequest, MenuBar, Shortcut };
    // Three sheets times three ways of quitting gives nine cases.
    for (const Sheet kind : {Sheet::Agreement, Sheet::SourceSelection, Sheet::AboutAlert}) {
        for (const Way way : {Way::CloseRequest, Way::MenuBar, Way::Shortcut}) {
            // For example "sheet 1 way 2" is the source selection sheet closed with the quit
            // shortcut.
            SCOPED_TRACE(testing::Message() << "sheet " << int(kind) << " way " << int(way));
            defaults->removeObjectForKey(QStringLiteral("licenseAgreed"));
            defaults->synchronize();
            quitCalls = 0;
            // Only the Agreement case starts unagreed, so in the other cases the agreement sheet
            // never appears to get in the way.
            ApplicationRoot& app = makeRoot(kind != Sheet::Agreement);
            QMainWindow& window = app.mainWindow();
            QDialog* sheet = nullptr;
            switch (kind) {
            case Sheet::Agreement:
                sheet = waitForVisible<QDialog>(&window, QStringLiteral("LicenseAgreementWindow"));
                break;
            case Sheet::SourceSelection:
                // Clicks the toolbar widget that stands for the OpenItem action, as a user would.
                QTest::mouseClick(app.mainWindowController().mainToolbar()->widgetForAction(
                                      toolbarItem(app, "OpenItem")),
                                  Qt::LeftButton);
                sheet = waitForVisible<QDialog>(&window, QStringLiteral("OpenDatabaseWindow"));
                break;
            case Sheet::AboutAlert: {
                QAction* about = nullptr;
                // With no break, the last action with this text is used, unlike menuItem, which
                // takes the first.
                for (QAction* item : window.findChildren<QAction*>())
                    if (item->text() == QStringLiteral("About Brindlemark")) about = item;
                ASSERT_TRUE(chooseFromMenuBar(&window, about));
                // The alert is a QMessageBox, held here as a QDialog like the other sheets.
                sheet = waitForAlert(&window);
                break;
            }
            }
            ASSERT_NE(sheet, nullptr);
            // The sheet takes the window's content, not its menu bar.
            EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());
            EXPECT_FALSE(app.dropTarget().isEnabled());
            EXPECT_TRUE(window.menuBar()->isEnabled());
            EXPECT_EQ(quitCalls, 0);

            switch (way) {
            case Way::CloseRequest:
                // The close request is expected to succeed even though a sheet is up.
                EXPECT_TRUE(requestCloseThroughWindowSystem(&window));
                break;
            case Way::MenuBar:
                ASSERT_TRUE(chooseQuitFromMenuBar(&window));
                break;
            case Way::Shortcut:
                typeQuitShortcut(sheet);
                break;
            }
            // Every way must reach quit exactly once, whichever sheet is showing.
            EXPECT_EQ(quitCalls, 1);
            EXPECT_EQ(app.mainWindowController().finishingSheet(), nullptr) << "no job to wait for";
            if (kind == Sheet::Agreement) {
                // Quitting is not agreeing: the sheet was not dismissed and nothing was stored.
                EXPECT_TRUE(sheet->isVisible());
                // Read from the settings file, so it shows that nothing was stored while quitting.
                EXPECT_FALSE(UserDefaults(settingsFile()).boolForKey(QStringLiteral("licenseAgreed")));
            }
            root.reset();
        }
    }
}

TEST_F(AgreementTest, OnlyAgreeOrDisagreeDismissTheSheetAndTheWindowTakesInputAgainAfterward) {
    ApplicationRoot& app = makeRoot(false);
    QMainWindow& window = app.mainWindow();
    QDialog* sheet = waitForVisible<QDialog>(&window, QStringLiteral("LicenseAgreementWindow"));
    ASSERT_NE(sheet, nullptr);
    // The sheet's own close button, through the window system, leaves it up.
    requestCloseThroughWindowSystem(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());
    EXPECT_EQ(quitCalls, 0);
    // Only after Agree does the sheet hide and the toolbar and drop target accept input again.
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("AgreeButton")), Qt::LeftButton);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_TRUE(app.mainWindowController().mainToolbar()->isEnabled());
    EXPECT_TRUE(app.dropTarget().isEnabled());
    EXPECT_EQ(quitCalls, 0);
}

TEST_F(MainWindowTest, AMenuItemChosenAgainWhileItsAlertIsUpBringsThatAlertForwardAndOneOkClosesIt) {
    // Every menu item that says something in an alert: About, and each guide
    // of the Help menu when it is missing or the desktop will not open it.
    enum class Cause { None, GuideMissing, OpenerRefuses };
    const struct {
        const char* item;
        // said is matched as a substring of the alert text; requests is the number of files the
        // opener has been asked for after both choices.
        Cause cause;
        const char* said;  // in the alert's message
        int requests;      // to the opener, after both choices
    } cases[] = {
        {"About Brindlemark", Cause::None, "About Brindlemark", 0},
        {"Brindlemark Help", Cause::GuideMissing, "\"Help - Tessavox.pdf\" could not be found", 0},
        {"Thunderbird Import Guide", Cause::GuideMissing, "\"Thunderbird Import Guide EML.pdf\" could not be found", 0},
        {"Outlook Import Guide", Cause::GuideMissing, "\"Outlook Import Guide.pdf\" could not be found", 0},
        // The request goes out again (a viewer may have come since); only its
        // alert is not shown twice.
        {"Brindlemark Help", Cause::OpenerRefuses, "Help - Tessavox.pdf\" could not be opened", 2},
        {"Thunderbird Import Guide", Cause::OpenerRefuses, "Thunderbird Import Guide EML.pdf\" could not be opened", 2},
        {"Outlook Import Guide", Cause::OpenerRefuses, "Outlook Import Guide.pdf\" could not be opened", 2},
    };
    // An empty folder; pointing the resource directory at it makes every guide missing.
    const QString noResources = makeFolder(QStringLiteral("no-resources"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << ", cause " << int(c.cause));
        opener->files.clear();
        // The opener reports failure only in the OpenerRefuses cases.
        opener->result = c.cause != Cause::OpenerRefuses;
        std::optional<ScopedEnv> resources;
        // The environment override lives only for this iteration and is set only when the guide is
        // meant to be missing.
        if (c.cause == Cause::GuideMissing) resources.emplace("BRINDLEMARK_RESOURCES_DIR", noResources.toUtf8());
        ApplicationRoot& app = makeRoot();
        QMainWindow& window = app.mainWindow();
        QAction* item = menuItem(&window, QString::fromLatin1(c.item));
        ASSERT_NE(item, nullptr);

        ASSERT_TRUE(chooseFromMenuBar(&window, item));
        QMessageBox* alert = waitForAlert(&window);
        ASSERT_NE(alert, nullptr);
        EXPECT_TRUE(alert->text().contains(QString::fromUtf8(c.said))) << alert->text().toStdString();
        EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());

        // The user goes back to the window, its menu bar live: the window
        // system makes it the active window, the alert behind it.
        QWindowSystemInterface::handleWindowActivated(window.windowHandle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
        // The counter starts after that activation, so it counts only raises caused by the second
        // choice.
        RaiseCounter raised(alert);

        ASSERT_TRUE(chooseFromMenuBar(&window, item)) << "the menu opens over the alert";
        QTest::qWait(20);
        // Hidden alerts are included, so the list being exactly this one alert shows that no
        // second one was created.
        EXPECT_EQ(alertsOn(&window, false), QList<QMessageBox*>{alert}) << "no second alert";
        EXPECT_TRUE(alert->isVisible());
        EXPECT_GE(raised.raises, 1) << "the alert is brought to the front";
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == alert; }, 5000))
            << "and activated";
        // A missing guide means no request at all; a refusing opener is asked on each of the two
        // choices, giving 2.
        EXPECT_EQ(opener->files.size(), c.requests);
        if (c.cause == Cause::None) saveScreenshot(alert, QStringLiteral("about-alert"));

        // One Ok closes it, and the window takes input again.
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        // Waits until no AlertSheet message box is visible on the window.
        EXPECT_TRUE(QTest::qWaitFor([&] { return alertsOn(&window, true).isEmpty(); }, 5000));
        EXPECT_TRUE(app.mainWindowController().mainToolbar()->isEnabled());
        EXPECT_TRUE(app.dropTarget().isEnabled());
        EXPECT_EQ(quitCalls, 0);
        root.reset();
    }
}

TEST_F(MainWindowTest, AnAlertOnASheetOutlivesTheSheetInFrontOfTheWindowAndTheWindowIsBlockedOnlyUntilItIsAnswered) {
    enum class End { ItsButton, Deleted };
    // When the alert is asked for on the sheet: while the sheet is up, as it
    // closes (its finished signal), or once it has closed (a late answer).
    enum class Raised { BeforeTheEnd, AsItCloses, AfterTheEnd };
    const struct {
        End end;
        Raised raised;
    } cases[] = {{End::ItsButton, Raised::BeforeTheEnd},
                 {End::Deleted, Raised::BeforeTheEnd},
                 {End::ItsButton, Raised::AsItCloses},
                 {End::ItsButton, Raised::AfterTheEnd}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "end " << int(c.end) << ", raised " << int(c.raised));
        ApplicationRoot& app = makeRoot();
        QMainWindow& window = app.mainWindow();
        // QPointer becomes null when the sheet is deleted, so later checks can tell a deleted
        // sheet from a hidden one.
        QPointer<QDialog> sheet = new QDialog(&window);
        auto* done = new QPushButton(QStringLiteral("Done"), sheet);
        QObject::connect(done, &QPushButton::clicked, sheet, &QDialog::accept);
        openSheet(sheet);
        QPointer<QMessageBox> alert;
        // The lambda captures by reference, so alert is set whenever it runs: now, in the finished
        // signal, or after the sheet has closed.
        const auto raise = [&] { alert = beginAlertSheet(sheet, QStringLiteral("Raised from the sheet"), QString()); };
        if (c.raised == Raised::BeforeTheEnd) {
            raise();
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == alert; }, 5000));
            // While the sheet is up, the alert sits in front of the sheet's window.
            EXPECT_EQ(alert->windowHandle()->transientParent(), sheet->windowHandle());
        } else if (c.raised == Raised::AsItCloses) {
            // With the window as context, the alert is asked for from inside the sheet's finished
            // signal.
            QObject::connect(sheet, &QDialog::finished, &window, raise);
        }

        if (c.end == End::ItsButton)
            QTest::mouseClick(done, Qt::LeftButton);
        else
            delete sheet;
        // The sheet is either deleted, so its pointer is null, or hidden.
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        // Here the sheet has closed but still exists, so the alert is asked for on a closed sheet.
        if (c.raised == Raised::AfterTheEnd) raise();
        ASSERT_TRUE(alert);
        EXPECT_TRUE(alert->isVisible());
        // In every case the alert ends up owned by the main window and in front of it, not of the
        // sheet.
        EXPECT_EQ(alert->parentWidget(), &window);
        EXPECT_EQ(alert->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == alert; }, 5000));
        EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());
        if (c.raised == Raised::AfterTheEnd) {
            // The same pointer must come back, which shows the existing alert is reused.
            EXPECT_EQ(beginAlertSheet(sheet, QStringLiteral("Raised from the sheet"), QString()), alert)
                << "asked for again on the closed sheet, the alert is brought forward, not stacked";
        }

        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        // Waiting for the QPointer to become null shows that the alert is deleted after Ok, not
        // just hidden.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alert; }, 5000));
        EXPECT_TRUE(app.mainWindowController().mainToolbar()->isEnabled());
        EXPECT_TRUE(app.dropTarget().isEnabled());
        root.reset();
    }
}
