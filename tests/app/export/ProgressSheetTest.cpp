// The progress sheet and its bridges: the arithmetic that turns progress
// units into percentages and counting labels, the seven posts from a worker
// thread, reset, and Cancel by button, Escape and the close button.
#include "app/export/ProgressPresenterWrapper.h"
#include "app/export/ProgressViewController.h"
#include "app/platform/Sheet.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace brindlemark::app;

TEST(ProgressPercent, IsBoundedToZeroToHundredAndZeroForNoTotal) {
    struct Case {
        int64_t done, total;
        double percent;
    };
    const std::vector<Case> cases = {
        {3, 10, 30.0},   {10, 10, 100.0}, {0, 10, 0.0}, {0, 0, 0.0},         {5, 0, 0.0},
        {12, 10, 100.0}, {-1, 10, 0.0},   {1, -4, 0.0}, {1, 3, 100.0 / 3.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(progressPercent(c.done, c.total), c.percent) << c.done << " of " << c.total;
}

// One script of engine calls and what the sheet shows after it.
struct PresenterCase {
    const char* name;
    bool exactCounts;
    std::function<void(ProgressPresenterWrapper&)> script;
    QString currentLabel;
    double currentValue;
    QString overallItemsLabel;
    double overallValue;
};

TEST(ProgressPresenterWrapper, ShowsPercentagesOfTheUnitsAndLabelsWithTheTrueCounts) {
    const std::vector<PresenterCase> cases = {
        {"third of ten items", true,
         [](ProgressPresenterWrapper& p) {
             p.setOverallTotal(10);
             p.setCurrentTotal(10);
             p.setCurrentLabel(L"Folder: Inbox");
             for (int i = 0; i < 3; ++i)
                 p.advance(1);
         },
         "Folder: Inbox [ 3 / 10 ]", 30.0, "Overall: Items [ 3 / 10 ]", 30.0},
        {"third message of an mbox file counted by bytes", false,
         [](ProgressPresenterWrapper& p) {
             p.setOverallTotal(2000);
             p.setCurrentTotal(1000);
             p.setCurrentLabel(L"Folder: Inbox");
             p.advance(100);
             p.advance(150);
             p.advance(50);
         },
         "Folder: Inbox [ 3 ]", 30.0, "Overall: Items [ 3 ]", 15.0},
        {"a total of 0 shows 0 and the count", true,
         [](ProgressPresenterWrapper& p) {
             p.setOverallTotal(0);
             p.setCurrentTotal(0);
             p.setCurrentLabel(L"Folder: Empty");
             p.advance(1);
         },
         "Folder: Empty [ 1 / 0 ]", 0.0, "Overall: Items [ 1 / 0 ]", 0.0},
        {"done beyond the total stops at 100 and keeps the count", true,
         [](ProgressPresenterWrapper& p) {
             p.setOverallTotal(2);
             p.setCurrentTotal(2);
             p.setCurrentLabel(L"Folder: Inbox");
             for (int i = 0; i < 3; ++i)
                 p.advance(1);
         },
         "Folder: Inbox [ 3 / 2 ]", 100.0, "Overall: Items [ 3 / 2 ]", 100.0},
        {"a new folder starts its own count, the overall one goes on", true,
         [](ProgressPresenterWrapper& p) {
             p.setOverallTotal(5);
             p.setCurrentTotal(2);
             p.setCurrentLabel(L"Folder: Inbox");
             p.advance(1);
             p.advance(1);
             p.setCurrentTotal(3);
             p.setCurrentLabel(L"Folder: Sent");
             p.advance(1);
         },
         "Folder: Sent [ 1 / 3 ]", 100.0 / 3.0, "Overall: Items [ 3 / 5 ]", 60.0},
    };
    for (const PresenterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgressViewController controller;
        ProgressPresenterWrapper presenter(controller, c.exactCounts);
        c.script(presenter);
        controller.flushPosts();
        EXPECT_EQ(controller.currentProgressLabel(), c.currentLabel);
        EXPECT_DOUBLE_EQ(controller.currentProgressValue().toDouble(), c.currentValue);
        EXPECT_EQ(controller.overallItemsLabel(), c.overallItemsLabel);
        EXPECT_DOUBLE_EQ(controller.overallProgressValue().toDouble(), c.overallValue);
    }
}

TEST(ProgressPresenterWrapper, PostsFromAWorkerThreadArriveInOrderAndResetEmptiesTheSheet) {
    QMainWindow window;
    window.show();
    ProgressViewController controller;
    controller.beginProgress(&window);
    ProgressPresenterWrapper presenter(controller, true);

    // Texts cross as wide strings: characters outside the BMP, markup and CR LF.
    std::thread worker([&] {
        presenter.setOverallTotal(100);
        presenter.setFilePath(L"/Users/Zoë/Library/Mail");
        presenter.setOverallLabel(L"Overall: Folders [ 1 / 1 ]");
        presenter.setCurrentTotal(100);
        presenter.setCurrentLabel(L"Folder: Inbox \U0001F4E8");
        for (int i = 1; i <= 100; ++i) {
            presenter.setMessage(L"From : <b>Ann</b>\r\nDate : now\r\nSubject : #" + std::to_wstring(i));
            presenter.advance(1);
        }
    });
    worker.join();
    controller.flushPosts();

    EXPECT_EQ(controller.progressMessage(), QString::fromUtf8("From : <b>Ann</b>\r\nDate : now\r\nSubject : #100"));
    EXPECT_EQ(controller.filePath(), QString::fromUtf8("/Users/Zoë/Library/Mail"));
    EXPECT_EQ(controller.overallFoldersLabel(), "Overall: Folders [ 1 / 1 ]");
    EXPECT_EQ(controller.currentProgressLabel(), QString::fromUtf8("Folder: Inbox \xF0\x9F\x93\xA8 [ 100 / 100 ]"));
    EXPECT_EQ(controller.overallItemsLabel(), "Overall: Items [ 100 / 100 ]");
    // The sheet shows the same, as plain text, one line per CR LF.
    QDialog* sheet = controller.progressWindowDetailed();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(isSheetUpOn(sheet, &window));
    auto* message = sheet->findChild<QLabel*>("ProgressMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "From : <b>Ann</b>\nDate : now\nSubject : #100");
    EXPECT_EQ(controller.currentProgressBar()->value(), controller.currentProgressBar()->maximum());
    EXPECT_EQ(controller.overallProgressBar()->value(), controller.overallProgressBar()->maximum());

    presenter.reset();
    controller.flushPosts();
    EXPECT_EQ(controller.currentProgressLabel(), "");
    EXPECT_EQ(controller.overallFoldersLabel(), "");
    EXPECT_EQ(controller.overallItemsLabel(), "");
    EXPECT_EQ(controller.progressMessage(), "");
    EXPECT_TRUE(controller.currentProgressValue().isNull());
    EXPECT_TRUE(controller.overallProgressValue().isNull());
    EXPECT_LT(controller.currentProgressBar()->value(), controller.currentProgressBar()->minimum());
    EXPECT_LT(controller.overallProgressBar()->value(), controller.overallProgressBar()->minimum());
    // reset leaves the path: the next folder sets it.
    EXPECT_EQ(controller.filePath(), QString::fromUtf8("/Users/Zoë/Library/Mail"));

    controller.endProgress();
    EXPECT_FALSE(sheet->isVisible());
}

TEST(ProgressViewController, CancelByButtonEscapeOrCloseKeepsTheSheetUpAndSaysItIsStopping) {
    const std::vector<std::pair<const char*, std::function<void(ProgressViewController&)>>> ways = {
        {"button", [](ProgressViewController& c) { QTest::mouseClick(c.cancelButton(), Qt::LeftButton); }},
        {"Escape", [](ProgressViewController& c) { QTest::keyClick(c.progressWindowDetailed(), Qt::Key_Escape); }},
        {"close button", [](ProgressViewController& c) { c.progressWindowDetailed()->close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        QMainWindow window;
        window.show();
        ProgressViewController controller;
        int completed = 0;
        QObject::connect(&controller, &ProgressViewController::stepCompleted, [&] { ++completed; });
        controller.beginProgress(&window);
        ProgressCancelableWrapper cancelSource(controller);
        EXPECT_FALSE(cancelSource.isCancelled());

        cancel(controller);
        EXPECT_TRUE(cancelSource.isCancelled());
        EXPECT_TRUE(controller.progressWindowDetailed()->isVisible());
        EXPECT_FALSE(controller.cancelButton()->isEnabled());
        EXPECT_EQ(controller.cancelButton()->text(), QString::fromUtf8("Stopping…"));
        EXPECT_EQ(completed, 0);

        controller.endProgress();
        EXPECT_FALSE(controller.progressWindowDetailed()->isVisible());
        EXPECT_EQ(completed, 1);

        // The next export starts with no cancel request and a live button.
        controller.beginProgress(&window);
        EXPECT_FALSE(cancelSource.isCancelled());
        EXPECT_TRUE(controller.cancelButton()->isEnabled());
        EXPECT_EQ(controller.cancelButton()->text(), "Cancel");
        controller.endProgress();
    }
}

TEST(ProgressCancelableWrapper, AlsoAnswersTheWorkersOwnFlag) {
    ProgressViewController controller;
    auto workerFlag = std::make_shared<std::atomic<bool>>(false);
    ProgressCancelableWrapper cancel(controller, workerFlag);
    EXPECT_FALSE(cancel.isCancelled());
    workerFlag->store(true);
    EXPECT_TRUE(cancel.isCancelled());
}

}  // namespace
