#pragma once

// The export's progress sheet and the export run behind it. The sheet is a
// window-modal dialog on the main window: the item in hand (message), the
// source path, the current folder's bar and label, the overall bar with its
// folder and item labels, and Cancel.
//
// Values reach the sheet through the seven posts, which any thread may call:
// each hands its value to the poster, which applies it on the GUI thread
// later, in order, never waiting. A percentage of no value (a null QVariant)
// clears its bar.
//
// Cancel: the button, Escape or the window's close button set the cancel
// flag (an atomic, read by the export worker between items) and the button
// then says the export is stopping; only endProgress closes the sheet.
//
// GUI thread: beginProgress, endProgress, clickCancel, the setters and the
// accessors. Any thread: the posts, cancelProgress, runExportWork.

#include "engine/export/ExportRun.h"

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>


class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace brindlemark::app {

namespace qm = QuorvelMIMEEngineCommon;

// The sheet's values, in the order of the seven posts.
enum ProgressField : int {
    ProgressFieldMessage = 0,
    ProgressFieldFilePath,
    ProgressFieldCurrentLabel,
    ProgressFieldCurrentValue,
    ProgressFieldOverallFoldersLabel,
    ProgressFieldOverallItemsLabel,
    ProgressFieldOverallValue,
};

// What one export runs: the settings, the engine folders (copied on the GUI
// thread from the ticked tree nodes) and whether progress units are items.
struct ExportRequest {
    qm::ExportRunSettings settings;
    std::vector<std::shared_ptr<qm::IAssetFolder>> folders;
    bool exactCounts = true;
};

class ProgressViewController : public QObject {
    Q_OBJECT
public:
    // Hands one value to the GUI thread; called on any thread, never waits.
    using Poster = std::function<void(int field, const QVariant& value)>;

    explicit ProgressViewController(QObject* parent = nullptr);
    ~ProgressViewController() override;

    // Replaces the poster; the default queues each value to this object.
    void setPoster(Poster poster);
    // Applies one posted value (GUI thread): runs the field's setter.
    void applyField(int field, const QVariant& value);

    // Opens the sheet on the window (nil: on no window) with open(); the
    // cancel flag and the Cancel button start afresh.
    void beginProgress(QWidget* window);
    // Closes the sheet and announces the end of the step (stepCompleted).
    void endProgress();

    // The export itself, on the worker thread: runs runExport with this
    // controller's bridges (the cancel source also answers yes once
    // `alsoCancelled` is set). Never throws; an error that escapes gives
    // status ExportFailed with the reason in the brief text.
    qm::ExportRunResult runExportWork(const ExportRequest& request,
                                      std::shared_ptr<const std::atomic<bool>> alsoCancelled = {},
                                      const qm::OutputStoreProviderMaker& makeProvider = qm::makeOutputStoreProvider);

    // The seven posts.
    void postProgressMessage(const QString& text) { post(ProgressFieldMessage, text); }
    void postFilePath(const QString& text) { post(ProgressFieldFilePath, text); }
    void postCurrentProgressLabel(const QString& text) { post(ProgressFieldCurrentLabel, text); }
    void postCurrentProgressValue(const QVariant& percent) { post(ProgressFieldCurrentValue, percent); }
    void postOverallFoldersLabel(const QString& text) { post(ProgressFieldOverallFoldersLabel, text); }
    void postOverallItemsLabel(const QString& text) { post(ProgressFieldOverallItemsLabel, text); }
    void postOverallProgressValue(const QVariant& percent) { post(ProgressFieldOverallValue, percent); }

    // The shown values and their setters (GUI thread).
    QString progressMessage() const { return m_progressMessage; }
    QString filePath() const { return m_filePath; }
    QString currentProgressLabel() const { return m_currentProgressLabel; }
    QVariant currentProgressValue() const { return m_currentProgressValue; }
    QString overallFoldersLabel() const { return m_overallFoldersLabel; }
    QString overallItemsLabel() const { return m_overallItemsLabel; }
    QVariant overallProgressValue() const { return m_overallProgressValue; }
    void setProgressMessage(const QString& text);
    void setFilePath(const QString& text);
    void setCurrentProgressLabel(const QString& text);
    void setCurrentProgressValue(const QVariant& percent);
    void setOverallFoldersLabel(const QString& text);
    void setOverallItemsLabel(const QString& text);
    void setOverallProgressValue(const QVariant& percent);

    bool cancelProgress() const { return m_cancelProgress->load(); }

    QDialog* progressWindowDetailed() const { return m_sheet; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* currentProgressBar() const { return m_currentBar; }
    QProgressBar* overallProgressBar() const { return m_overallBar; }

public slots:
    void clickCancel();

signals:
    // The export's step has ended: the sheet is closed, the results are in.
    void stepCompleted();

private:
    void post(int field, const QVariant& value);
    void buildSheet(QWidget* window);

    Poster m_poster;
    std::shared_ptr<std::atomic<bool>> m_cancelProgress;

    QString m_progressMessage, m_filePath, m_currentProgressLabel, m_overallFoldersLabel, m_overallItemsLabel;
    QVariant m_currentProgressValue, m_overallProgressValue;

    QPointer<QDialog> m_sheet;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_pathLabel = nullptr;
    QLabel* m_currentLabel = nullptr;
    QProgressBar* m_currentBar = nullptr;
    QLabel* m_foldersLabel = nullptr;
    QLabel* m_itemsLabel = nullptr;
    QProgressBar* m_overallBar = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

}  // namespace brindlemark::app
