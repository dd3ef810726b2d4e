#include "app/workers/UpdateChannel.h"

#include <QMetaObject>

namespace brindlemark::app {

std::shared_ptr<UpdateChannel> UpdateChannel::create(QObject* receiver) {
    std::shared_ptr<UpdateChannel> channel(new UpdateChannel(receiver));
    // Runs on the receiver's thread inside its destructor, before its pending
    // queued calls are removed; a post under way finishes first (the mutex),
    // so no call is queued to a receiver that is going.
    std::weak_ptr<UpdateChannel> weak = channel;
    QObject::connect(
        receiver, &QObject::destroyed, receiver,
        [weak] {
            if (auto self = weak.lock()) {
                std::lock_guard lock(self->m_mutex);
                self->m_receiver = nullptr;
            }
        },
        Qt::DirectConnection);
    return channel;
}

UpdateChannel::UpdateChannel(QObject* receiver) : m_receiver(receiver) {}

void UpdateChannel::post(std::function<void()> call) {
    std::lock_guard lock(m_mutex);
    if (m_receiver) QMetaObject::invokeMethod(m_receiver, std::move(call), Qt::QueuedConnection);
}

bool UpdateChannel::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_receiver != nullptr;
}

}  // namespace brindlemark::app
