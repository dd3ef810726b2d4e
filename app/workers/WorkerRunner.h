#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace brindlemark::app {

// What a running job sees of its runner: the cancel request.
class WorkerContext {
public:
    explicit WorkerContext(std::shared_ptr<const std::atomic<bool>> cancel) : m_cancel(std::move(cancel)) {}
    bool isCancelled() const { return m_cancel->load(); }
    // The flag itself, for a cancel source that outlives this object.
    const std::shared_ptr<const std::atomic<bool>>& cancelFlag() const { return m_cancel; }

private:
    std::shared_ptr<const std::atomic<bool>> m_cancel;
};

// Runs one job at a time on a thread of its own: loading a source, running an
// export. The job reaches the GUI only through queued calls (UpdateChannel,
// CoalescingPoster) and learns of a cancel request by polling its context;
// the request is an atomic flag set on the GUI thread.
//
// GUI thread: start(), requestCancel(), isRunning(). When the job has
// returned, finished() is emitted on the GUI thread (after the job's own
// earlier posts to the runner's thread). An exception escaping the job is
// caught on the worker thread and ends the job; it never ends the process.
//
// Destroying the runner while a job runs sets the cancel flag and waits for
// the job: the application's quit path avoids that by waiting in the event loop.
class WorkerRunner : public QObject {
    Q_OBJECT
public:
    using Job = std::function<void(const WorkerContext&)>;

    explicit WorkerRunner(QObject* parent = nullptr);
    ~WorkerRunner() override;

    // Starts the job with a fresh cancel flag; false (nothing started) while
    // another job runs.
    bool start(Job job);
    // True from start() until finished() has been emitted.
    bool isRunning() const { return m_running; }
    // Sets the running job's cancel flag. The first request of a running
    // job is announced (cancelRequested), whoever makes it: a load's Cancel,
    // quitting, a store shown over a load.
    void requestCancel();
    bool isCancelRequested() const { return m_cancel && m_cancel->load(); }

signals:
    // The running job was asked to stop (emitted on the GUI thread, once a
    // job, from within requestCancel): its sheet shows that it is stopping.
    void cancelRequested();
    void finished();

private:
    void jobReturned();

    std::thread m_thread;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_running = false;
};

}  // namespace brindlemark::app
