// The report sheet: the title for each outcome, the brief text shown plain,
// footers and buttons for what exists, the import guide for targets 2 and 12
// only, and requests the desktop refuses.
#include "app/export/ReportWindowController.h"
#include "app/platform/Opener.h"
#include "app/platform/Sheet.h"

#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <vector>

namespace {

using namespace brindlemark::app;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

class RecordingOpener : public IOpener {
public:
    void openUrl(const QUrl&, QObject*, Answer done) override { done(answer); }
    void openFile(const QString& path, QObject*, Answer done) override {
        opened.push_back(path);
        done(answer);
    }
    void revealPath(const QString& path, QObject*, Answer done) override {
        revealed.push_back(path);
        done(answer);
    }
    std::vector<QString> opened, revealed;
    bool answer = true;
};

// An export root with its log, and the two guides in a resource folder of
// their own.
class ReportSheet : public ts::TempDirTest {
protected:
    void SetUp() override {
        fs::create_directories(tmp.path() / "Out" / "Brindlemark (1)");
        ts::writeBytesFile(tmp.path() / "Out" / "Brindlemark (1)" / "Detailed Log Report.txt", "log");
        ts::writeBytesFile(tmp.path() / "resources" / "Outlook Import Guide.pdf", "%PDF");
        ts::writeBytesFile(tmp.path() / "resources" / "Thunderbird Import Guide EML.pdf", "%PDF");
        previousResources = qgetenv("BRINDLEMARK_RESOURCES_DIR");
        qputenv("BRINDLEMARK_RESOURCES_DIR", QByteArray::fromStdString((tmp.path() / "resources").string()));
        window.show();
        values.exportResult = 0;
        values.briefText = "\r\nTotal Number Of Items processed: 3\r\nOperation completed successfully.";
        values.exportPath = QString::fromStdString((tmp.path() / "Out" / "Brindlemark (1)").string());
        values.logReportPath = values.exportPath + "/Detailed Log Report.txt";
        values.targetFormat = 6;
    }
    void TearDown() override { qputenv("BRINDLEMARK_RESOURCES_DIR", previousResources); }

    QMessageBox* alertOn(QWidget* parent) { return parent->findChild<QMessageBox*>("AlertSheet"); }

    QByteArray previousResources;
    QMainWindow window;
    RecordingOpener opener;
    ReportValues values;
};

TEST_F(ReportSheet, TitleFollowsTheExportResult) {
    const std::vector<std::pair<qint64, QString>> titles = {
        {0, "Operation Completed Successfully."},
        {1, "Operation aborted. Data was Partially exported."},
        {2, "Operation failed."},
        {3, "Operation Completed with acceptable errors."},
    };
    ReportWindowController report(opener);
    for (const auto& [result, title] : titles) {
        values.exportResult = result;
        report.beginReport(&window, values);
        EXPECT_EQ(report.reportTitle(), title);
        EXPECT_EQ(report.reportWindow()->findChild<QLabel*>("ReportTitle")->text(), title);
        report.clickOk();
        EXPECT_FALSE(report.reportWindow()->isVisible());
    }
}

TEST_F(ReportSheet, ShowsTheBriefTextPlainAndNamesThisExportsRootAndLog) {
    values.briefText += "\r\n<b>not bold</b>";
    ReportWindowController report(opener);
    report.beginReport(&window, values);

    QDialog* sheet = report.reportWindow();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(isSheetUpOn(sheet, &window));
    EXPECT_EQ(report.reportView()->toPlainText(),
              "\nTotal Number Of Items processed: 3\nOperation completed successfully.\n<b>not bold</b>");
    EXPECT_TRUE(report.reportView()->isReadOnly());
    EXPECT_TRUE(report.reportView()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(report.footer1(), "Exported Data is saved at following path:\n" + values.exportPath);
    EXPECT_EQ(report.footer2(), "A detailed Log Report is saved at following path:\n" + values.logReportPath);
    EXPECT_TRUE(values.exportPath.endsWith(" (1)"));

    QTest::mouseClick(report.locateButton(), Qt::LeftButton);
    QTest::mouseClick(report.logButton(), Qt::LeftButton);
    EXPECT_EQ(opener.revealed, std::vector<QString>{values.exportPath});
    EXPECT_EQ(opener.opened, std::vector<QString>{values.logReportPath});
    EXPECT_TRUE(sheet->isVisible());
}

TEST_F(ReportSheet, OpensTheImportGuideForTargetsTwoAndTwelveOnlyAtEveryReport) {
    const std::vector<std::pair<qint64, QString>> guides = {
        {2, "Outlook Import Guide.pdf"}, {12, "Thunderbird Import Guide EML.pdf"}, {5, ""}, {6, ""}, {1, ""},
    };
    ReportWindowController report(opener);
    for (const auto& [target, guide] : guides) {
        for (qint64 result : {0, 1, 2}) {
            SCOPED_TRACE(target * 10 + result);
            opener.opened.clear();
            values.targetFormat = target;
            values.exportResult = result;
            report.beginReport(&window, values);
            if (guide.isEmpty()) {
                EXPECT_TRUE(opener.opened.empty());
            } else {
                ASSERT_EQ(opener.opened.size(), 1u);
                EXPECT_TRUE(opener.opened[0].endsWith("/resources/" + guide)) << opener.opened[0].toStdString();
            }
            report.clickOk();
        }
    }
}

TEST_F(ReportSheet, OffersNoRevealWithoutARootAndNoLogButtonWithoutALog) {
    struct Case {
        const char* name;
        QString exportPath, logReportPath;
        bool reveal, log;
        QString footer1, footer2;
    };
    const QString root = values.exportPath;
    const QString missingLog = root + "/missing/Detailed Log Report.txt";
    const std::vector<Case> cases = {
        {"no root made", "", "", false, false, "No export folder was created, so no data was saved.",
         "No detailed Log Report was written."},
        {"log did not open", root, missingLog, true, false, "Exported Data is saved at following path:\n" + root,
         "The detailed Log Report could not be written at following path:\n" + missingLog},
        {"root gone since", root + "/gone", "", false, false, "No export folder was created, so no data was saved.",
         "No detailed Log Report was written."},
    };
    ReportWindowController report(opener);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        values.exportResult = 2;
        values.exportPath = c.exportPath;
        values.logReportPath = c.logReportPath;
        report.beginReport(&window, values);
        EXPECT_EQ(report.locateButton()->isVisible(), c.reveal);
        EXPECT_EQ(report.logButton()->isVisible(), c.log);
        EXPECT_EQ(report.footer1(), c.footer1);
        EXPECT_EQ(report.footer2(), c.footer2);
        report.locateOutput();
        report.openLogReport();
        EXPECT_EQ(opener.revealed.size(), c.reveal ? 1u : 0u);
        EXPECT_TRUE(opener.opened.empty());
        opener.revealed.clear();
        report.clickOk();
    }
}

TEST_F(ReportSheet, ARefusedRequestIsSaidOverTheSheetAndLeavesItAsItWas) {
    opener.answer = false;
    values.targetFormat = 2;
    ReportWindowController report(opener);
    report.beginReport(&window, values);  // the guide is refused too
    QDialog* sheet = report.reportWindow();
    QTest::mouseClick(report.locateButton(), Qt::LeftButton);
    QTest::mouseClick(report.logButton(), Qt::LeftButton);

    EXPECT_EQ(sheet->findChildren<QMessageBox*>("AlertSheet").size(), 3);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(report.reportTitle(), "Operation Completed Successfully.");
    EXPECT_EQ(report.footer1(), "Exported Data is saved at following path:\n" + values.exportPath);
    EXPECT_TRUE(report.locateButton()->isVisible());
    EXPECT_TRUE(report.logButton()->isVisible());
    for (QMessageBox* alert : sheet->findChildren<QMessageBox*>("AlertSheet"))
        alert->accept();
    QApplication::processEvents();
    EXPECT_TRUE(sheet->isVisible());
}

}  // namespace
