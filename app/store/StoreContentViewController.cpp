#include "app/store/StoreContentViewController.h"

#include "app/platform/AlertSheet.h"
#include "app/state/AppStateData.h"
#include "app/store/FolderAccess.h"
#include "app/store/LoadingProgress.h"
#include "app/tree/FolderViewController.h"
#include "app/workers/WorkerRunner.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"
#include "engine/model/UnreadablePathsInTree.h"

#include <QByteArray>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStringList>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace brindlemark::app {

namespace {

// True when a folder below `folder` is a mailbox (anything but a container).
bool holdsMailbox(const std::shared_ptr<qm::IAssetFolder>& folder) {
    if (!folder) return false;
    for (const auto& child : folder->children())
        if (child && (child->folderType() != qm::FolderTypeGeneric || holdsMailbox(child))) return true;
    return false;
}

// The unreadable paths an alert lists; the rest are counted.
constexpr std::size_t kListedUnreadablePaths = 30;

QCheckBox* addOptionBox(QHBoxLayout* row, const QString& title, const char* name, bool checked) {
    auto* box = new QCheckBox(title);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    row->addWidget(box);
    return box;
}

}  // namespace

StoreContentViewController::StoreContentViewController(AppStateData& state, WorkerRunner& runner, QObject* parent)
    : QObject(parent),
      m_state(state),
      m_runner(runner),
      m_folderViewController(new FolderViewController(this)),
      m_loadingProgressController(new LoadingProgressController(this)),
      m_view(new QWidget) {
    m_view->setObjectName(QStringLiteral("StoreContentView"));
    auto* layout = new QVBoxLayout(m_view);
    m_pages = new QStackedWidget(m_view);
    auto* hint =
        new QLabel(QStringLiteral("Choose Open to select your Apple Mail data,\n"
                                  "or drop its folder here."));
    hint->setTextFormat(Qt::PlainText);
    hint->setAlignment(Qt::AlignCenter);
    hint->setEnabled(false);
    m_pages->addWidget(hint);
    m_folderView = new QTreeView;
    m_folderView->setObjectName(QStringLiteral("FolderView"));
    m_pages->addWidget(m_folderView);
    m_folderViewController->setFolderView(m_folderView);
    layout->addWidget(m_pages, 1);

    auto* options = new QHBoxLayout;
    m_ignoreBox = addOptionBox(options, QStringLiteral("Ignore empty folders"), "IgnoreEmptyFoldersBox", false);
    m_mergeContactsBox = addOptionBox(options, QStringLiteral("Merge contacts"), "MergeContactsBox", true);
    m_mergeCalendarBox = addOptionBox(options, QStringLiteral("Merge calendar"), "MergeCalendarBox", true);
    options->addStretch(1);
    m_busy = new QProgressBar;
    m_busy->setObjectName(QStringLiteral("LoadingBusyIndicator"));
    m_busy->setRange(0, 0);
    m_busy->setMaximumWidth(120);
    m_busy->setVisible(false);
    options->addWidget(m_busy);
    layout->addLayout(options);

    // The boxes and the properties follow each other; the ignore-empty
    // property's change is what re-marks the tree.
    connect(m_ignoreBox, &QCheckBox::toggled, this, &StoreContentViewController::setIgnoreEmptyFolders);
    connect(m_mergeContactsBox, &QCheckBox::toggled, this, &StoreContentViewController::setMergeContacts);
    connect(m_mergeCalendarBox, &QCheckBox::toggled, this, &StoreContentViewController::setMergeCalendar);
    connect(m_loadingProgressController, &LoadingProgressController::cancelRequested, this, [this] {
        if (m_folderLoading) m_runner.requestCancel();
    });
    // A load asked to stop otherwise (quitting, a store shown meanwhile) shows
    // it on its sheet as after its own Cancel.
    connect(&m_runner, &WorkerRunner::cancelRequested, this, [this] {
        if (m_folderLoading) m_loadingProgressController->clickCancel();
    });
}

StoreContentViewController::~StoreContentViewController() {
    // The tree goes before the store it shows.
    m_folderViewController->clear();
    m_rootNode.reset();
}

void StoreContentViewController::setIgnoreEmptyFolders(bool ignore) {
    if (ignore == m_ignoreEmptyFolders) return;
    m_ignoreEmptyFolders = ignore;
    m_ignoreBox->setChecked(ignore);
    m_folderViewController->setIgnoreEmptyFolders(ignore);
    if (!m_rootNode) return;
    if (ignore)
        m_folderViewController->MarkEmptyChidrenForTreeNode(m_rootNode.get());
    else
        m_folderViewController->UnMarkEmptyChidrenForTreeNode(m_rootNode.get());
    m_folderViewController->invalidateView();
}

void StoreContentViewController::setMergeContacts(bool merge) {
    m_mergeContacts = merge;
    m_mergeContactsBox->setChecked(merge);
}

void StoreContentViewController::setMergeCalendar(bool merge) {
    m_mergeCalendar = merge;
    m_mergeCalendarBox->setChecked(merge);
}

void StoreContentViewController::setFolderLoading(bool loading) {
    m_folderLoading = loading;
    m_busy->setVisible(loading);
}

void StoreContentViewController::setHideIgnoreEmptyFolders(bool hide) {
    m_hideIgnoreEmptyFolders = hide;
    m_ignoreBox->setHidden(hide);
}

std::vector<std::shared_ptr<ITreeNodeData>> StoreContentViewController::getSelectedItems() const {
    std::vector<std::shared_ptr<ITreeNodeData>> items;
    m_folderViewController->getSelectedItems(nullptr, items);
    return items;
}

void StoreContentViewController::releaseSource() {
    // The tree holds the store's folders: it goes first.
    m_folderViewController->clear();
    m_rootNode.reset();
    m_pages->setCurrentIndex(0);
    closeAndDrop(std::move(m_sourceAssetStore));
}

void StoreContentViewController::closeAndDrop(std::shared_ptr<qm::IAssetStore> store) {
    if (!store) return;
    try {
        store->closeStore(nullptr, nullptr);
    } catch (...) {
        // A store that cannot close is dropped all the same.
    }
}

void StoreContentViewController::showStore(const std::shared_ptr<qm::IAssetStore>& store) {
    if (m_folderLoading) {
        m_loadSuperseded = true;
        m_runner.requestCancel();
    }
    if (store != m_sourceAssetStore) releaseSource();
    m_sourceAssetStore = store;
    if (store) loadFolderView();
}

void StoreContentViewController::loadStore(const QString& path) {
    m_lastLoadRequest = path;
    emit loadRequested(path);
    // One load at a time; the runner is also the export's.
    if (m_folderLoading || m_runner.isRunning()) return;

    // The path already loaded is not loaded again, and its ticks stay, unless
    // its load noted something it could not read: choosing it again, once the
    // user may read it, is how its mail is taken too.
    const std::string fsPath = QFile::encodeName(path).toStdString();
    if (m_sourceAssetStore && std::filesystem::path(m_sourceAssetStore->path()) == std::filesystem::path(fsPath) &&
        qm::unreadablePathsInTree(m_sourceAssetStore->rootFolder()).empty())
        return;

    releaseSource();
    setFolderLoading(true);
    // The sheet is up, and the load's cancel flag fresh, before the store is chosen.
    m_loadingProgressController->beginProgress(m_state.mainWindow());
    auto outcome = std::make_shared<LoadOutcome>();
    const qm::MailSourceStoreMaker makeStore = m_makeStore;  // empty: makeMailSourceStore
    const auto presenter = m_loadingProgressController->makePresenter(m_reportHook);
    const bool started = m_runner.start([fsPath, makeStore, presenter, outcome](const WorkerContext& context) {
        loadFolder(fsPath, makeStore, presenter, std::make_shared<LoadingCancelable>(context.cancelFlag()), *outcome);
    });
    if (!started) {
        m_loadingProgressController->endProgress();
        setFolderLoading(false);
        return;
    }
    connect(
        &m_runner, &WorkerRunner::finished, this, [this, path, outcome] { loadEnded(path, *outcome); },
        Qt::SingleShotConnection);
}

void StoreContentViewController::loadFolder(const std::string& path, const qm::MailSourceStoreMaker& makeStore,
                                            const std::shared_ptr<qm::IProgressPresenter>& presenter,
                                            const std::shared_ptr<qm::ICancelable>& cancel, LoadOutcome& outcome) {
    // Loading thread: touches only its arguments. The store made here reaches
    // the GUI thread through `outcome` once the job has returned. Choosing the
    // store reads the folder: it reports on the sheet and stops at Cancel.
    outcome.load = qm::loadMailSource(path, presenter, cancel, [&](const std::string& source) {
        qm::MailSourceChoice choice =
            makeStore ? makeStore(source) : qm::makeMailSourceStore(source, presenter, cancel);
        outcome.storeMade = choice.store != nullptr;
        return choice;
    });
}

void StoreContentViewController::loadEnded(const QString& path, LoadOutcome& outcome) {
    m_loadingProgressController->endProgress();
    if (m_loadSuperseded) {
        // A store was shown meanwhile: it stays, and this load's is dropped.
        m_loadSuperseded = false;
        closeAndDrop(std::move(outcome.load.store));
        setFolderLoading(false);
        emit loadFinished(qm::PopulateCancelled);
        return;
    }
    if (outcome.storeMade) {
        setHideIgnoreEmptyFolders(outcome.load.storeKind == qm::StoreKindAppleMailMailbox);
        m_state.setInteger(QString::fromLatin1(AppStateKeys::SourceFormatKey), outcome.load.storeKind);
    }
    const int result = outcome.load.result;
    if (result == qm::PopulateOk && outcome.load.store) {
        // The GUI thread alone sets the loaded store.
        m_sourceAssetStore = std::move(outcome.load.store);
        const bool holdsMailbox = loadFolderView();
        const std::vector<qm::UnreadablePath> unreadable = qm::unreadablePathsInTree(m_sourceAssetStore->rootFolder());
        // The chosen folder itself could not be listed (the engine notes it
        // on the root): it went, or was refused, between its choice and its
        // reading. Judged by what is found there now, that is a failed load,
        // with nothing to show but why. A folder that can be opened again
        // is a failed load only when nothing below it was read; otherwise its
        // listing failed part way, and the tree stays with the alert below.
        const std::filesystem::path chosen(QFile::encodeName(path).toStdString());
        const auto chosenNote = std::find_if(unreadable.begin(), unreadable.end(), [&](const auto& noted) {
            return std::filesystem::path(noted.path) == chosen;
        });
        FolderAccess found;
        if (chosenNote != unreadable.end()) {
            found = lookAtFolder(path);
            const auto rootFolder = m_sourceAssetStore->rootFolder();
            if (found.kind == FolderAccess::Readable && (!rootFolder || rootFolder->childCount() == 0)) {
                // The cause is the one met while it loaded.
                found = {isPermissionReason(chosenNote->reason) ? FolderAccess::Refused : FolderAccess::Failed,
                         QString::fromStdString(chosenNote->reason)};
            }
        }
        if (found.kind != FolderAccess::Readable) {
            releaseSource();
            beginLoadFailureAlert(m_state.mainWindow(), path, found);
        } else if (!unreadable.empty()) {
            // The tree stays, with or without a mailbox: an export of it
            // names what could not be read.
            showUnreadable(path, unreadable);
        } else if (!holdsMailbox) {
            // An empty tree would look like a loaded source with nothing in it.
            releaseSource();
            showNoMailbox(path);
        }
    } else {
        setFolderLoading(false);
        if (result != qm::PopulateCancelled) showLoadFailure(path);
    }
    emit loadFinished(result);
}

bool StoreContentViewController::loadFolderView() {
    m_rootNode = m_folderViewController->PopulateTreeForStore(m_sourceAssetStore);
    if (m_ignoreEmptyFolders) {
        m_folderViewController->MarkEmptyChidrenForTreeNode(m_rootNode.get());
        m_folderViewController->invalidateView();
    }
    m_pages->setCurrentIndex(1);
    if (!m_loadSuperseded) setFolderLoading(false);
    return holdsMailbox(m_sourceAssetStore->rootFolder());
}

void StoreContentViewController::showLoadFailure(const QString& path) {
    // The load gives no reason: the chosen folder, as it is now, says what it can.
    beginLoadFailureAlert(m_state.mainWindow(), path, lookAtFolder(path));
}

void StoreContentViewController::showNoMailbox(const QString& path) {
    beginAlertSheet(
        m_state.mainWindow(), QStringLiteral("No mailbox was found in the chosen folder."),
        QStringLiteral("%1 found no mailbox in\n%2\nIt reads an Apple Mail library folder (\"Library/Mail\", "
                       "with its \"V2\" or later version folder or in the older layout), one mailbox of "
                       "such a library (a folder ending in \".mbox\"), or a folder of mailboxes exported "
                       "from Apple Mail (folders ending in \".mbox\" that hold a file \"mbox\").")
            .arg(QCoreApplication::applicationName(), path));
}

void StoreContentViewController::showUnreadable(const QString& path,
                                                const std::vector<qm::UnreadablePath>& unreadable) {
    QStringList listed;
    for (std::size_t i = 0; i < unreadable.size() && i < kListedUnreadablePaths; ++i) {
        listed << QStringLiteral("%1 (%2)").arg(QFile::decodeName(QByteArray::fromStdString(unreadable[i].path)),
                                                QString::fromStdString(unreadable[i].reason));
    }
    if (unreadable.size() > kListedUnreadablePaths) {
        listed << QStringLiteral("and %1 more.").arg(unreadable.size() - kListedUnreadablePaths);
    }
    // Permission is guessed at only where it was refused: for all of them,
    // or for those whose reason says so.
    QStringList refusals;
    std::size_t refused = 0;
    for (const qm::UnreadablePath& one : unreadable) {
        if (!isPermissionReason(one.reason)) continue;
        ++refused;
        const QString words = QString::fromStdString(one.reason);
        if (!refusals.contains(words)) refusals << words;
    }
    const QString appName = QCoreApplication::applicationName();
    QString guess;
    if (refused == unreadable.size()) {
        guess = QStringLiteral(" A likely cause is that %1 lacks permission to read them; check that you can open "
                               "them.")
                    .arg(appName);
    } else if (refused > 0) {
        guess = QStringLiteral(" A likely cause for those marked \"%1\" is that %2 lacks permission to read them; "
                               "check that you can open them.")
                    .arg(refusals.join(QStringLiteral("\" or \"")), appName);
    }
    beginAlertSheet(m_state.mainWindow(), QStringLiteral("Some folders of your email data could not be read."),
                    QStringLiteral("%1 could not read these folders in\n%2\n\n%3\n\nThe mail in them will not be "
                                   "exported, and the report of an export names them.%4")
                        .arg(appName, path, listed.join(QLatin1Char('\n')), guess));
}

}  // namespace brindlemark::app
