#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <mutex>

namespace brindlemark::app {

// A way from a worker thread to one receiver object on the GUI thread.
// post() may be called from any thread and returns at once: the call runs
// later on the receiver's thread, in posting order, as a queued call bound to
// the receiver. Once the receiver is gone, calls not yet run are dropped
// and later posts do nothing, so a worker may outlive the window it reports to.
//
// Made on the receiver's thread; held by shared pointer by both sides.
class UpdateChannel {
public:
    static std::shared_ptr<UpdateChannel> create(QObject* receiver);

    void post(std::function<void()> call);
    bool isOpen() const;

private:
    explicit UpdateChannel(QObject* receiver);

    mutable std::mutex m_mutex;
    QObject* m_receiver;  // guarded by m_mutex; cleared when the receiver is destroyed
};

}  // namespace brindlemark::app
