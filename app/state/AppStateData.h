#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <mutex>

class QWidget;

namespace brindlemark::app {

// The keys of the workflow state, one per value handed from one step to the next.
namespace AppStateKeys {
inline constexpr char MailFolderPath[] = "MailFolderPath";    // string: the chosen source folder
inline constexpr char SourceFormatKey[] = "SourceFormatKey";  // integer: store kind of the loaded source
inline constexpr char SelectedItems[] = "SelectedItems";      // the ticked folders, in tree order
inline constexpr char MergeContacts[] = "MergeContacts";      // boolean
inline constexpr char MergeCalendar[] = "MergeCalendar";      // boolean
inline constexpr char TargetFormatKey[] = "TargetFormatKey";  // integer: 2, 12, 5 or 6
inline constexpr char ExportPath[] = "ExportPath";            // string: destination, then export root
inline constexpr char LogReportPath[] = "LogReportPath";      // string: "Detailed Log Report.txt"
inline constexpr char BriefReportPath[] = "BriefReportPath";  // string: the brief report TEXT itself
inline constexpr char ExportResult[] = "ExportResult";        // integer: ExportStatus of the last export

inline constexpr std::array<const char*, 10> All = {MailFolderPath,  SourceFormatKey, SelectedItems, MergeContacts,
                                                    MergeCalendar,   TargetFormatKey, ExportPath,    LogReportPath,
                                                    BriefReportPath, ExportResult};
}  // namespace AppStateKeys

// The workflow state: one dictionary from key to value that carries the
// user's choices and the results between the steps of the workflow.
//
// Threads: every accessor takes the object's mutex, so the GUI thread and a
// worker may read and write at the same time; a value read is a copy. The
// main window pointer is the exception: it is set and read on the GUI thread.
//
// One instance lives in the composition root; it records itself as the
// singleton when made and clears that record when it goes, so getSingleton()
// is null before the root exists and after it is gone.
class AppStateData {
public:
    AppStateData();
    ~AppStateData();
    AppStateData(const AppStateData&) = delete;
    AppStateData& operator=(const AppStateData&) = delete;

    static AppStateData* getSingleton();

    // The main window the workflow's sheets are attached to (GUI thread only).
    QWidget* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }

    // A copy of the whole dictionary.
    QVariantMap stateData() const;
    // Removes every entry. No step of the workflow sends it.
    void resetData();

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Typed reads: a missing key reads as the empty string, 0 or false.
    QString string(const QString& key) const;
    qint64 integer(const QString& key) const;
    bool boolean(const QString& key) const;
    void setString(const QString& key, const QString& value) { setValue(key, value); }
    void setInteger(const QString& key, qint64 value) { setValue(key, value); }
    void setBoolean(const QString& key, bool value) { setValue(key, value); }

    // Values of any registered type (the ticked folders, for one).
    template <class T>
    T object(const QString& key) const {
        return value(key).template value<T>();
    }
    template <class T>
    void setObject(const QString& key, const T& object) {
        setValue(key, QVariant::fromValue(object));
    }

private:
    mutable std::mutex m_mutex;
    QVariantMap m_stateData;
    QWidget* m_mainWindow = nullptr;
};

}  // namespace brindlemark::app
