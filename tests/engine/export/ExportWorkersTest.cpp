// The worker threads of an export are made once and shared by the copies of
// all its folders: an export of many folders runs their items on the same
// few workers, a folder of one item is made on the copy's own thread, and
// no worker outlives the export.

#include "engine/eml/EMLEmailAsset.h"
#include "engine/export/ExportRun.h"
#include "engine/model/AssetJobs.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/ItemPipeline.h"
#include "util/Utf8.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExportThreads.h"
#include "tests/support/MboxFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;
namespace fs = boost::filesystem;

namespace {

// The threads that made items: each thread counts once, however often the
// system hands out its id again.
struct MakingThreads {
    const int serial = nextSerial();
    std::atomic<int> distinct{0};
    std::mutex mutex;
    std::set<std::thread::id> ids;

    static int nextSerial() {
        static std::atomic<int> serials{0};
        return ++serials;
    }
    void note() {
        thread_local int seenBy = 0;  // the serial of the record this thread last counted in
        if (seenBy != serial) {
            seenBy = serial;
            ++distinct;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ids.insert(std::this_thread::get_id());
    }
};

// A mail folder that hands out a job per message, as the disk sources do;
// each job notes the thread that runs it.
class JobFolder : public ScriptedFolder, public IAssetJobSource {
public:
    JobFolder(std::wstring name, const std::shared_ptr<ScriptedStore>& store, int messages, MakingThreads& threads)
        : ScriptedFolder(std::move(name), FolderTypeMail, store, store->root()),
          m_messages(messages),
          m_threads(threads) {
        setItemCount(messages);
        setProgressTotal(messages);
    }

    std::shared_ptr<IAssetQueryResult> nextAsset() override { return runNextAssetJob(*this); }
    void resetEnumeration() override { m_cursor = 0; }

    AssetJob nextAssetJob() override {
        if (m_cursor >= m_messages) {
            return {};
        }
        const std::string text = simpleMessage(wideToUtf8(name()) + " " + std::to_string(m_cursor++), "body\n");
        return [text, this]() -> std::shared_ptr<IAssetQueryResult> {
            m_threads.note();
            return std::make_shared<AssetQueryResult>(
                std::make_shared<EMLEmailAsset>(std::vector<char>(text.begin(), text.end())), 1);
        };
    }

private:
    int m_messages;
    MakingThreads& m_threads;
    int m_cursor = 0;
};

}  // namespace

TEST(ExportWorkers, TheFoldersOfAnExportShareItsWorkers) {
    constexpr int kThreads = 4;
    constexpr int kFolders = 40;
    TempDir tmp;
    for (int32_t format : {TargetFormatMbox, TargetFormatEmlMirrored}) {
        SCOPED_TRACE(format);
        MakingThreads threads;
        const auto store = ScriptedStore::create(L"Library", "/library");
        std::vector<std::shared_ptr<IAssetFolder>> folders;
        for (int n = 0; n < kFolders; ++n) {
            auto folder = std::make_shared<JobFolder>(L"Box " + std::to_wstring(n), store, 12, threads);
            store->root()->addChildFolder(folder);
            folders.push_back(folder);
        }
        const int threadsBefore = threadCountBeforeExport();
        const ScopedExportThreads scoped(kThreads);
        ExportRunSettings settings;
        settings.destination = (tmp.path() / std::to_string(format)).string();
        settings.targetFormat = format;
        fs::create_directories(settings.destination);
        const ExportRunResult result = runExport(settings, folders, nullptr, nullptr);

        EXPECT_EQ(result.summary.status, ExportCompleted) << wideToUtf8(result.briefText);
        EXPECT_EQ(result.summary.processedCount, kFolders * 12);
        // The copy's thread and at most its workers made the items: a set of
        // workers per folder would have made them on some hundred threads.
        EXPECT_LE(threads.distinct.load(), kThreads) << "the folders did not share the export's workers";
        EXPECT_GT(threads.distinct.load(), 1) << "the workers did not run";
        EXPECT_EQ(processThreadCount(), threadsBefore) << "a worker outlived the export";
    }
}

// A folder of one item gains nothing from the workers: its item is made on
// the copy's thread. With a second item, both go to the workers.
TEST(ExportWorkers, TheOnlyItemOfAFolderIsMadeOnTheCopysThread) {
    const auto store = ScriptedStore::create(L"Library", "/library");
    ExportWorkers workers(3);
    for (int items : {1, 2, 9}) {
        SCOPED_TRACE(items);
        MakingThreads threads;
        JobFolder folder(L"Box", store, items, threads);
        {
            ItemPipeline pipeline(folder, [](const std::shared_ptr<IAsset>& asset) { return ItemPipeline::Prepared{asset, 0}; },
                                  ItemPipeline::limitsFor(workers.size()), workers);
            int taken = 0;
            while (pipeline.next()) {
                ++taken;
            }
            EXPECT_EQ(taken, items);
        }
        const bool onCopysThread = threads.ids.count(std::this_thread::get_id()) == 1;
        EXPECT_EQ(onCopysThread, items == 1);
    }
}
