// The pipeline of items made ahead, alone: the order it hands items out in
// whatever the jobs take, the bounds on what waits, an item bigger than the
// byte bound, and the end of its workers when it goes. The whole export with
// several threads is compared with one thread in ThreadCountEquivalenceTest.

#include "engine/model/ItemPipeline.h"

#include "engine/model/IAssetQueryResult.h"
#include "util/Utf8.h"
#include "tests/support/EngineDoubles.h"
#include "tests/support/ExportThreads.h"
#include "tests/support/TestDefaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

using namespace QuorvelMIMEEngineCommon;
using namespace brindlemark::testsupport;

namespace {

void raise(std::atomic<std::size_t>& highWater, std::size_t value) {
    std::size_t seen = highWater.load();
    while (value > seen && !highWater.compare_exchange_weak(seen, value)) {
    }
}

// Hands out jobs for `items` e-mails described "0", "1", ...; each job waits
// the time jobDelay gives for its index. Records how far the enumeration ran
// ahead of the items taken, how many jobs ran, and at most at once.
class RecordingJobSource : public IAssetJobSource {
public:
    explicit RecordingJobSource(int items, std::function<std::chrono::microseconds(int)> jobDelay = nullptr)
        : m_items(items), m_jobDelay(std::move(jobDelay)) {}

    AssetJob nextAssetJob() override {
        if (m_next >= m_items) {
            return {};
        }
        const int index = m_next++;
        raise(aheadHighWater, static_cast<std::size_t>(m_next - taken));
        return [this, index]() -> std::shared_ptr<IAssetQueryResult> {
            const std::size_t now = ++running;
            raise(runningHighWater, now);
            ++jobsRun;
            if (m_jobDelay) {
                std::this_thread::sleep_for(m_jobDelay(index));
            }
            --running;
            return std::make_shared<AssetQueryResult>(std::make_shared<ScriptedEmail>(std::to_wstring(index)), 1);
        };
    }

    // The copy's side: items taken so far (set by the test after each next()).
    int taken = 0;
    std::atomic<std::size_t> aheadHighWater{0};
    std::atomic<std::size_t> running{0};
    std::atomic<std::size_t> runningHighWater{0};
    std::atomic<int> jobsRun{0};

private:
    int m_items;
    std::function<std::chrono::microseconds(int)> m_jobDelay;
    int m_next = 0;
};

// Takes every item, checking that they come in enumeration order; returns how many.
int takeAllInOrder(ItemPipeline& pipeline, RecordingJobSource& source,
                   std::chrono::microseconds pause = std::chrono::microseconds(0)) {
    int expected = 0;
    while (const auto item = pipeline.next()) {
        EXPECT_EQ(item->asset()->description(), std::to_wstring(expected)) << "out of order";
        ++expected;
        source.taken = expected;
        std::this_thread::sleep_for(pause);
    }
    return expected;
}

ItemPipeline::Preparation handOn(std::size_t bytes = 0) {
    return [bytes](const std::shared_ptr<IAsset>& asset) { return ItemPipeline::Prepared{asset, bytes}; };
}

}  // namespace

TEST(ItemPipeline, HandsItemsOutInEnumerationOrderWhateverTheirJobsAndPreparationsTake) {
    for (int workers : {1, 2, 7}) {
        SCOPED_TRACE(workers);
        std::mt19937 salt(static_cast<unsigned>(workers));
        std::vector<std::chrono::microseconds> delays;
        for (int i = 0; i < 300; ++i) {
            delays.emplace_back(salt() % 400);
        }
        RecordingJobSource source(300, [&](int index) { return delays[static_cast<std::size_t>(index)]; });
        ItemPipeline::Limits limits = ItemPipeline::limitsFor(workers);
        const auto prepare = [&](const std::shared_ptr<IAsset>& asset) {
            std::this_thread::sleep_for(delays[static_cast<std::size_t>(std::stoi(wideToUtf8(asset->description())))] /
                                        2);
            return ItemPipeline::Prepared{asset, 1};
        };
        ItemPipeline pipeline(source, prepare, limits);
        EXPECT_EQ(takeAllInOrder(pipeline, source), 300);
        EXPECT_EQ(pipeline.next(), nullptr) << "the end stays the end";
        EXPECT_LE(source.runningHighWater.load(), static_cast<std::size_t>(workers));
    }
}

TEST(ItemPipeline, NoMoreItemsWaitThanTheItemBound) {
    const struct {
        int workers;
        std::size_t maxItems;
    } cases[] = {{1, 1}, {2, 3}, {4, 16}, {7, 28}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxItems);
        RecordingJobSource source(200);
        ItemPipeline pipeline(source, handOn(), {c.workers, c.maxItems, std::size_t(1) << 30});
        // The copy is slow: the workers could run far ahead if nothing held them.
        EXPECT_EQ(takeAllInOrder(pipeline, source, std::chrono::microseconds(200)), 200);
        // Waiting: the items handed out by the enumeration and not yet taken,
        // beside the one being handed to the copy.
        EXPECT_LE(source.aheadHighWater.load(), c.maxItems + 1);
        EXPECT_GE(source.aheadHighWater.load(), c.maxItems) << "the window never filled: the test shows nothing";
    }
}

// Items of known prepared size S, a copy slower than the workers: the
// prepared bytes waiting stay under the byte bound plus the items the workers
// had in hand when it was reached, a few items, not the whole window.
// Items queued but not made yet count against the bound, as big as the
// biggest made so far (before any is made, one per worker is queued).
TEST(ItemPipeline, ThePreparedBytesWaitingStayNearTheByteBound) {
    const std::size_t kItemBytes = 1000;
    const int kWorkers = 2;
    const std::size_t kMaxBytes = 4 * kItemBytes;
    RecordingJobSource source(120);
    std::atomic<std::size_t> held{0};
    std::atomic<std::size_t> heldHighWater{0};
    const auto prepare = [&](const std::shared_ptr<IAsset>& asset) {
        raise(heldHighWater, held += kItemBytes);
        return ItemPipeline::Prepared{asset, kItemBytes};
    };
    ItemPipeline pipeline(source, prepare, {kWorkers, 32, kMaxBytes});
    int taken = 0;
    while (const auto item = pipeline.next()) {
        held -= kItemBytes;
        source.taken = ++taken;
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    EXPECT_EQ(taken, 120);
    EXPECT_LE(heldHighWater.load(), kMaxBytes + kWorkers * kItemBytes);
}

TEST(ItemPipeline, AnItemBiggerThanTheByteBoundStillPasses) {
    for (int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        RecordingJobSource source(20);
        ItemPipeline pipeline(source, handOn(10u << 20), {workers, 8, 1u << 20});
        EXPECT_EQ(takeAllInOrder(pipeline, source), 20);
    }
}

// The copy stops early (a cancel): the pipeline goes at once, the jobs not
// started never run, and no worker is left.
TEST(ItemPipeline, GoingBeforeTheEndDropsWhatWaitsAndEndsEveryWorker) {
    const int threadsBefore = threadCountBeforeExport();
    RecordingJobSource source(500, [](int) { return std::chrono::microseconds(500); });
    {
        ItemPipeline pipeline(source, handOn(), ItemPipeline::limitsFor(4));
        EXPECT_GT(processThreadCount(), threadsBefore);
        for (int i = 0; i < 3; ++i) {
            ASSERT_NE(pipeline.next(), nullptr);
            source.taken = i + 1;
        }
    }
    EXPECT_EQ(processThreadCount(), threadsBefore);
    EXPECT_LE(source.jobsRun.load(), 3 + 16);
}

TEST(ItemPipeline, AnErrorOfAJobOrOfTheEnumerationComesOutAtItsPlace) {
    struct FailingSource : IAssetJobSource {
        int next = 0;
        bool enumerationFails = false;
        AssetJob nextAssetJob() override {
            const int index = next++;
            if (index == 7 && enumerationFails) throw std::runtime_error("listing");
            return [index]() -> std::shared_ptr<IAssetQueryResult> {
                if (index == 7) throw std::runtime_error("job");
                return std::make_shared<AssetQueryResult>(std::make_shared<ScriptedEmail>(std::to_wstring(index)), 1);
            };
        }
    };
    for (bool enumerationFails : {false, true}) {
        SCOPED_TRACE(enumerationFails);
        FailingSource source;
        source.enumerationFails = enumerationFails;
        ItemPipeline pipeline(source, handOn(), ItemPipeline::limitsFor(3));
        for (int i = 0; i < 7; ++i) {
            const auto item = pipeline.next();
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->asset()->description(), std::to_wstring(i));
        }
        try {
            pipeline.next();
            ADD_FAILURE() << "item 7 did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), enumerationFails ? "listing" : "job");
        }
    }
}

TEST(ItemPipeline, TheThreadCountComesFromTheEnvironmentWhenItIsAWholeNumberOfAtLeastOne) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const struct {
        const char* value;
        int expected;
    } cases[] = {{"1", 1}, {"3", 3}, {"8", 8}, {"0", cores}, {"-2", cores}, {"", cores},
                 {"two", cores}, {"4x", cores}, {"100000", 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ScopedExportThreads scoped(1);
        ::setenv("BRINDLEMARK_EXPORT_THREADS", c.value, 1);
        EXPECT_EQ(exportThreadCount(), c.expected);
    }
    {
        const ScopedExportThreads scoped(1);
        ::unsetenv("BRINDLEMARK_EXPORT_THREADS");
        EXPECT_EQ(exportThreadCount(), cores);
    }
}
