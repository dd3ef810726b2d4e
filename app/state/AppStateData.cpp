#include "app/state/AppStateData.h"

#include <atomic>

namespace brindlemark::app {

namespace {
std::atomic<AppStateData*> g_singleton{nullptr};
}

AppStateData::AppStateData() { g_singleton.store(this); }

AppStateData::~AppStateData() {
    AppStateData* self = this;
    g_singleton.compare_exchange_strong(self, nullptr);
}

AppStateData* AppStateData::getSingleton() { return g_singleton.load(); }

QVariantMap AppStateData::stateData() const {
    std::lock_guard lock(m_mutex);
    return m_stateData;
}

void AppStateData::resetData() {
    std::lock_guard lock(m_mutex);
    m_stateData.clear();
}

bool AppStateData::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_stateData.contains(key);
}

QVariant AppStateData::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_stateData.value(key);
}

void AppStateData::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(m_mutex);
    m_stateData.insert(key, value);
}

void AppStateData::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_stateData.remove(key);
}

QString AppStateData::string(const QString& key) const { return value(key).toString(); }

qint64 AppStateData::integer(const QString& key) const { return value(key).toLongLong(); }

bool AppStateData::boolean(const QString& key) const { return value(key).toBool(); }

}  // namespace brindlemark::app
