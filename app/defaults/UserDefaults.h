#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace brindlemark::app {

// The user's persistent settings, in the manner of the platform's user
// defaults: a value the user has (kept in one INI file) wins; otherwise the
// registration domain's value applies; otherwise the key is missing, and a
// missing key reads as false, 0 or the empty string.
//
// The settings file is chosen by the composition root (the user's
// configuration folder for the program; a temporary file in tests), so no
// test touches the user's settings. GUI thread only.
class UserDefaults {
public:
    explicit UserDefaults(const QString& settingsFilePath);

    QString settingsFilePath() const { return m_settings.fileName(); }

    // Replaces the registration domain (not persisted).
    void registerDefaults(const QVariantMap& domain) { m_registered = domain; }
    const QVariantMap& registrationDomain() const { return m_registered; }

    QVariant objectForKey(const QString& key) const;
    bool boolForKey(const QString& key) const { return objectForKey(key).toBool(); }
    qint64 integerForKey(const QString& key) const { return objectForKey(key).toLongLong(); }
    QString stringForKey(const QString& key) const { return objectForKey(key).toString(); }

    void setObject(const QString& key, const QVariant& value) { m_settings.setValue(key, value); }
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void removeObjectForKey(const QString& key) { m_settings.remove(key); }

    // Writes pending changes to the file; false when the file cannot be written.
    bool synchronize();

private:
    QSettings m_settings;
    QVariantMap m_registered;
};

// Keys of the user defaults.
namespace DefaultsKeys {
inline constexpr char InitialToolTipDelay[] = "NSInitialToolTipDelay";            // milliseconds, set at start-up
inline constexpr char LicenseAgreed[] = "licenseAgreed";                          // true once the agreement is accepted
inline constexpr char MailLibraryFolderBookMark[] = "MailLibraryFolderBookMark";  // last library folder accepted
}  // namespace DefaultsKeys

}  // namespace brindlemark::app
