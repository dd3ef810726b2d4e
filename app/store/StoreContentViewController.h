#pragma once

// The store view: the part of the main window that shows the loaded source.
// It owns the source store and the folder tree built from it, holds the
// export options (ignore empty folders, merge contacts, merge calendar), and
// loads a chosen source: the store is made and populated on the worker
// runner's thread while the loading sheet covers the window, and the tree is
// filled back on the GUI thread.
//
// Loading: one load at a time (a request while one runs is ignored), and the
// path already loaded is not loaded again (the tree and its ticks stay),
// unless its load noted something it could not read
// (unreadablePathsInTree): then it is loaded again as any other path, so that
// a folder the user has since been given the right to read is read. The
// worker never touches this
// object: it hands the populated store back to the GUI thread, which alone
// sets the loaded store. The old tree is cleared before the old store is
// released. A failed load shows "Error occurred while loading your email
// data.", worded by what is found at the chosen folder then (FolderAccess.h);
// so does a load whose chosen folder itself could not be listed (noted on the
// store's root: it went, or was refused, while it loaded), which leaves
// nothing loaded rather than a tree with nothing in it. The selection checks
// the chosen folder before the load starts (OpenDatabaseWindowController.h),
// so that a source loaded before stays; this check is for what changes in
// between. A load that finds no mailbox says so; a cancelled one shows nothing.
//
// GUI thread only.

#include "app/tree/TreeNode.h"
#include "engine/model/UnreadablePath.h"
#include "engine/sources/MailSourceStore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QProgressBar;
class QStackedWidget;
class QTreeView;
class QWidget;

namespace brindlemark::app {

class AppStateData;
class FolderViewController;
class LoadingProgressController;
class WorkerRunner;

class StoreContentViewController : public QObject {
    Q_OBJECT
public:
    StoreContentViewController(AppStateData& state, WorkerRunner& runner, QObject* parent = nullptr);
    ~StoreContentViewController() override;

    // The widget placed in the main window (owned by the window once placed).
    QWidget* view() const { return m_view; }
    FolderViewController* folderViewController() const { return m_folderViewController; }
    LoadingProgressController& loadingProgressController() const { return *m_loadingProgressController; }
    QTreeView* folderView() const { return m_folderView; }
    QCheckBox* ignoreEmptyFoldersBox() const { return m_ignoreBox; }
    QProgressBar* busyIndicator() const { return m_busy; }

    // Starts loading the source at `path`.
    void loadStore(const QString& path);
    // Keeps a store loaded elsewhere as the source and shows its tree, every
    // folder ticked. A load under way is cancelled and its result dropped.
    void showStore(const std::shared_ptr<qm::IAssetStore>& store);
    QString lastLoadRequest() const { return m_lastLoadRequest; }

    // The ticked folders of the tree, parent before children.
    std::vector<std::shared_ptr<ITreeNodeData>> getSelectedItems() const;

    const std::shared_ptr<qm::IAssetStore>& sourceAssetStore() const { return m_sourceAssetStore; }
    const TreeNodePtr& rootNode() const { return m_rootNode; }

    bool ignoreEmptyFolders() const { return m_ignoreEmptyFolders; }
    void setIgnoreEmptyFolders(bool ignore);
    bool hideIgnoreEmptyFolders() const { return m_hideIgnoreEmptyFolders; }
    bool folderLoading() const { return m_folderLoading; }
    bool mergeContacts() const { return m_mergeContacts; }
    void setMergeContacts(bool merge);
    bool mergeCalendar() const { return m_mergeCalendar; }
    void setMergeCalendar(bool merge);

    // Seams: the store maker (makeMailSourceStore, with the load's presenter
    // and cancel source, unless set) and a function run on the loading thread
    // at every progress report of a load.
    void setStoreMaker(qm::MailSourceStoreMaker makeStore) { m_makeStore = std::move(makeStore); }
    void setLoadReportHook(std::function<void()> hook) { m_reportHook = std::move(hook); }

signals:
    // A load was asked for (before it is known whether it starts).
    void loadRequested(const QString& path);
    // A load that started has ended, whatever its outcome; the tree is filled
    // and any alert is up.
    void loadFinished(int result);

private:
    // What the loading thread hands back.
    struct LoadOutcome {
        qm::MailSourceLoad load;
        bool storeMade = false;  // the maker returned a store (its kind is then known)
    };

    static void loadFolder(const std::string& path, const qm::MailSourceStoreMaker& makeStore,
                           const std::shared_ptr<qm::IProgressPresenter>& presenter,
                           const std::shared_ptr<qm::ICancelable>& cancel, LoadOutcome& outcome);
    void loadEnded(const QString& path, LoadOutcome& outcome);
    // Fills the tree from the loaded store; false when it holds no mailbox.
    bool loadFolderView();
    void closeAndDrop(std::shared_ptr<qm::IAssetStore> store);
    void releaseSource();
    void setFolderLoading(bool loading);
    void setHideIgnoreEmptyFolders(bool hide);
    void showLoadFailure(const QString& path);
    void showNoMailbox(const QString& path);
    // After a load whose tree holds folders of which something could not be
    // read (IAssetFolder::unreadablePaths): one alert that names each path
    // with the system's reason, in tree order (the first few dozen, then how
    // many more), and says that their mail will not be exported and that the
    // export's report names them; it guesses at permission only for those
    // whose reason is a refused permission. The tree stays loaded, also when
    // it holds no mailbox: this alert then stands for "no mailbox was found".
    void showUnreadable(const QString& path, const std::vector<qm::UnreadablePath>& unreadable);

    AppStateData& m_state;
    WorkerRunner& m_runner;
    FolderViewController* m_folderViewController;            // a child of this object
    LoadingProgressController* m_loadingProgressController;  // a child of this object
    QWidget* m_view;
    QStackedWidget* m_pages = nullptr;
    QTreeView* m_folderView = nullptr;
    QCheckBox* m_ignoreBox = nullptr;
    QCheckBox* m_mergeContactsBox = nullptr;
    QCheckBox* m_mergeCalendarBox = nullptr;
    QProgressBar* m_busy = nullptr;

    qm::MailSourceStoreMaker m_makeStore;
    std::function<void()> m_reportHook;
    QString m_lastLoadRequest;
    std::shared_ptr<qm::IAssetStore> m_sourceAssetStore;
    bool m_loadSuperseded = false;  // showStore() during a load: its result is dropped
    TreeNodePtr m_rootNode;
    bool m_ignoreEmptyFolders = false;
    bool m_hideIgnoreEmptyFolders = false;
    bool m_folderLoading = false;
    bool m_mergeContacts = true;
    bool m_mergeCalendar = true;
};

}  // namespace brindlemark::app
