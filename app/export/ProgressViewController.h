#pragma once

// The export's progress sheet and the export run behind it. The sheet is
// shown on the main window with openSheet: the item in hand (message), the
// source path, the current folder's bar and label, the overall bar with its
// folder and item labels, and Cancel.
//
// Values reach the sheet through the seven posts, which any thread may call:
// each hands its value to a coalescing poster, which shows the latest value
// of each field on the GUI thread a few dozen times a second at most, never
// making the worker wait; endProgress shows the final values before the
// sheet closes. A percentage of no value (a null QVariant) clears its bar.
//
// Cancel: the button, Escape or the window's close button set the cancel
// flag (an atomic, read by the export worker between items) and the button
// then says the export is stopping, disabled; only endProgress closes the
// sheet. A cancel request to the runner while the export runs (quitting:
// the application is finishing) goes the same way: the sheet behind the
// finishing sheet says the export is stopping, its Cancel disabled.
//
// The export (doExport) runs on the worker runner: the GUI thread reads the
// workflow state and copies the engine folders of the ticked rows; the worker
// touches no Qt object and no tree node, runs runExport and writes its
// results into the state; back on the GUI thread the sheet closes and the
// step is reported complete. runExport has released the provider with its
// target stores and closed the log by then.
//
// GUI thread: doExport, beginProgress, endProgress, clickCancel, the setters
// and the accessors. Any thread: the posts, cancelProgress, runExportWork.

#include "engine/export/ExportRun.h"

#include "app/tree/TreeNode.h"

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

class AppStateData;
class CoalescingPoster;
class ProgressPresenterWrapper;
class WorkerRunner;
class WorkflowStepCompletionHandlerDelegate;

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

// The ticked rows, in tree order, as the workflow state holds them under
// SelectedItems.
using SelectedItemList = std::vector<std::shared_ptr<ITreeNodeData>>;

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
    explicit ProgressViewController(QObject* parent = nullptr);
    ~ProgressViewController() override;

    // Receiver of workflowStepCompleted at the end of each export.
    void setWorkflowStepHandler(WorkflowStepCompletionHandlerDelegate* handler) { m_workflowStepHandler = handler; }
    // The provider maker of the following exports (tests script their own).
    void setOutputStoreProviderMaker(qm::OutputStoreProviderMaker maker) { m_makeProvider = std::move(maker); }

    // Starts the export the state describes (ExportPath, TargetFormatKey,
    // SelectedItems, SourceFormatKey, MergeContacts, MergeCalendar) on the
    // runner with the sheet on the window. False, with nothing shown, when
    // the runner is busy.
    bool doExport(QWidget* window, AppStateData& state, WorkerRunner& runner);

    // The engine folders of the ticked rows, in their order; rows that give
    // no folder are left out.
    static std::vector<std::shared_ptr<qm::IAssetFolder>> foldersOf(const SelectedItemList& items);

    // Applies one posted value (GUI thread): runs the field's setter.
    void applyField(int field, const QVariant& value);
    // Shows every value posted so far at once (GUI thread).
    void flushPosts();

    // Opens the sheet on the window (nil: on no window) with open(); the
    // cancel flag and the Cancel button start afresh.
    void beginProgress(QWidget* window);
    // Closes the sheet and announces the end of the step (stepCompleted).
    void endProgress();

    // The export itself, on the worker thread: runs runExport with the
    // bridges (reset first). Never throws; an error that escapes gives status
    // ExportFailed with the reason in the brief text.
    static qm::ExportRunResult runExportWork(const ExportRequest& request,
                                             const std::shared_ptr<ProgressPresenterWrapper>& presenter,
                                             const std::shared_ptr<qm::ICancelable>& cancel,
                                             const qm::OutputStoreProviderMaker& makeProvider);
    // The same with this controller's bridges (the cancel source also
    // answers yes once `alsoCancelled` is set).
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
    // What the bridges share with the sheet.
    const std::shared_ptr<CoalescingPoster>& poster() const { return m_poster; }
    std::shared_ptr<const std::atomic<bool>> cancelFlag() const { return m_cancelProgress; }

    QDialog* progressWindowDetailed() const { return m_sheet; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QProgressBar* currentProgressBar() const { return m_currentBar; }
    QProgressBar* overallProgressBar() const { return m_overallBar; }

public slots:
    void clickCancel();

signals:
    // The export's step has ended: the sheet is closed, the results are in.
    void stepCompleted();
    // The export worker has started (tests wait for it).
    void exportStarted();

private:
    void post(int field, const QVariant& value);
    void buildSheet(QWidget* window);

    std::shared_ptr<CoalescingPoster> m_poster;
    std::shared_ptr<std::atomic<bool>> m_cancelProgress;
    WorkflowStepCompletionHandlerDelegate* m_workflowStepHandler = nullptr;
    qm::OutputStoreProviderMaker m_makeProvider = qm::makeOutputStoreProvider;

    QString m_progressMessage, m_filePath, m_currentProgressLabel, m_overallFoldersLabel, m_overallItemsLabel;
    QVariant m_currentProgressValue, m_overallProgressValue;

    // The running export's runner's cancel request to clickCancel.
    QMetaObject::Connection m_runnerCancel;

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

Q_DECLARE_METATYPE(brindlemark::app::SelectedItemList)
