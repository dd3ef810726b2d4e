#include "app/workers/WorkerRunner.h"

#include <QMetaObject>
#include <QtGlobal>

#include <exception>

namespace brindlemark::app {

WorkerRunner::WorkerRunner(QObject* parent) : QObject(parent) {}

WorkerRunner::~WorkerRunner() {
    if (m_thread.joinable()) {
        if (m_cancel) m_cancel->store(true);
        m_thread.join();
    }
}

bool WorkerRunner::start(Job job) {
    if (m_running) return false;
    if (m_thread.joinable()) m_thread.join();  // a job that returned, whose finish is still queued
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_running = true;
    WorkerContext context(m_cancel);
    m_thread = std::thread([this, job = std::move(job), context] {
        try {
            job(context);
        } catch (const std::exception& e) {
            qWarning("A background task ended with an error: %s", e.what());
        } catch (...) {
            qWarning("A background task ended with an unknown error.");
        }
        // The runner waits for this thread in its destructor, so it is alive here.
        QMetaObject::invokeMethod(
            this, [this] { jobReturned(); }, Qt::QueuedConnection);
    });
    return true;
}

void WorkerRunner::requestCancel() {
    if (!m_cancel || m_cancel->exchange(true)) return;
    if (m_running) emit cancelRequested();
}

void WorkerRunner::jobReturned() {
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
    emit finished();
}

}  // namespace brindlemark::app
