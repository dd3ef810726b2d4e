// The export workflow in the real window: the format chooser, Convert, the
// destination panel, the export on the worker with its progress sheet, and
// the report; end to end over a real library on disk, read back with Python.
#include "app/export/ProgressViewController.h"
#include "app/export/ReportWindowController.h"
#include "app/state/AppStateData.h"
#include "app/store/StoreContentViewController.h"
#include "app/views/MailDBViewDnD.h"
#include "app/window/MainWindowController.h"
#include "app/workers/WorkerRunner.h"
#include "engine/providers/OutputStoreProviders.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/ExportHarness.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/ExternalTools.h"
#include "tests/support/MailReadBack.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

namespace {

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

std::string readText(const fs::path& path) {
    std::ifstream in(path.string(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Holds the export worker at the first folder it maps, until released.
class WorkerLatch {
public:
    void arriveAndWait() {
        std::unique_lock lock(m_mutex);
        m_reached = true;
        m_cv.wait(lock, [this] { return m_released; });
    }
    bool reached() {
        std::lock_guard lock(m_mutex);
        return m_reached;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_reached = false;
    bool m_released = false;
};

// Releases the latch when the scope ends: the worker goes on whatever assertion fails.
auto releasedAtScopeEnd(const std::shared_ptr<WorkerLatch>& latch) {
    return std::unique_ptr<WorkerLatch, void (*)(WorkerLatch*)>(latch.get(), [](WorkerLatch* l) { l->release(); });
}

class LatchedProvider : public qm::IOutputStoreProvider {
public:
    LatchedProvider(std::shared_ptr<qm::IOutputStoreProvider> inner, std::shared_ptr<WorkerLatch> latch)
        : m_inner(std::move(inner)), m_latch(std::move(latch)) {}
    std::shared_ptr<qm::IAssetFolderMutable> targetFolderFor(const std::shared_ptr<qm::IAssetFolder>& source) override {
        if (m_first) {
            m_first = false;
            m_latch->arriveAndWait();
        }
        return m_inner->targetFolderFor(source);
    }
    std::string outputRootPath() override { return m_inner->outputRootPath(); }

private:
    std::shared_ptr<qm::IOutputStoreProvider> m_inner;
    std::shared_ptr<WorkerLatch> m_latch;
    bool m_first = true;
};

class ExportWorkflowTest : public AppTest {
protected:
    // An older-layout library below the temporary folder (built at the first
    // call), loaded in the window.
    ApplicationRoot& appWithLibrary() {
        ApplicationRoot& app = makeRoot();
        if (library.isEmpty()) {
            library = QString::fromStdString(tmp / "Library/Mail");
            expectation = ts::buildOlderLibrary(library.toStdString());
            std::sort(expectation.subjects.begin(), expectation.subjects.end());
        }
        loadSource(app, library);
        return app;
    }

    // Chooses the format, clicks Convert and answers the destination panel.
    void convertInto(ApplicationRoot& app, int formatIndex, const QString& destination) {
        app.mainWindowController().formatChooser()->setCurrentIndex(formatIndex);
        QTest::mouseClick(convertButton(app), Qt::LeftButton);
        QFileDialog* panel = waitForPanel(&app.mainWindow());
        ASSERT_NE(panel, nullptr);
        answerPanel(panel, destination);
    }

    // From now on an export's worker waits at the first folder it maps until the latch is released.
    std::shared_ptr<WorkerLatch> latchExports(ApplicationRoot& app) {
        auto latch = std::make_shared<WorkerLatch>();
        app.progressViewController().setOutputStoreProviderMaker(
            [latch](int32_t format, const std::string& root, bool contacts, bool calendar) {
                return std::make_shared<LatchedProvider>(qm::makeOutputStoreProvider(format, root, contacts, calendar),
                                                         latch);
            });
        return latch;
    }

    // The report sheet once it shows.
    QDialog* waitForReport(ApplicationRoot& app) {
        return waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ReportSheet"));
    }

    QString library;
    ts::LibraryExpectation expectation;
};

TEST(OutputFormatChooser, MapsItsIndexToTheTargetFormat) {
    const std::vector<std::pair<QVariant, int>> table = {
        {QVariant(), 2}, {0, 2}, {1, 12}, {2, 5}, {3, 6}, {4, 6}, {99, 6}, {-1, 6},
    };
    for (const auto& [index, target] : table)
        EXPECT_EQ(MainWindowController::targetFormatForIndex(index), target) << index.toString().toStdString();
    EXPECT_EQ(MainWindowController::outputFormatLabels().size(), 4);
}

TEST_F(ExportWorkflowTest, ConvertWithNothingExportableTickedOnlyAlerts) {
    ApplicationRoot& app = appWithLibrary();
    for (bool containersOnly : {false, true}) {
        SCOPED_TRACE(containersOnly ? "only containers" : "nothing");
        tickOnly(app, containersOnly ? TickContainers : TickNothing);
        QTest::mouseClick(convertButton(app), Qt::LeftButton);
        QMessageBox* alert = waitForAlert(&app.mainWindow());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "No folder for processing !");
        EXPECT_EQ(alert->informativeText(), "");
        ASSERT_EQ(alert->buttons().size(), 1);
        EXPECT_EQ(alert->buttons().front()->text(), "Ok");
        QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
        EXPECT_EQ(app.mainWindowController().savePanel(), nullptr);
        for (const char* key : {AppStateKeys::SelectedItems, AppStateKeys::TargetFormatKey, AppStateKeys::ExportPath})
            EXPECT_FALSE(app.state().contains(QString::fromLatin1(key))) << key;
    }
}

TEST_F(ExportWorkflowTest, TheDestinationPanelStartsOnTheDesktopAndACancelExportsNothing) {
    ApplicationRoot& app = appWithLibrary();
    const QString desktop = makeFolder("home/Desktop");
    app.mainWindowController().formatChooser()->setCurrentIndex(2);
    QTest::mouseClick(convertButton(app), Qt::LeftButton);
    QFileDialog* panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowTitle(), "Select a folder to save exported data:");
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), "Save");
    EXPECT_EQ(panel->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(panel->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(desktop).canonicalPath());
    saveScreenshot(panel, QStringLiteral("export-destination-panel"));
    cancelPanel(panel);

    EXPECT_FALSE(app.workerRunner().isRunning());
    EXPECT_FALSE(app.state().contains(QString::fromLatin1(AppStateKeys::ExportPath)));
    EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::TargetFormatKey)), 5);
    EXPECT_FALSE(app.state().object<SelectedItemList>(QString::fromLatin1(AppStateKeys::SelectedItems)).empty());
    EXPECT_TRUE(fs::is_empty(desktop.toStdString()));
}

TEST_F(ExportWorkflowTest, ADestinationInsideTheSourceIsRefusedBeforeAnythingIsWritten) {
    ApplicationRoot& app = appWithLibrary();
    for (const QString& destination : {library, library + "/MailData"}) {
        SCOPED_TRACE(destination.toStdString());
        QDir().mkpath(destination);
        convertInto(app, 3, destination);
        QMessageBox* alert = waitForAlert(&app.mainWindow());
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->text(), "The exported data cannot be saved inside the source folder.");
        alert->accept();
        EXPECT_FALSE(app.workerRunner().isRunning());
        EXPECT_FALSE(app.state().contains(QString::fromLatin1(AppStateKeys::ExportPath)));
        EXPECT_FALSE(fs::exists(destination.toStdString() + "/Brindlemark"));
    }
    EXPECT_TRUE(MainWindowController::isInsideSource("/a/b/c", "/a/b"));
    EXPECT_FALSE(MainWindowController::isInsideSource("/a/bc", "/a/b"));
    EXPECT_FALSE(MainWindowController::isInsideSource("/a", "/a/b"));
}

TEST_F(ExportWorkflowTest, EachFormatExportsEveryMessageOnceIntoANewRootAndReports) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    ApplicationRoot& app = appWithLibrary();
    const QString destination = makeFolder("Exports");
    std::string projects;
    for (const auto& [path, count] : expectation.mailboxCounts)
        if (path.size() > 14 && path.compare(path.size() - 14, 14, "/Work/Projects") == 0) projects = path;
    ASSERT_FALSE(projects.empty());
    const std::string account = projects.substr(0, projects.size() - 14);

    const struct {
        int index;
        int target;
        const char* kind;
        std::string projects;  // Work/Projects below the root
        const char* guide;
    } formats[] = {
        {0, 2, "mbox", "Outlook Mac Export.rge/Mail/" + account + "/Work/Projects/Projects.mbox",
         "Outlook Import Guide.pdf"},
        {1, 12, "eml", "Mails/" + account + "/Work/Projects", "Thunderbird Import Guide EML.pdf"},
        {2, 5, "mbox", "Mails/" + account + "/Work/Projects/Projects.mbox", nullptr},
        {3, 6, "eml", "Mails/" + account + "/Work/Projects", nullptr},
    };
    int run = 0;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.target);
        opener->files.clear();
        convertInto(app, f.index, destination);
        QDialog* report = waitForReport(app);
        ASSERT_NE(report, nullptr);

        // A new root each time, in the folder chosen, and the panel comes
        // back there, not in the root.
        const QString root = destination + (run == 0 ? QString("/Brindlemark") : QString("/Brindlemark (%1)").arg(run));
        ++run;
        EXPECT_EQ(app.mainWindowController().lastDestination(), destination);
        EXPECT_EQ(app.state().string(QString::fromLatin1(AppStateKeys::ExportPath)), root);
        EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::TargetFormatKey)), f.target);
        EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 0);

        const fs::path rootPath = root.toStdString();
        EXPECT_TRUE(fs::exists(rootPath / f.projects)) << f.projects;
        const auto messages = ts::readBackMessages(rootPath);
        EXPECT_EQ(ts::sortedSubjects(messages), expectation.subjects);
        for (const auto& m : messages)
            EXPECT_EQ(m.kind, f.kind) << m.subject;
        const std::string log = readText(rootPath / "Detailed Log Report.txt");
        EXPECT_NE(log.find("Total Number Of Items processed: " + std::to_string(expectation.subjects.size())),
                  std::string::npos);

        ReportWindowController& reportController = app.reportWindowController();
        EXPECT_EQ(reportController.reportTitle(), "Operation Completed Successfully.");
        EXPECT_EQ(reportController.footer1(), "Exported Data is saved at following path:\n" + root);
        EXPECT_EQ(reportController.footer2(),
                  "A detailed Log Report is saved at following path:\n" + root + "/Detailed Log Report.txt");
        EXPECT_EQ(opener->files.size(), f.guide ? 1 : 0);
        if (f.guide && !opener->files.isEmpty()) {
            EXPECT_TRUE(opener->files.front().endsWith(QString::fromLatin1(f.guide)));
        }
        saveScreenshot(report, QStringLiteral("export-report-%1").arg(f.target));
        QTest::mouseClick(reportController.okButton(), Qt::LeftButton);
        EXPECT_FALSE(report->isVisible());
    }
}

TEST_F(ExportWorkflowTest, CancelOnTheRealSheetEndsTheExportAfterTheItemInHand) {
    ApplicationRoot& app = appWithLibrary();
    const std::shared_ptr<WorkerLatch> latch = latchExports(app);
    const QString destination = makeFolder("Exports");
    convertInto(app, 2, destination);
    ASSERT_TRUE(QTest::qWaitFor([&] { return latch->reached(); }, 5000));

    QDialog* sheet = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ProgressSheet"));
    ASSERT_NE(sheet, nullptr);
    saveScreenshot(sheet, QStringLiteral("export-progress-sheet"));
    QPushButton* cancel = app.progressViewController().cancelButton();
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancel->text(), QString::fromUtf8("Stopping…"));
    EXPECT_TRUE(sheet->isVisible());
    latch->release();

    QDialog* report = waitForReport(app);
    ASSERT_NE(report, nullptr);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 1);
    EXPECT_EQ(app.reportWindowController().reportTitle(), "Operation aborted. Data was Partially exported.");
    const fs::path root = (destination + "/Brindlemark").toStdString();
    EXPECT_TRUE(fs::is_regular_file(root / "Detailed Log Report.txt"));
    EXPECT_TRUE(fs::exists(root / "Mails")) << "what was written stays";
    saveScreenshot(report, QStringLiteral("export-report-cancelled"));
}

TEST_F(ExportWorkflowTest, ClosingTheWindowMidExportWaitsForTheWorkerAndShowsNoReport) {
    ApplicationRoot& app = appWithLibrary();
    const std::shared_ptr<WorkerLatch> latch = latchExports(app);
    const QString destination = makeFolder("Exports");
    convertInto(app, 3, destination);
    const auto releaseAtEnd = releasedAtScopeEnd(latch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return latch->reached(); }, 5000));
    ASSERT_NE(waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ProgressSheet")), nullptr);

    // The window manager's close button, with the progress sheet up.
    EXPECT_FALSE(requestCloseThroughWindowSystem(&app.mainWindow())) << "the window stays until the job returns";
    EXPECT_EQ(quitCalls, 0) << "the worker is still running";
    QDialog* finishing = app.mainWindowController().finishingSheet();
    ASSERT_NE(finishing, nullptr);
    EXPECT_TRUE(finishing->isVisible());
    EXPECT_TRUE(app.workerRunner().isCancelRequested());
    saveScreenshot(finishing, QStringLiteral("finishing-sheet"));
    latch->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls == 1; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(app.reportWindowController().reportWindow(), nullptr);
    const std::string log =
        readText(fs::path((destination + "/Brindlemark").toStdString()) / "Detailed Log Report.txt");
    EXPECT_NE(log.find("Total Number Of Items processed: "), std::string::npos);
}

// Quit asked for while the progress sheet is up over a job held at the
// latch: the job is cancelled, the finishing sheet shows, and the
// application quits only once the worker has returned, with no report.
void quitMidExportThrough(ApplicationRoot& app, const std::shared_ptr<WorkerLatch>& latch,
                          const QString& destination, const std::function<void(QDialog* progress)>& ask,
                          int& quitCalls, const QString& screenshot) {
    const auto releaseAtEnd = releasedAtScopeEnd(latch);
    ASSERT_TRUE(QTest::qWaitFor([&] { return latch->reached(); }, 5000));
    QDialog* progress = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ProgressSheet"));
    ASSERT_NE(progress, nullptr);
    ask(progress);
    EXPECT_EQ(quitCalls, 0) << "the worker is still running";
    QDialog* finishing = app.mainWindowController().finishingSheet();
    ASSERT_NE(finishing, nullptr);
    EXPECT_TRUE(finishing->isVisible());
    EXPECT_TRUE(app.workerRunner().isCancelRequested());
    if (!screenshot.isEmpty()) saveScreenshot(&app.mainWindow(), screenshot);
    latch->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls == 1; }, 10000));
    QTest::qWait(50);
    EXPECT_EQ(app.reportWindowController().reportWindow(), nullptr);
    EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 1) << "cancelled";
    EXPECT_TRUE(
        fs::is_regular_file(fs::path((destination + "/Brindlemark").toStdString()) / "Detailed Log Report.txt"));
}

TEST_F(ExportWorkflowTest, QuitFromTheRealMenuBarMidExportCancelsAndQuitsWhenTheWorkerHasReturned) {
    ApplicationRoot& app = appWithLibrary();
    const std::shared_ptr<WorkerLatch> latch = latchExports(app);
    const QString destination = makeFolder("Exports");
    convertInto(app, 2, destination);
    quitMidExportThrough(
        app, latch, destination,
        [&](QDialog*) { ASSERT_TRUE(chooseQuitFromMenuBar(&app.mainWindow())) << "the menu opens over the sheet"; },
        quitCalls, QStringLiteral("main-window-finishing"));
}

TEST_F(ExportWorkflowTest, CtrlQOnTheProgressSheetCancelsAndQuitsWhenTheWorkerHasReturned) {
    ApplicationRoot& app = appWithLibrary();
    const std::shared_ptr<WorkerLatch> latch = latchExports(app);
    const QString destination = makeFolder("Exports");
    convertInto(app, 2, destination);
    quitMidExportThrough(
        app, latch, destination, [](QDialog* progress) { typeQuitShortcut(progress); }, quitCalls, QString());
}

TEST_F(ExportWorkflowTest, WhileTheApplicationIsFinishingTheProgressSheetSaysTheExportIsStoppingWithCancelDisabled) {
    enum class Way { CloseRequest, MenuBar, Shortcut };
    for (const Way way : {Way::CloseRequest, Way::MenuBar, Way::Shortcut}) {
        SCOPED_TRACE(testing::Message() << "way " << int(way));
        quitCalls = 0;
        ApplicationRoot& app = appWithLibrary();
        QMainWindow& window = app.mainWindow();
        const std::shared_ptr<WorkerLatch> latch = latchExports(app);
        const QString destination = makeFolder(QStringLiteral("Exports-%1").arg(int(way)));
        convertInto(app, 2, destination);
        const auto releaseAtEnd = releasedAtScopeEnd(latch);
        ASSERT_TRUE(QTest::qWaitFor([&] { return latch->reached(); }, 5000));
        QDialog* progress = waitForVisible<QDialog>(&window, QStringLiteral("ProgressSheet"));
        ASSERT_NE(progress, nullptr);
        QPushButton* cancel = app.progressViewController().cancelButton();
        ASSERT_NE(cancel, nullptr);
        EXPECT_TRUE(cancel->isEnabled());
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));

        switch (way) {
        case Way::CloseRequest:
            EXPECT_FALSE(requestCloseThroughWindowSystem(&window)) << "the window stays until the job returns";
            break;
        case Way::MenuBar:
            ASSERT_TRUE(chooseQuitFromMenuBar(&window)) << "the menu opens over the sheet";
            break;
        case Way::Shortcut:
            typeQuitShortcut(progress);
            break;
        }
        QDialog* finishing = app.mainWindowController().finishingSheet();
        ASSERT_NE(finishing, nullptr);
        EXPECT_TRUE(finishing->isVisible());
        EXPECT_EQ(quitCalls, 0) << "the worker is still running";

        // Behind the finishing sheet the progress sheet stays up and says the
        // export is stopping, as after its own Cancel: no Cancel to press.
        EXPECT_TRUE(progress->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(cancel->text(), QString::fromUtf8("Stopping…"));
        EXPECT_TRUE(app.progressViewController().cancelProgress());
        if (way == Way::CloseRequest) saveScreenshot(progress, QStringLiteral("export-progress-sheet-finishing"));
        // Escape or its close button on it change nothing more.
        QTest::keyClick(progress, Qt::Key_Escape);
        EXPECT_TRUE(progress->isVisible());
        EXPECT_FALSE(cancel->isEnabled());
        EXPECT_EQ(quitCalls, 0);

        latch->release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls == 1; }, 10000));
        EXPECT_FALSE(progress->isVisible());
        EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 1) << "cancelled";
        root.reset();
    }
}

TEST_F(ExportWorkflowTest, OverTheReportCloseAndQuitEndTheApplicationAtOnce) {
    ApplicationRoot& app = appWithLibrary();
    convertInto(app, 2, makeFolder("Exports"));
    QDialog* report = waitForReport(app);
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(requestCloseThroughWindowSystem(&app.mainWindow()));
    EXPECT_EQ(quitCalls, 1);
    EXPECT_EQ(app.mainWindowController().finishingSheet(), nullptr);
}

TEST_F(ExportWorkflowTest, AlertsRaisedFromTheReportStayInFrontOfTheWindowAfterItsOkUntilAnswered) {
    // Nothing can open the import guide, the log report or the export folder.
    // The opener says so while the report is up, or only after its Ok: at
    // once, or once the window has long handled the Ok (a desktop that looks
    // for a viewer for a while).
    const struct {
        const char* when;
        int answeredAfterOkMs;  // -1: before the Ok
    } cases[] = {{"before the Ok", -1}, {"just after the Ok", 0}, {"well after the Ok", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.when);
        opener->result = false;
        opener->holding = c.answeredAfterOkMs >= 0;
        ApplicationRoot& app = appWithLibrary();
        QMainWindow& window = app.mainWindow();
        ReportWindowController& reportController = app.reportWindowController();
        const QString exports = QStringLiteral("Exports-%1").arg(c.answeredAfterOkMs + 1);
        convertInto(app, 0, makeFolder(exports));  // .rge: the report opens the Outlook guide
        QDialog* report = waitForReport(app);
        ASSERT_NE(report, nullptr);
        QTest::mouseClick(reportController.logButton(), Qt::LeftButton);
        QTest::mouseClick(reportController.locateButton(), Qt::LeftButton);
        const QStringList named = {"/Outlook Import Guide.pdf\"", "/Brindlemark/Detailed Log Report.txt\"",
                                   "/" + exports + "/Brindlemark\""};
        if (opener->holding) {
            EXPECT_EQ(opener->held.size(), named.size()) << "the three requests are out, unanswered";
        } else {
            const QList<QMessageBox*> onReport = report->findChildren<QMessageBox*>(QStringLiteral("AlertSheet"));
            ASSERT_EQ(onReport.size(), named.size());
            for (QMessageBox* alert : onReport) {
                ASSERT_TRUE(alert->isVisible());
                EXPECT_EQ(alert->windowHandle()->transientParent(), report->windowHandle()) << "in front of the report";
            }
        }

        // The report's Ok closes it; its alerts are up, or come up, on the
        // main window, which the desktop keeps them in front of, one of them active.
        QTest::mouseClick(reportController.okButton(), Qt::LeftButton);
        EXPECT_FALSE(report->isVisible());
        if (opener->holding) QTimer::singleShot(c.answeredAfterOkMs, &window, [this] { opener->answerHeld(); });
        QList<QPointer<QMessageBox>> alerts;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                alerts.clear();
                for (QMessageBox* alert : window.findChildren<QMessageBox*>(QStringLiteral("AlertSheet")))
                    if (alert->isVisible()) alerts << alert;
                return alerts.size() == named.size();
            },
            5000));
        for (const QString& name : named)
            EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                                    [&](const QPointer<QMessageBox>& alert) {
                                        return alert->text().endsWith(name + " could not be opened.");
                                    }),
                      1)
                << name.toStdString();
        for (const QPointer<QMessageBox>& alert : alerts) {
            EXPECT_EQ(alert->parentWidget(), &window);
            EXPECT_EQ(alert->windowHandle()->transientParent(), window.windowHandle());
        }
        EXPECT_TRUE(window.windowHandle()->isVisible());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return alerts.contains(qobject_cast<QMessageBox*>(QApplication::activeWindow())); }, 5000));
        EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());
        EXPECT_TRUE(window.menuBar()->isEnabled());

        // The user clicks the main window, then answers the alerts one by one,
        // each click activating the alert it lands on: the window takes no
        // input while one is up, the next alert takes the keyboard when one is
        // answered, and the window takes input again after the last.
        QWindowSystemInterface::handleWindowActivated(window.windowHandle());
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, 5000));
        while (!alerts.isEmpty()) {
            const QPointer<QMessageBox> alert = alerts.takeFirst();
            ASSERT_TRUE(alert);
            EXPECT_TRUE(alert->isVisible());
            EXPECT_FALSE(app.mainWindowController().mainToolbar()->isEnabled());
            EXPECT_FALSE(app.dropTarget().isEnabled());
            QWindowSystemInterface::handleWindowActivated(alert->windowHandle());
            ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == alert; }, 5000));
            QTest::mouseClick(alert->buttons().front(), Qt::LeftButton);
            EXPECT_TRUE(QTest::qWaitFor([&] { return !alert || !alert->isVisible(); }, 5000));
            if (!alerts.isEmpty()) {
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] { return alerts.contains(qobject_cast<QMessageBox*>(QApplication::activeWindow())); }, 5000))
                    << "the next alert is active";
            }
        }
        EXPECT_TRUE(app.mainWindowController().mainToolbar()->isEnabled());
        EXPECT_TRUE(app.dropTarget().isEnabled());
        QTest::mouseClick(convertButton(app), Qt::LeftButton);
        QFileDialog* panel = waitForPanel(&window);
        ASSERT_NE(panel, nullptr) << "Convert answers a click";
        cancelPanel(panel);
        EXPECT_EQ(quitCalls, 0);
        root.reset();
    }
}

}  // namespace

namespace {

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

TEST_F(ExportWorkflowTest, AMailboxUntickedByARealClickIsNotExported) {
    BRINDLEMARK_REQUIRE_TOOL("python3");
    ApplicationRoot& app = appWithLibrary();
    std::string sent;
    for (const auto& [path, count] : expectation.mailboxCounts)
        if (path.size() > 9 && path.compare(path.size() - 9, 9, "/Old/Sent") == 0) sent = path;
    ASSERT_FALSE(sent.empty());
    clickCheckBoxOfRow(app, QStringLiteral("Sent"));
    saveScreenshot(&app.mainWindow(), QStringLiteral("export-tree-sent-unticked"));

    const QString destination = makeFolder("Exports");
    convertInto(app, 2, destination);
    ASSERT_NE(waitForReport(app), nullptr);
    const fs::path root = (destination + "/Brindlemark").toStdString();
    EXPECT_FALSE(fs::exists(root / "Mails" / sent)) << sent;
    EXPECT_EQ(ts::readBackMessages(root).size(),
              expectation.subjects.size() - static_cast<size_t>(expectation.mailboxCounts.at(sent)));
}

TEST_F(ExportWorkflowTest, EachExportTakesTheMergeOptionsOfItsStart) {
    ApplicationRoot& app = appWithLibrary();
    std::vector<std::pair<bool, bool>> seen;
    app.progressViewController().setOutputStoreProviderMaker(
        [&seen](int32_t format, const std::string& root, bool contacts, bool calendar) {
            seen.emplace_back(contacts, calendar);
            return qm::makeOutputStoreProvider(format, root, contacts, calendar);
        });
    const QString destination = makeFolder("Exports");
    convertInto(app, 1, destination);
    ASSERT_NE(waitForReport(app), nullptr);
    app.reportWindowController().clickOk();
    app.storeContentViewController().setMergeContacts(false);
    convertInto(app, 1, destination);
    ASSERT_NE(waitForReport(app), nullptr);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, true));
    EXPECT_EQ(seen[1], std::make_pair(false, true));
    EXPECT_FALSE(app.state().boolean(QString::fromLatin1(AppStateKeys::MergeContacts)));
}

}  // namespace

namespace {

using namespace brindlemark::app;
using namespace brindlemark::apptest;

TEST_F(ExportWorkflowTest, ARootThatCannotBeMadeEndsInTheFailedReportWithTheReason) {
    ApplicationRoot& app = appWithLibrary();
    const QString file = makeFolder("Exports") + "/a file";
    ts::writeBytesFile(file.toStdString(), "x");
    app.state().setObject(QString::fromLatin1(AppStateKeys::SelectedItems),
                          app.storeContentViewController().getSelectedItems());
    app.state().setInteger(QString::fromLatin1(AppStateKeys::TargetFormatKey), 6);
    for (const QString& destination : {file, file + "/below"}) {
        SCOPED_TRACE(destination.toStdString());
        app.state().setString(QString::fromLatin1(AppStateKeys::ExportPath), destination);
        ASSERT_TRUE(app.progressViewController().doExport(&app.mainWindow(), app.state(), app.workerRunner()));
        QDialog* report = waitForReport(app);
        ASSERT_NE(report, nullptr);
        EXPECT_FALSE(app.progressViewController().progressWindowDetailed()->isVisible());
        EXPECT_EQ(app.state().integer(QString::fromLatin1(AppStateKeys::ExportResult)), 2);
        EXPECT_EQ(app.state().string(QString::fromLatin1(AppStateKeys::ExportPath)), "");
        ReportWindowController& controller = app.reportWindowController();
        EXPECT_EQ(controller.reportTitle(), "Operation failed.");
        EXPECT_TRUE(controller.report().contains("The export folder could not be created in: " + destination));
        EXPECT_TRUE(controller.report().contains("Reason: "));
        EXPECT_FALSE(controller.locateButton()->isVisible());
        EXPECT_FALSE(controller.logButton()->isVisible());
        controller.clickOk();
    }
}

}  // namespace
