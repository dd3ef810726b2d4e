#pragma once

#include <QObject>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace brindlemark::app {

class UpdateChannel;

// Carries a worker's display values (labels, percentages, paths) to the GUI
// thread without flooding it: set() keeps only the latest value of each field
// and schedules at most one delivery at a time, and deliveries are spaced at
// least `minInterval` apart (the default allows 25 a second). Every value set
// is followed by a delivery that shows it or a later value of its field, so the
// last value is always shown, even when nothing is set after it.
//
// set(): any thread; it takes a short lock and returns, never waiting for the
// GUI. flush(): the receiver's thread; applies what is pending at once (at
// the end of a job, so its final values are on screen before a report).
// `apply` runs on the receiver's thread, once per field with a new value, in
// field order; nothing is applied once the receiver is gone.
class CoalescingPoster : public std::enable_shared_from_this<CoalescingPoster> {
public:
    using Apply = std::function<void(int field, const QVariant& value)>;

    static std::shared_ptr<CoalescingPoster> create(
        QObject* receiver, Apply apply, std::chrono::milliseconds minInterval = std::chrono::milliseconds(40));

    void set(int field, const QVariant& value);
    void flush();
    // Deliveries made so far (tests and benchmarks compare it with the sets).
    quint64 deliveries() const;

private:
    CoalescingPoster(QObject* receiver, Apply apply, std::chrono::milliseconds minInterval);
    void deliverWhenDue();
    void deliver();

    QObject* m_receiver;
    std::shared_ptr<UpdateChannel> m_channel;
    Apply m_apply;
    std::chrono::milliseconds m_minInterval;

    mutable std::mutex m_mutex;
    std::map<int, QVariant> m_pending;                       // guarded by m_mutex
    bool m_scheduled = false;                                // guarded by m_mutex
    quint64 m_deliveries = 0;                                // guarded by m_mutex
    std::chrono::steady_clock::time_point m_lastDelivery{};  // receiver's thread only
};

}  // namespace brindlemark::app
