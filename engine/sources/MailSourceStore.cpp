#include "engine/sources/MailSourceStore.h"

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/applemail/AppleMailLayout.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"
#include "util/DirectoryWalk.h"
#include "util/Utf8.h"

namespace QuorvelMIMEEngineCommon {

namespace {

// A report of the first pass; one that fails stops nothing.
template <class Report>
void reportSafely(const std::shared_ptr<IProgressPresenter>& presenter, Report&& report) {
    if (!presenter) return;
    try {
        report(*presenter);
    } catch (...) {
    }
}

}  // namespace

MailSourceChoice makeMailSourceStore(const std::string& path, const std::shared_ptr<IProgressPresenter>& presenter,
                                     const std::shared_ptr<ICancelable>& cancel) {
    static const wchar_t kName[] = L"Apple Mail Database";
    MailSourceChoice choice;
    const std::wstring shown = utf8ToWide(path);
    reportSafely(presenter, [&](IProgressPresenter& p) { p.setFilePath(shown); });
    // The chosen folder is read first for a library version directory.
    reportSafely(presenter, [&](IProgressPresenter& p) { p.setCurrentLabel(shown); });
    if (cancelRequested(cancel)) return MailSourceChoice{};
    const walk::WalkStart start(path);
    choice.layout = applemail::findLibraryVersionDirectory(boost::filesystem::path(path))
                        ? MailSourceLibraryV2
                        : classifyMailSource(path, presenter, cancel);
    if (cancelRequested(cancel)) return MailSourceChoice{};
    switch (choice.layout) {
    case MailSourceMailboxExport:
        choice.store = std::make_shared<AppleMailArchiveStore>(path, kName);
        break;
    case MailSourceLibraryV2Mailbox:
    case MailSourceLibraryV2:
        choice.store = std::make_shared<AppleMailDBStoreV2>(path, kName);
        break;
    default:
        choice.store = std::make_shared<AppleMailDBStoreV1>(path, kName);
        break;
    }
    return choice;
}

MailSourceLoad loadMailSource(const std::string& path, const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel, const MailSourceStoreMaker& makeStore) {
    MailSourceLoad load;
    std::shared_ptr<IAssetStoreMutable> store;
    try {
        MailSourceChoice choice = makeStore ? makeStore(path) : makeMailSourceStore(path, presenter, cancel);
        load.layout = choice.layout;
        store = std::move(choice.store);
        if (store) {
            load.storeKind = store->storeKind();
            load.result = store->populate(presenter, cancel, nullptr, false, true);
        } else if (cancelRequested(cancel)) {
            load.result = PopulateCancelled;  // cancelled while the store was chosen
        }
    } catch (...) {
        load.result = PopulateFailed;
    }
    if (load.result == PopulateOk) {
        load.store = std::move(store);
    } else if (store) {
        try {
            store->closeStore(nullptr, nullptr);
        } catch (...) {
            // The store is dropped all the same.
        }
    }
    return load;
}

}  // namespace QuorvelMIMEEngineCommon
