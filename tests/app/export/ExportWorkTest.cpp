// The export worker's body over a real library on disk: a new root each
// time, the sheet's final values, a cancel request from the sheet or from the
// worker's own flag, and destinations where no root can be made.
#include "app/export/ProgressViewController.h"

#include "engine/sources/MailSourceStore.h"
#include "tests/support/AppleMailFixtures.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

namespace {

using namespace brindlemark::app;
namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

void collectFolders(const std::shared_ptr<qm::IAssetFolder>& folder,
                    std::vector<std::shared_ptr<qm::IAssetFolder>>& out) {
    for (const auto& child : folder->children()) {
        out.push_back(child);
        collectFolders(child, out);
    }
}

class ExportWork : public ts::TempDirTest {
protected:
    void SetUp() override {
        expectation = ts::buildOlderLibrary(tmp.path() / "Library" / "Mail");
        load = qm::loadMailSource((tmp.path() / "Library" / "Mail").string(), nullptr, nullptr);
        ASSERT_EQ(load.result, qm::PopulateOk);
        collectFolders(load.store->rootFolder(), request.folders);
        fs::create_directories(tmp.path() / "Out");
        request.settings.destination = (tmp.path() / "Out").string();
        request.settings.targetFormat = qm::TargetFormatMbox;
    }

    ts::LibraryExpectation expectation;
    qm::MailSourceLoad load;
    ExportRequest request;
};

TEST_F(ExportWork, EachRunMakesItsOwnRootAndTheSheetEndsOnTheTotals) {
    ProgressViewController controller;
    const qm::ExportRunResult first = controller.runExportWork(request);
    const qm::ExportRunResult second = controller.runExportWork(request);
    controller.flushPosts();

    EXPECT_EQ(first.summary.status, qm::ExportCompleted);
    EXPECT_EQ(first.root, (tmp.path() / "Out" / "Brindlemark").string());
    EXPECT_EQ(second.root, (tmp.path() / "Out" / "Brindlemark (1)").string());
    EXPECT_TRUE(second.logOpened);
    EXPECT_TRUE(fs::is_regular_file(second.logPath));
    const auto messages = static_cast<int64_t>(expectation.subjects.size());
    EXPECT_EQ(second.summary.processedCount, messages);
    const QString total = QString::number(messages);
    EXPECT_EQ(controller.overallItemsLabel(), "Overall: Items [ " + total + " / " + total + " ]");
    EXPECT_DOUBLE_EQ(controller.overallProgressValue().toDouble(), 100.0);
    EXPECT_EQ(controller.filePath(), QString::fromStdString(load.store->path()));
}

TEST_F(ExportWork, ACancelRequestFromTheSheetOrTheWorkerEndsTheRunAsCancelled) {
    for (bool fromSheet : {true, false}) {
        SCOPED_TRACE(fromSheet ? "sheet" : "worker flag");
        ProgressViewController controller;
        auto workerFlag = std::make_shared<std::atomic<bool>>(false);
        if (fromSheet)
            controller.clickCancel();
        else
            workerFlag->store(true);
        const qm::ExportRunResult result = controller.runExportWork(request, workerFlag);
        EXPECT_EQ(result.summary.status, qm::ExportCancelled);
        EXPECT_TRUE(fs::is_regular_file(result.logPath));
    }
}

TEST_F(ExportWork, ADestinationWhereNoRootCanBeMadeFailsWithTheReason) {
    ts::writeBytesFile(tmp.path() / "a file", "x");
    for (const fs::path& destination : {tmp.path() / "a file", tmp.path() / "a file" / "below"}) {
        SCOPED_TRACE(destination.string());
        request.settings.destination = destination.string();
        ProgressViewController controller;
        const qm::ExportRunResult result = controller.runExportWork(request);
        EXPECT_EQ(result.summary.status, qm::ExportFailed);
        EXPECT_TRUE(result.root.empty());
        EXPECT_TRUE(result.logPath.empty());
        EXPECT_NE(result.briefText.find(L"The export folder could not be created in: "), std::wstring::npos);
        EXPECT_NE(result.briefText.find(L"Reason: "), std::wstring::npos);
    }
}

}  // namespace
