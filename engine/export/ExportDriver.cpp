#include "engine/export/ExportDriver.h"

#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetStore.h"
#include "engine/model/ItemPipeline.h"
#include "util/Utf8.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace {

const std::wstring kStoreRuler(70, L'#');
const std::wstring kFolderHeadRuler(70, L'=');
const std::wstring kFolderFootRuler(70, L'-');
const std::wstring kTotalRuler(70, L'*');

std::wstring number(int64_t value) { return std::to_wstring(static_cast<long long>(value)); }

std::wstring statusLine(int32_t status) {
    switch (status) {
    case ExportCompleted:
        return L"\r\nOperation completed successfully.";
    case ExportCancelled:
        return L"\r\nOperation aborted.";
    case ExportCompletedWithErrors:
        return L"\r\nOperation completed with acceptable errors. Please see detailed log repot.";
    default:
        return L"\r\nOperation failed.";
    }
}

bool isExportedType(int32_t type) {
    return type == FolderTypeMail || type == FolderTypeContacts || type == FolderTypeCalendar;
}

// The root of a folder's tree: its store's root folder, or, when the store
// is gone or has none, the top of the folder's parent chain (the folder
// itself for a root).
std::shared_ptr<IAssetFolder> rootOf(const std::shared_ptr<IAssetFolder>& folder,
                                     const std::shared_ptr<IAssetStore>& store) {
    if (store) {
        if (std::shared_ptr<IAssetFolder> root = store->rootFolder()) {
            return root;
        }
    }
    std::shared_ptr<IAssetFolder> top = folder;
    while (std::shared_ptr<IAssetFolder> parent = top->parent()) {
        top = std::move(parent);
    }
    return top;
}

// Releases a source folder's enumeration when it goes.
class EnumerationRelease {
public:
    explicit EnumerationRelease(IAssetFolder& folder) : m_folder(folder) {}
    ~EnumerationRelease() {
        try {
            m_folder.releaseEnumeration();
        } catch (...) {
            // Nothing to release is no error of the export.
        }
    }
    EnumerationRelease(const EnumerationRelease&) = delete;
    EnumerationRelease& operator=(const EnumerationRelease&) = delete;

private:
    IAssetFolder& m_folder;
};

class Driver {
public:
    Driver(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ILogger>& logger,
           const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<IOutputStoreProvider>& provider)
        : m_presenter(presenter), m_logger(logger), m_cancel(cancel), m_provider(provider) {}

    ExportSummary run(const std::vector<std::shared_ptr<IAssetFolder>>& folders) {
        // The worker threads of the whole export: started by the first copy
        // that makes items ahead, shared by every folder's copy, ended before
        // the export returns.
        std::optional<ExportWorkers> workers;
        const int threads = exportThreadCount();
        if (threads > 1) {
            workers.emplace(threads - 1);
        }
        const ExportWorkers::Scope scope(workers ? &*workers : nullptr);
        try {
            exportFolders(folders);
        } catch (const CopyInterruptedError& error) {
            // The items handled before the error stay counted.
            m_summary.processedCount += error.counted().processedCount;
            m_summary.skippedCount += error.counted().skippedCount;
            reportUnknownError();
        } catch (...) {
            reportUnknownError();
        }
        try {
            writeTotals();
        } catch (...) {
            m_summary.status = ExportFailed;
        }
        m_summary.lastWriteResult = WriteOk;
        return m_summary;
    }

private:
    void log(const std::wstring& text, bool toBrief, bool toDetailed) {
        if (m_logger) {
            m_logger->logMessage(text, toBrief, toDetailed);
        }
    }
    void logBoth(const std::wstring& text) { log(text, true, true); }
    void logDetailed(const std::wstring& text) { log(text, false, true); }

    void reportUnknownError() {
        m_summary.status = ExportFailed;
        try {
            logBoth(L"\r\nUnknown error occurred during conversion.");
            logBoth(L"\r\n\r\n");
        } catch (...) {
            // The logger itself failed: the status still tells.
        }
    }

    void reportUnmappedFolder() {
        logBoth(L"\r\nFailed to map this folder.");
        m_summary.status = ExportFailed;
        logBoth(L"\r\n\r\n");
    }

    // Each unreadable part of a folder's source, in both logs; the export
    // ends completed with errors (a worse status stays).
    void reportUnreadable(const std::vector<UnreadablePath>& unreadable) {
        for (const UnreadablePath& path : unreadable) {
            logBoth(unreadableFolderLogText(path));
            if (m_summary.status == ExportCompleted) {
                m_summary.status = ExportCompletedWithErrors;
            }
        }
    }

    std::shared_ptr<IAssetFolderMutable> targetFor(const std::shared_ptr<IAssetFolder>& folder) {
        return m_provider ? m_provider->targetFolderFor(folder) : nullptr;
    }

    void exportFolders(const std::vector<std::shared_ptr<IAssetFolder>>& folders) {
        int64_t eligible = 0;
        int64_t total = 0;
        for (const auto& folder : folders) {
            if (folder && folder->folderType() != FolderTypeGeneric) {
                ++eligible;
                total += folder->progressTotal();
            }
        }
        if (m_presenter) {
            m_presenter->setOverallTotal(total);
        }

        // The roots whose notes are said already or by their own turn: those
        // selected themselves.
        std::unordered_set<const IAssetFolder*> rootsSaid;
        for (const auto& folder : folders) {
            if (folder) {
                rootsSaid.insert(folder.get());
            }
        }

        bool haveLastStore = false;
        const IAssetStore* lastStore = nullptr;
        int64_t index = 0;
        for (const auto& folder : folders) {
            if (m_summary.status == ExportFailed || m_summary.status == ExportCancelled) {
                break;
            }
            if (!folder) {
                continue;
            }
            const std::shared_ptr<IAssetStore> store = folder->store();
            const std::wstring storePath = store ? utf8ToWide(store->path()) : std::wstring();
            if (m_presenter) {
                m_presenter->setFilePath(storePath);
            }
            // What the load noted on the root of the folder's store (an entry
            // of the chosen directory, the chosen directory itself) is said
            // once, before the first selected folder of that store: a
            // selection of some mailboxes, or of the folders below the root,
            // leaves the root out.
            std::vector<UnreadablePath> rootUnreadable;
            const std::shared_ptr<IAssetFolder> root = rootOf(folder, store);
            if (root && rootsSaid.insert(root.get()).second) {
                rootUnreadable = root->unreadablePaths();
            }
            // What could not be read of a folder's source when it was loaded
            // is said, whatever the folder's type: a grouping folder that
            // could not be listed holds the mailboxes nobody saw.
            const std::vector<UnreadablePath> unreadable = folder->unreadablePaths();
            const bool exported = isExportedType(folder->folderType());
            if (!exported && unreadable.empty() && rootUnreadable.empty()) {
                continue;
            }
            if (!haveLastStore || store.get() != lastStore) {
                haveLastStore = true;
                lastStore = store.get();
                logBoth(kStoreRuler + L"\r\n");
                logBoth(L"Processing content from : " + storePath);
                logBoth(L"\r\n" + kStoreRuler + L"\r\n");
            }
            if (!rootUnreadable.empty()) {
                reportUnreadable(rootUnreadable);
                logBoth(L"\r\n\r\n");
            }
            if (!exported && unreadable.empty()) {
                continue;
            }
            if (!exported) {
                reportUnreadable(unreadable);
                logBoth(L"\r\n\r\n");
                continue;
            }

            logDetailed(L"\r\n" + kFolderHeadRuler);
            std::wstring head = L"\r\nStarted processing Folder: " + folder->name();
            if (folder->itemCount() != -1) {
                head += L"[" + number(folder->itemCount()) + L"]";
            }
            logBoth(head);
            logDetailed(L"\r\n" + kFolderHeadRuler + L"\r\n");

            reportUnreadable(unreadable);

            ++index;
            if (m_presenter) {
                m_presenter->setOverallLabel(L"Overall: Folders [ " + number(index) + L" / " + number(eligible) +
                                             L" ]");
            }
            exportFolder(folder);
        }
    }

    void exportFolder(const std::shared_ptr<IAssetFolder>& folder) {
        std::shared_ptr<IAssetFolderMutable> target = targetFor(folder);
        if (!target) {
            reportUnmappedFolder();
            return;
        }
        folder->resetEnumeration();
        // Whatever ends the copy (its end, a cancel, an error), the source lets
        // go of what its enumeration holds (an open file, a directory cursor):
        // an export of thousands of folders keeps none of them open.
        const EnumerationRelease releaseAfterCopy(*folder);
        ExportSummary result =
            target->exportAssetsFrom(folder, m_presenter, m_logger, m_cancel, {ExportFailed, 0, 0, WriteOk});

        // The target took no more: go on in a fresh target folder until the
        // source has no further item.
        while (result.status == ExportCompletedWithErrors && result.lastWriteResult == WriteTargetFull) {
            std::shared_ptr<IAssetFolderMutable> next = targetFor(folder);
            if (!next) {
                m_summary.processedCount += result.processedCount;
                m_summary.skippedCount += result.skippedCount;
                reportUnmappedFolder();
                return;
            }
            const ExportSummary given{ExportCompletedWithErrors, result.processedCount, result.skippedCount,
                                      WriteTargetFull};
            result = next->exportAssetsFrom(folder, m_presenter, m_logger, m_cancel, given);
            target = next;
            const bool noFurtherItem = result.processedCount == given.processedCount &&
                                       result.skippedCount == given.skippedCount && result.status == given.status;
            if (noFurtherItem) {
                result.lastWriteResult = WriteOk;
            }
            // A clean end clears the status the continuation set, never the
            // status of an item that was skipped.
            if (result.lastWriteResult == WriteOk && result.status == ExportCompletedWithErrors &&
                result.skippedCount == 0) {
                result.status = ExportCompleted;
            }
        }

        m_summary.processedCount += result.processedCount;
        m_summary.skippedCount += result.skippedCount;

        logDetailed(L"\r\n" + kFolderFootRuler);
        logDetailed(L"\r\nFinished processing Folder: " + folder->name());
        logBoth(L"\r\nProcessed Item Count: " + number(result.processedCount));
        if (result.skippedCount > 0) {
            logBoth(L"\r\nSkipped Item Count: " + number(result.skippedCount) +
                    L" (Please contact our Support Team for assistance.)");
        }
        logBoth(L"\r\nSaved As: " + target->displayPath());

        switch (result.status) {
        case ExportCompletedWithErrors:
            m_summary.status = ExportCompletedWithErrors;
            break;
        case ExportFailed:
            m_summary.status = ExportFailed;
            break;
        case ExportCancelled:
            m_summary.status = ExportCancelled;
            break;
        default:
            break;
        }
        logBoth(L"\r\n\r\n");
    }

    void writeTotals() {
        if (!m_logger) {
            return;
        }
        logBoth(L"\r\n" + kTotalRuler + L"\r\n");
        logBoth(L"Total Number Of Items processed: " + number(m_summary.processedCount));
        if (m_summary.skippedCount > 0) {
            logBoth(L"\r\nTotal Number Of Items skipped: " + number(m_summary.skippedCount) +
                    L" (Please contact our Support Team for assistance)");
        }
        std::wstring outputRoot;
        try {
            outputRoot = m_provider ? utf8ToWide(m_provider->outputRootPath()) : std::wstring();
        } catch (...) {
            reportUnknownError();
        }
        logDetailed(L"\r\nOutput Saved in: " + outputRoot);
        logBoth(statusLine(m_summary.status));
        logBoth(L"\r\n" + kTotalRuler + L"\r\n");
    }

    std::shared_ptr<IProgressPresenter> m_presenter;
    std::shared_ptr<ILogger> m_logger;
    std::shared_ptr<ICancelable> m_cancel;
    std::shared_ptr<IOutputStoreProvider> m_provider;
    ExportSummary m_summary{ExportCompleted, 0, 0, WriteOk};
};

}  // namespace

ExportSummary exportSelectedFolders(const std::shared_ptr<IProgressPresenter>& presenter,
                                    const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                                    const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                    const std::shared_ptr<IOutputStoreProvider>& provider) {
    return Driver(presenter, logger, cancel, provider).run(folders);
}

}  // namespace QuorvelMIMEEngineCommon
