#include "app/defaults/UserDefaults.h"

namespace brindlemark::app {

UserDefaults::UserDefaults(const QString& settingsFilePath) : m_settings(settingsFilePath, QSettings::IniFormat) {}

QVariant UserDefaults::objectForKey(const QString& key) const {
    if (m_settings.contains(key)) return m_settings.value(key);
    return m_registered.value(key);
}

bool UserDefaults::synchronize() {
    m_settings.sync();
    return m_settings.status() == QSettings::NoError;
}

}  // namespace brindlemark::app
