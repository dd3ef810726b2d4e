#include "app/workers/CoalescingPoster.h"

#include "app/workers/UpdateChannel.h"

#include <QTimer>

namespace brindlemark::app {

std::shared_ptr<CoalescingPoster> CoalescingPoster::create(QObject* receiver, Apply apply,
                                                           std::chrono::milliseconds minInterval) {
    return std::shared_ptr<CoalescingPoster>(new CoalescingPoster(receiver, std::move(apply), minInterval));
}

CoalescingPoster::CoalescingPoster(QObject* receiver, Apply apply, std::chrono::milliseconds minInterval)
    : m_receiver(receiver),
      m_channel(UpdateChannel::create(receiver)),
      m_apply(std::move(apply)),
      m_minInterval(minInterval) {}

void CoalescingPoster::set(int field, const QVariant& value) {
    bool schedule = false;
    {
        std::lock_guard lock(m_mutex);
        m_pending[field] = value;
        if (!m_scheduled) {
            m_scheduled = true;
            schedule = true;
        }
    }
    if (schedule) m_channel->post([self = shared_from_this()] { self->deliverWhenDue(); });
}

void CoalescingPoster::deliverWhenDue() {
    const auto since = std::chrono::steady_clock::now() - m_lastDelivery;
    if (since >= m_minInterval) {
        deliver();
        return;
    }
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(m_minInterval - since);
    // Bound to the receiver: dropped with it.
    QTimer::singleShot(wait + std::chrono::milliseconds(1), m_receiver,
                       [self = shared_from_this()] { self->deliver(); });
}

void CoalescingPoster::deliver() {
    std::map<int, QVariant> pending;
    {
        std::lock_guard lock(m_mutex);
        pending.swap(m_pending);
        m_scheduled = false;
        if (pending.empty()) return;
        ++m_deliveries;
    }
    m_lastDelivery = std::chrono::steady_clock::now();
    for (const auto& [field, value] : pending)
        m_apply(field, value);
}

void CoalescingPoster::flush() { deliver(); }

quint64 CoalescingPoster::deliveries() const {
    std::lock_guard lock(m_mutex);
    return m_deliveries;
}

}  // namespace brindlemark::app
