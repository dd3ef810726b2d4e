#include "engine/applemail/AppleMailDBStoreV2.h"

#include "engine/model/AssetCodes.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <iostream>
#include <stdexcept>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

void reportWalkError() { std::cout << "An exception occurred while populating Apple Mail DB Store." << std::flush; }

}  // namespace

// ---- AppleMailAssetFolderV2 ---------------------------------------------------

AppleMailAssetFolderV2::AppleMailAssetFolderV2(std::wstring name, std::string path,
                                               std::weak_ptr<IAssetStoreMutable> store,
                                               const std::shared_ptr<AssetFolderBase>& parent)
    : AppleMailAssetFolderV1(std::move(name), std::move(path), std::move(store), parent) {}

void AppleMailAssetFolderV2::countItems() {
    // The first V2 libraries kept a mailbox's messages in its own "Messages"
    // directory; later ones below its UUID-named children. Both are read, and
    // every UUID-named child is searched, not only the first one met. A
    // directory reached twice (a link) is read once.
    std::vector<fs::path> found;
    applemail::VisitedDirectories visited;
    const fs::path own = fs::path(m_path) / "Messages";
    if (walk::isDirectory(own) && visited.enter(own)) found.push_back(own);
    applemail::forEachEntry(fs::path(m_path), [&](const fs::directory_entry& entry) {
        try {
            if (applemail::isUuidName(applemail::entryName(entry))) {
                applemail::collectMessagesDirectories(entry.path(), found, visited);
            }
        } catch (...) {
            // One unreadable child hides nothing else.
        }
        return true;
    });
    for (const fs::path& dir : found)
        addMessagesDirectory(dir);
}

// ---- the walk ---------------------------------------------------------------

namespace applemail {

bool isLibraryMailboxV2(const fs::path& directory) {
    return equalsIgnoreCase(directory.extension().string(), ".mbox") && walk::isDirectory(directory) &&
           !isMailboxExportDirectory(directory, LibraryLayout::V2);
}

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited) {
    try {
        if (presenter) presenter->setCurrentLabel(pathToWide(directory));
        const bool opened = forEachEntry(directory, [&](const fs::directory_entry& entry) {
            if (cancelRequested(cancel)) return false;
            try {
                if (!fs::is_directory(entryStatus(entry))) return true;
                const std::string name = entryName(entry);
                if (!name.empty() && name[0] == '.') return true;  // "._" and "." names alike
                const fs::path& path = entry.path();
                const bool mailbox = equalsIgnoreCase(path.extension().string(), ".mbox");
                if (!mailbox && insideMailbox) return true;
                // A mailbox export is not read here; a stale "mbox" beside a
                // mailbox's messages is passed by.
                if (mailbox && isMailboxExportDirectory(path, LibraryLayout::V2)) return true;
                if (!visited.enter(path)) return true;  // a symlink back into the walk
                if (presenter) presenter->setCurrentLabel(pathToWide(path));
                if (mailbox) {
                    auto box =
                        std::make_shared<AppleMailAssetFolderV2>(pathToWide(path.stem()), path.string(), store, parent);
                    parent->addChildFolder(box);
                    box->countItems();
                    buildV2FolderTree(store, path, box, true, presenter, cancel, visited);
                } else {
                    auto group = std::make_shared<AppleAssetFolder>(-1, std::wstring(), path.string(), store, parent);
                    parent->addChildFolder(group);
                    buildV2FolderTree(store, path, group, false, presenter, cancel, visited);
                }
            } catch (...) {
                reportWalkError();  // and on with the next entry
            }
            return true;
        });
        if (!opened) reportWalkError();
    } catch (...) {
        reportWalkError();
    }
}

}  // namespace applemail

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter,
                       const std::shared_ptr<ICancelable>& cancel) {
    applemail::VisitedDirectories visited;
    visited.enter(directory);
    applemail::buildV2FolderTree(store, directory, parent, insideMailbox, presenter, cancel, visited);
}

// ---- AppleMailDBStoreV2 --------------------------------------------------------

AppleMailDBStoreV2::AppleMailDBStoreV2(std::string path, std::wstring name)
    : AssetStoreBase(std::move(path), name.empty() ? std::wstring(L"Apple Mail Database") : std::move(name),
                     StoreKindAppleMailLibrary) {}

bool AppleMailDBStoreV2::supportsItemType(int32_t type) { return type == FolderTypeMail; }

int32_t AppleMailDBStoreV2::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                     const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                     bool /*createRoot*/, bool recurse) {
    using namespace applemail;
    const std::weak_ptr<IAssetStoreMutable> self = selfLink();
    auto root = std::make_shared<AppleAssetFolder>(-1, L"Store Root", std::string(), self, nullptr);
    if (presenter) presenter->setFilePath(pathToWide(fs::path(m_path)));
    m_root = root;
    if (!recurse) {
        m_isLoaded = true;
        return PopulateOk;
    }

    try {
        const fs::path library(m_path);
        VisitedDirectories visited;
        if (const auto versionDir = findLibraryVersionDirectory(library)) {
            visited.enter(*versionDir);
            // An unreadable version directory fails the load.
            walkAccounts(
                *versionDir, root, self, cancel, visited,
                [&](const fs::path& directory, const std::shared_ptr<AppleAssetFolder>& account) {
                    applemail::buildV2FolderTree(self, directory, account, false, presenter, cancel, visited);
                },
                reportWalkError);
        } else if (isLibraryMailboxV2(library)) {
            // The chosen folder is one mailbox: the store holds it and what lies inside it.
            visited.enter(library);
            auto mailbox =
                std::make_shared<AppleMailAssetFolderV2>(pathToWide(library.stem()), library.string(), self, root);
            root->addChildFolder(mailbox);
            mailbox->countItems();
            applemail::buildV2FolderTree(self, library, mailbox, true, presenter, cancel, visited);
        } else {
            throw std::runtime_error("no library version directory");
        }
    } catch (...) {
        m_isLoaded = false;
        closeStore(presenter, reserved);
        return PopulateFailed;
    }

    return finishPopulate(cancel, presenter, reserved);
}

}  // namespace QuorvelMIMEEngineCommon
