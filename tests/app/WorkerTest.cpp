#include "app/window/MainWindowController.h"
#include "app/workers/CoalescingPoster.h"
#include "app/workers/UpdateChannel.h"
#include "app/workers/WorkerRunner.h"
#include "tests/app/support/AppHarness.h"

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace brindlemark::app;
using namespace brindlemark::apptest;
using namespace std::chrono_literals;

class QuitWhileWorkingTest : public AppTest {};

TEST_F(QuitWhileWorkingTest, ClosingTheWindowCancelsTheJobKeepsTheLoopRunningAndQuitsAfterIt) {
    ApplicationRoot& app = makeRoot();
    WorkerRunner& runner = app.workerRunner();
    std::atomic<bool> jobStarted{false}, sawCancel{false}, jobReturned{false};
    int quitsWhileJobRan = -1;
    ASSERT_TRUE(runner.start([&](const WorkerContext& context) {
        jobStarted = true;
        // A scripted job: it works until it is asked to stop, then takes a
        // moment to finish the item in hand.
        while (!context.isCancelled())
            std::this_thread::sleep_for(5ms);
        sawCancel = true;
        std::this_thread::sleep_for(300ms);
        jobReturned = true;
    }));
    EXPECT_FALSE(runner.start([](const WorkerContext&) {}));  // one job at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return jobStarted.load(); }));

    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        if (!jobReturned && quitCalls > 0) quitsWhileJobRan = quitCalls;
    });
    ticker.start(10);

    app.mainWindow().close();
    EXPECT_TRUE(app.mainWindow().isVisible());  // the close waits
    EXPECT_TRUE(runner.isCancelRequested());
    ASSERT_NE(app.mainWindowController().finishingSheet(), nullptr);
    EXPECT_TRUE(app.mainWindowController().finishingSheet()->isVisible());
    // A second request (Quit, a signal) while waiting changes nothing.
    app.mainWindowController().terminate();

    ASSERT_TRUE(QTest::qWaitFor([&] { return quitCalls > 0; }, 5000));
    EXPECT_TRUE(sawCancel);
    EXPECT_TRUE(jobReturned);
    EXPECT_EQ(quitsWhileJobRan, -1);
    EXPECT_GE(ticks, 10);  // the event loop ran while the job finished
    EXPECT_EQ(quitCalls, 1);
    EXPECT_FALSE(runner.isRunning());
}

TEST_F(QuitWhileWorkingTest, WithNoJobQuitIsImmediate) {
    ApplicationRoot& app = makeRoot();
    app.mainWindow().close();
    EXPECT_EQ(quitCalls, 1);
    EXPECT_EQ(app.mainWindowController().finishingSheet(), nullptr);
}

TEST(WorkerRunnerTest, AnExceptionEndsTheJobNotTheProcessAndTheRunnerCanStartAgain) {
    WorkerRunner runner;
    int finished = 0;
    QObject::connect(&runner, &WorkerRunner::finished, [&] { ++finished; });
    ASSERT_TRUE(runner.start([](const WorkerContext&) { throw std::runtime_error("disk gone"); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 1; }));
    std::atomic<bool> cancelledAtStart{true};
    ASSERT_TRUE(runner.start([&](const WorkerContext& context) { cancelledAtStart = context.isCancelled(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished == 2; }));
    EXPECT_FALSE(cancelledAtStart);  // each job gets a fresh flag
}

TEST(WorkerRunnerTest, TheFirstCancelRequestOfARunningJobIsAnnouncedOnce) {
    WorkerRunner runner;
    int announced = 0, finished = 0;
    QObject::connect(&runner, &WorkerRunner::cancelRequested, [&] { ++announced; });
    QObject::connect(&runner, &WorkerRunner::finished, [&] { ++finished; });
    runner.requestCancel();  // no job: nothing to stop
    EXPECT_EQ(announced, 0);
    for (int job = 1; job <= 2; ++job) {
        ASSERT_TRUE(runner.start([](const WorkerContext& context) {
            while (!context.isCancelled())
                std::this_thread::sleep_for(1ms);
        }));
        runner.requestCancel();
        runner.requestCancel();
        EXPECT_EQ(announced, job);
        EXPECT_TRUE(runner.isCancelRequested());
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == job; }));
    }
    runner.requestCancel();  // the job has returned
    EXPECT_EQ(announced, 2);
}

TEST(UpdateChannelTest, CallsRunInOrderOnTheReceiverAndAreDroppedOnceItIsGone) {
    auto receiver = std::make_unique<QObject>();
    auto channel = UpdateChannel::create(receiver.get());
    std::vector<int> seen;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            channel->post([&seen, i] { seen.push_back(i); });
    });
    worker.join();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 100; }));
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);

    // Posted, then the receiver goes before the loop runs: nothing runs.
    channel->post([&seen] { seen.push_back(-1); });
    receiver.reset();
    EXPECT_FALSE(channel->isOpen());
    channel->post([&seen] { seen.push_back(-2); });
    QTest::qWait(20);
    EXPECT_EQ(seen.size(), 100u);
}

TEST(CoalescingPosterTest, AFloodOfValuesGivesFewDeliveriesAndTheLastValueOfEachField) {
    QObject receiver;
    std::map<int, int> shown;
    int applied = 0;
    auto poster = CoalescingPoster::create(
        &receiver,
        [&](int field, const QVariant& value) {
            shown[field] = value.toInt();
            ++applied;
        },
        40ms);

    constexpr int kSets = 200000;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (int i = 1; i <= kSets; ++i) {
            poster->set(0, i);
            if (i % 1000 == 0) poster->set(1, i / 1000);
        }
    });
    // The GUI keeps running its loop while the worker posts.
    while (worker.joinable()) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        if (std::chrono::steady_clock::now() - start > 100ms || applied > 0) {
            worker.join();
        }
    }
    // Nothing is set after the last value: it still arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown[0] == kSets && shown[1] == kSets / 1000; }, 2000));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const auto maxDeliveries = 2 + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 40;
    EXPECT_LE(static_cast<long long>(poster->deliveries()), maxDeliveries);
    EXPECT_LT(applied, 1000);

    // flush() shows a pending value at once.
    poster->set(0, 7);
    poster->flush();
    EXPECT_EQ(shown[0], 7);
}

TEST(CoalescingPosterTest, NothingIsAppliedOnceTheReceiverIsGone) {
    auto receiver = std::make_unique<QObject>();
    int applied = 0;
    auto poster = CoalescingPoster::create(
        receiver.get(), [&](int, const QVariant&) { ++applied; }, 40ms);
    poster->set(0, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return applied == 1; }));
    poster->set(0, 2);  // within the interval: waits on a timer of the receiver
    receiver.reset();
    QTest::qWait(80);
    EXPECT_EQ(applied, 1);
}
