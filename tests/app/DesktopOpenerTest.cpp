// The desktop's opener: the desktop opener program run off the GUI thread
// with one argument (never through a shell), its exit status as the answer,
// and, in the real window, a failure said in a sheet naming the file, for
// the help menu, "Where is my mail?", the import guide after an export and
// "Open Log Report". A fake opener program stands in for xdg-open.
#include "app/export/ReportWindowController.h"
#include "app/platform/BundleResources.h"
#include "app/platform/Opener.h"
#include "app/window/MainWindowController.h"
#include "tests/app/support/AppHarness.h"
#include "tests/app/support/ExportHarness.h"
#include "tests/support/AppleMailFixtures.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace brindlemark::app;
using namespace brindlemark::apptest;
namespace ts = brindlemark::testsupport;

// A fake "xdg-open" in a folder of its own: it appends its arguments to a
// log (each ended by a NUL byte, a line of "--" after each run), waits while
// a hold file exists, then exits with the status it was made with.
class FakeOpener {
public:
    explicit FakeOpener(const QString& folder) : m_folder(folder) { QDir().mkpath(folder); }

    QString program() const { return m_folder + QStringLiteral("/xdg-open"); }
    QString logPath() const { return m_folder + QStringLiteral("/calls.log"); }
    QString holdPath() const { return m_folder + QStringLiteral("/hold"); }

    // `exitLine` is the script's last line: "exit 0", "exit 3", "kill -9 $$".
    void write(const QString& exitLine) const {
        QFile script(program());
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write(QStringLiteral("#!/bin/sh\n"
                                    "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> '%1'\n"
                                    "printf -- '--\\n' >> '%1'\n"
                                    "while [ -e '%2' ]; do sleep 0.02; done\n"
                                    "%3\n")
                         .arg(logPath(), holdPath(), exitLine)
                         .toUtf8());
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    void hold() const {
        QFile file(holdPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    void release() const { QFile::remove(holdPath()); }

    // The argument vectors of the runs so far.
    QList<QStringList> calls() const {
        QFile log(logPath());
        QList<QStringList> runs;
        if (!log.open(QIODevice::ReadOnly)) return runs;
        QStringList current;
        for (const QByteArray& field : log.readAll().split('\0')) {
            QByteArray rest = field;
            while (rest.startsWith("--\n")) {
                runs << current;
                current.clear();
                rest = rest.mid(3);
            }
            if (!rest.isEmpty()) current << QString::fromUtf8(rest);
        }
        return runs;
    }

private:
    QString m_folder;
};

// The answer of one request, once it has come.
struct AnswerBox {
    std::optional<bool> value;
    IOpener::Answer answer() {
        return [this](bool opened) { value = opened; };
    }
    bool waitForIt() {
        return QTest::qWaitFor([this] { return value.has_value(); }, 10000);
    }
};

class DesktopOpenerTest : public AppTest {
protected:
    DesktopOpenerTest() : fake(QString::fromStdString(tmp / "fakebin")) {}
    FakeOpener fake;
    QObject receiver;
};

TEST_F(DesktopOpenerTest, TheAnswerIsTheOpenersExitStatusAndTheArgumentReachesItUntouched) {
    // A name a shell would expand, split or run.
    const QString folder = makeFolder(QStringLiteral("it's a \"$(touch PWNED)\"; `x` & *"));
    const QString file = folder + QStringLiteral("/Detailed Log Report.txt");
    const struct {
        const char* exitLine;
        bool opened;
    } cases[] = {
        {"exit 0", true}, {"exit 3", false}, {"exit 4", false}, {"kill -9 $$", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitLine);
        QFile::remove(fake.logPath());
        fake.write(QString::fromLatin1(c.exitLine));
        AnswerBox box;
        DesktopOpener(fake.program()).openFile(file, &receiver, box.answer());
        ASSERT_TRUE(box.waitForIt());
        EXPECT_EQ(*box.value, c.opened);
        ASSERT_EQ(fake.calls().size(), 1);
        EXPECT_EQ(fake.calls().front(), QStringList{file});
    }
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("PWNED")));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/PWNED")));

    // A relative name that looks like an option goes as an absolute path.
    fake.write(QStringLiteral("exit 0"));
    QFile::remove(fake.logPath());
    AnswerBox relative;
    DesktopOpener(fake.program()).openFile(QStringLiteral("-h"), &receiver, relative.answer());
    ASSERT_TRUE(relative.waitForIt());
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_EQ(fake.calls().front(), QStringList{QDir::current().absoluteFilePath(QStringLiteral("-h"))});

    // An address goes encoded; one without a scheme is refused without a run.
    QFile::remove(fake.logPath());
    AnswerBox address, noScheme;
    DesktopOpener(fake.program()).openUrl(QUrl(QStringLiteral("https://example.org/a b?q=\"1\"")), &receiver,
                                          address.answer());
    ASSERT_TRUE(address.waitForIt());
    EXPECT_TRUE(*address.value);
    DesktopOpener(fake.program()).openUrl(QUrl(QStringLiteral("-h")), &receiver, noScheme.answer());
    ASSERT_TRUE(noScheme.waitForIt());
    EXPECT_FALSE(*noScheme.value);
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_EQ(fake.calls().front(), QStringList{QStringLiteral("https://example.org/a%20b?q=%221%22")});

    // No opener program at all.
    AnswerBox missing;
    DesktopOpener(QString::fromStdString(tmp / "no-such-opener")).openFile(file, &receiver, missing.answer());
    ASSERT_TRUE(missing.waitForIt());
    EXPECT_FALSE(*missing.value);
}

TEST_F(DesktopOpenerTest, TheGuiThreadGoesOnWhileTheOpenerRunsAndTheAnswerComesWhenItExits) {
    fake.write(QStringLiteral("exit 4"));
    fake.hold();
    AnswerBox box;
    DesktopOpener(fake.program()).openFile(QStringLiteral("/tmp/guide.pdf"), &receiver, box.answer());
    // The request has returned while the opener is held; the event loop runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls().size() == 1; }, 10000));
    QTest::qWait(20);
    EXPECT_FALSE(box.value.has_value()) << "answered before the opener exited";
    fake.release();
    ASSERT_TRUE(box.waitForIt());
    EXPECT_FALSE(*box.value);
}

// The window's four ways of opening a file, with the desktop opener failing
// as on a desktop with no viewer: each is said in a sheet naming the file.
class OpenFailureInTheWindowTest : public DesktopOpenerTest {
protected:
    OpenFailureInTheWindowTest()
        : path("PATH", (QString::fromStdString(tmp / "fakebin") + QStringLiteral(":") + qEnvironmentVariable("PATH"))
                           .toUtf8()) {
        fake.write(QStringLiteral("exit 3"));
        useDesktopOpener = true;
    }

    // The alert that says `file` could not be opened, checked and closed.
    void expectOpenFailureSaid(QWidget* window, const QString& file, const QString& screenshot = QString()) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls().contains(QStringList{file}); }, 10000))
            << file.toStdString();
        QMessageBox* alert = waitForAlert(window);
        ASSERT_NE(alert, nullptr) << file.toStdString();
        EXPECT_TRUE(alert->text().contains(file)) << alert->text().toStdString();
        EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("No application could open it")));
        if (!screenshot.isEmpty()) saveScreenshot(alert, screenshot);
        alert->button(QMessageBox::Ok) ? alert->button(QMessageBox::Ok)->click() : alert->buttons().front()->click();
        QApplication::processEvents();
    }

    ScopedEnv path;
};

TEST_F(OpenFailureInTheWindowTest, TheHelpMenuAndWhereIsMyMailSayTheGuideCouldNotBeOpened) {
    ApplicationRoot& app = makeRoot();
    QMainWindow& window = app.mainWindow();
    const struct {
        const char* item;
        const char* guide;
    } items[] = {
        {"Brindlemark Help", "Help - Tessavox.pdf"},
        {"Thunderbird Import Guide", "Thunderbird Import Guide EML.pdf"},
        {"Outlook Import Guide", "Outlook Import Guide.pdf"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.item);
        QAction* action = nullptr;
        for (QAction* candidate : window.findChildren<QAction*>())
            if (candidate->text() == QString::fromLatin1(item.item)) action = candidate;
        ASSERT_TRUE(chooseFromMenuBar(&window, action));
        expectOpenFailureSaid(&window, bundleResourcePath(QString::fromLatin1(item.guide)),
                              item.guide == std::string("Help - Tessavox.pdf") ? QStringLiteral("open-failed-alert")
                                                                               : QString());
    }

    QTest::mouseClick(app.mainWindowController().mainToolbar()->widgetForAction(
                          window.findChild<QAction*>(QStringLiteral("OpenItem"))),
                      Qt::LeftButton);
    QDialog* sheet = waitForVisible<QDialog>(&window, QStringLiteral("OpenDatabaseWindow"));
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("GuideButton")), Qt::LeftButton);
    expectOpenFailureSaid(&window, bundleResourcePath(QStringLiteral("Database Guide.pdf")));
}

TEST_F(OpenFailureInTheWindowTest, TheImportGuideAfterAnExportAndTheLogReportSayTheyCouldNotBeOpened) {
    ApplicationRoot& app = makeRoot();
    const QString library = QString::fromStdString(tmp / "Library/Mail");
    ts::buildOlderLibrary(library.toStdString());
    loadSource(app, library);
    // "EML files for Thunderbird": the report opens the Thunderbird guide.
    app.mainWindowController().formatChooser()->setCurrentIndex(1);
    QTest::mouseClick(convertButton(app), Qt::LeftButton);
    QFileDialog* panel = waitForPanel(&app.mainWindow());
    ASSERT_NE(panel, nullptr);
    answerPanel(panel, makeFolder(QStringLiteral("Exports")));
    QDialog* report = waitForVisible<QDialog>(&app.mainWindow(), QStringLiteral("ReportSheet"));
    ASSERT_NE(report, nullptr);
    expectOpenFailureSaid(report, bundleResourcePath(QStringLiteral("Thunderbird Import Guide EML.pdf")));

    QTest::mouseClick(app.reportWindowController().logButton(), Qt::LeftButton);
    expectOpenFailureSaid(report, makeFolder(QStringLiteral("Exports")) + QStringLiteral("/Brindlemark/Detailed Log Report.txt"),
                          QStringLiteral("open-failed-log-report"));
    EXPECT_TRUE(report->isVisible()) << "the report stays";
}

}  // namespace
