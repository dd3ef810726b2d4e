#include "engine/model/AssetFolderBase.h"

#include "tests/support/EngineDoubles.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <optional>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

const std::wstring kError = L"\r\nERROR : Error occurred while converting this item.";
const std::wstring kBlank = L"\r\n\r\n";

struct Copy {
    std::shared_ptr<ScriptedStore> sourceStore = ScriptedStore::create();
    std::shared_ptr<ScriptedFolder> source = sourceStore->root()->addChild(L"Inbox", FolderTypeMail);
    std::shared_ptr<RecordingTargetStore> targetStore = RecordingTargetStore::create();
    std::shared_ptr<RecordingTargetFolder> target = targetStore->root();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<RecordingLogger> logger = std::make_shared<RecordingLogger>();
    std::shared_ptr<RecordingCancel> cancel = std::make_shared<RecordingCancel>();

    ExportSummary run(ExportSummary given = {ExportFailed, 0, 0, WriteOk}, bool withPresenter = true) {
        return target->exportAssetsFrom(source, withPresenter ? presenter : nullptr, logger, cancel, given);
    }
};

}  // namespace

TEST(CopyLoop, CountsAndStatusesByWriteResults) {
    struct Case {
        const char* what;
        std::vector<int32_t> results;  // one per item
        int cancelAtPoll;              // 0: never
        ExportSummary expected;
        int itemsRead;  // nextAsset calls that returned an item
        std::wstring detailedLog;
    } cases[] = {
        {"no items", {}, 0, {ExportCompleted, 0, 0, WriteOk}, 0, L""},
        {"all written", {WriteOk, WriteOk}, 0, {ExportCompleted, 2, 0, WriteOk}, 2, L"m1" + kBlank + L"m2" + kBlank},
        {"failed and unopened items are skipped",
         {WriteOk, WriteFailed, WriteCouldNotOpen},
         0,
         {ExportCompletedWithErrors, 1, 2, WriteCouldNotOpen},
         3,
         L"m1" + kBlank + L"m2" + kError + kBlank + L"m3" + kError + kBlank},
        {"cancel after the first item",
         {WriteOk, WriteOk, WriteOk},
         1,
         {ExportCancelled, 1, 0, WriteOk},
         1,
         L"m1" + kBlank},
        {"cancel overrides an earlier error",
         {WriteFailed, WriteOk},
         1,
         {ExportCancelled, 0, 1, WriteFailed},
         1,
         L"m1" + kError + kBlank},
        {"a full target stops the copy",
         {WriteOk, WriteTargetFull, WriteOk},
         0,
         {ExportCompletedWithErrors, 2, 0, WriteTargetFull},
         2,
         L"m1" + kBlank + L"m2" + kBlank},
    };
    for (const auto& c : cases) {
        Copy copy;
        for (std::size_t i = 0; i < c.results.size(); ++i) {
            copy.source->addItem(L"m" + std::to_wstring(i + 1));
            copy.target->results.push_back(c.results[i]);
        }
        if (c.cancelAtPoll) {
            copy.cancel->cancelAtPoll(c.cancelAtPoll);
        }
        EXPECT_EQ(copy.run(), c.expected) << c.what;
        EXPECT_EQ(static_cast<int>(copy.target->written.size()), c.itemsRead) << c.what;
        // One read beyond the last item, except when the copy stopped early.
        const bool stoppedEarly = c.itemsRead < static_cast<int>(c.results.size());
        EXPECT_EQ(copy.source->nextAssetCalls, c.itemsRead + (stoppedEarly ? 0 : 1)) << c.what;
        EXPECT_EQ(copy.logger->detailed(), c.detailedLog) << c.what;
        EXPECT_EQ(copy.logger->brief(), L"") << c.what;
    }
}

TEST(CopyLoop, CallsPresenterLoggerAndCancelInOrderPerItem) {
    Copy copy;
    auto journal = std::make_shared<Journal>();
    copy.presenter->journal = copy.logger->journal = copy.cancel->journal = copy.target->journal = journal;
    copy.source->addItem(L"From : a\r\nDate : d\r\nSubject : s", 3);
    copy.source->addItem(L"second", 2);
    copy.target->results = {WriteFailed, WriteOk};

    EXPECT_EQ(copy.run(), (ExportSummary{ExportCompletedWithErrors, 1, 1, WriteOk}));
    const Journal expected{
        L"setCurrentTotal(5)",
        L"setCurrentLabel(Folder: Inbox)",
        L"advance(3)",
        L"setMessage(From : a\r\nDate : d\r\nSubject : s)",
        L"logD(From : a\r\nDate : d\r\nSubject : s)",
        L"write(From : a\r\nDate : d\r\nSubject : s)",
        L"logD(\r\nERROR : Error occurred while converting this item.)",
        L"logD(\r\n\r\n)",
        L"isCancelled(no)",
        L"advance(2)",
        L"setMessage(second)",
        L"logD(second)",
        L"write(second)",
        L"logD(\r\n\r\n)",
        L"isCancelled(no)",
    };
    EXPECT_EQ(*journal, expected);
}

TEST(CopyLoop, TypesThatDoNotFitFailBeforeAnythingIsRead) {
    Copy copy;
    copy.source->setFolderType(FolderTypeContacts);
    copy.source->addItem(L"contact");
    copy.target->setFolderType(FolderTypeMail);
    EXPECT_EQ(copy.run(), (ExportSummary{ExportFailed, 0, 0, WriteOk}));
    EXPECT_TRUE(copy.presenter->calls.empty());
    EXPECT_EQ(copy.source->nextAssetCalls, 0);
    EXPECT_TRUE(copy.logger->entries.empty());

    // A generic target takes any type.
    copy.target->setFolderType(FolderTypeGeneric);
    EXPECT_EQ(copy.run(), (ExportSummary{ExportCompleted, 1, 0, WriteOk}));
}

TEST(CopyLoop, StartsAfreshUnlessContinuingAFullTarget) {
    {
        // A continuation carries the given counts on and sets no total or label.
        Copy copy;
        copy.source->addItem(L"m1");
        EXPECT_EQ(copy.run({ExportCompletedWithErrors, 5, 2, WriteTargetFull}),
                  (ExportSummary{ExportCompletedWithErrors, 6, 2, WriteOk}));
        EXPECT_EQ(copy.presenter->calls, (std::vector<std::wstring>{L"advance(1)", L"setMessage(m1)"}));
    }
    {
        // Without a presenter a copy still starts from a fresh summary.
        Copy copy;
        copy.source->addItem(L"m1");
        EXPECT_EQ(copy.run({ExportFailed, 9, 9, WriteOk}, false), (ExportSummary{ExportCompleted, 1, 0, WriteOk}));
    }
    {
        // No callbacks at all: the copy runs to its end and logs nothing.
        Copy copy;
        copy.source->addItem(L"m1");
        copy.source->addItem(L"m2");
        EXPECT_EQ(copy.target->exportAssetsFrom(copy.source, nullptr, nullptr, nullptr, {}),
                  (ExportSummary{ExportCompleted, 2, 0, WriteOk}));
    }
}

TEST(CopyLoop, AnErrorKeepsTheCountsSoFar) {
    struct Case {
        const char* what;
        std::optional<std::size_t> readErrorAt;
        std::optional<std::size_t> writeErrorAt;
        ExportSummary counted;
        std::string message;
    } cases[] = {
        // The item whose write threw was not written: it counts as skipped.
        {"write error on the third item",
         std::nullopt,
         2,
         {ExportCompletedWithErrors, 1, 2, WriteFailed},
         "scripted write error"},
        {"read error on the second item", 1, std::nullopt, {ExportCompleted, 1, 0, WriteOk}, "scripted read error"},
    };
    for (const auto& c : cases) {
        Copy copy;
        for (int i = 1; i <= 3; ++i) {
            copy.source->addItem(L"m" + std::to_wstring(i));
        }
        copy.target->results = {WriteOk, WriteFailed};
        if (c.readErrorAt) {
            copy.source->throwAtItem(*c.readErrorAt);
        }
        if (c.writeErrorAt) {
            copy.target->throwAtWrite = *c.writeErrorAt;
        }
        try {
            copy.run();
            ADD_FAILURE() << c.what << ": no error";
        } catch (const CopyInterruptedError& e) {
            EXPECT_EQ(e.counted(), c.counted) << c.what;
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
            EXPECT_TRUE(e.cause()) << c.what;
        }
    }
}
