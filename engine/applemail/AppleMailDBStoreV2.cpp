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

void AppleMailAssetFolderV2::countItems() { findMessages(applemail::LibraryLayout::V2); }

// ---- the walk ---------------------------------------------------------------

namespace applemail {

bool isLibraryMailboxV2(const fs::path& directory) {
    return equalsIgnoreCase(directory.extension().string(), ".mbox") && walk::isDirectory(directory);
}

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited) {
    try {
        if (presenter) presenter->setCurrentLabel(pathToWide(directory));
        boost::system::error_code listing;
        forEachEntry(
            directory,
            [&](const fs::directory_entry& entry) {
                if (cancelRequested(cancel)) return false;
                try {
                    const std::string name = entryName(entry);
                    if (!name.empty() && name[0] == '.') return true;  // "._" and "." names alike
                    const fs::path& path = entry.path();
                    const bool mailbox = equalsIgnoreCase(path.extension().string(), ".mbox");
                    // Inside a mailbox its messages are the mailbox's own business.
                    if (!mailbox && insideMailbox) return true;
                    if (!isDirectoryEntry(entry, noteOn(*parent))) return true;
                    if (!visited.enter(path)) return true;  // a symlink back into the walk
                    if (presenter) presenter->setCurrentLabel(pathToWide(path));
                    // A mailbox whatever else it holds ("mbox" too); another
                    // directory whose mail is in its "mbox" is a mailbox named as
                    // the directory, walked as a grouping directory.
                    if (mailbox || keepsMailInMboxFile(path, LibraryLayout::V2)) {
                        auto box = std::make_shared<AppleMailAssetFolderV2>(
                            pathToWide(mailbox ? path.stem() : path.filename()), path.string(), store, parent);
                        parent->addChildFolder(box);
                        box->countItems();
                        buildV2FolderTree(store, path, box, mailbox, presenter, cancel, visited);
                    } else {
                        auto group =
                            std::make_shared<AppleAssetFolder>(-1, std::wstring(), path.string(), store, parent);
                        parent->addChildFolder(group);
                        buildV2FolderTree(store, path, group, false, presenter, cancel, visited);
                    }
                } catch (...) {
                    reportWalkError();  // and on with the next entry
                }
                return true;
            },
            listing);
        if (listing) {
            noteOnce(*parent, directory, listing);
            reportWalkError();
        }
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
