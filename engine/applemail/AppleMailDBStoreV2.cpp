/*
 * Builds the folder tree of a V2-layout Apple Mail library store. populate makes the root folder
 * and, when recursing, hands the store's path to readChosenFolder with the V2 layout. addMailboxV2
 * and buildV2FolderTree call each other down the directory tree and share one VisitedDirectories
 * set, so no directory is entered twice. versionAccounts wraps the same two steps as callbacks for
 * an account-level walk. Failures inside the walk are printed through reportWalkError and never
 * thrown out.
 */
#include "engine/applemail/AppleMailDBStoreV2.h"

#include "engine/applemail/AppleMailLibraryFolder.h"
#include "engine/model/AssetCodes.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <iostream>
#include <stdexcept>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

namespace {

// Every swallowed walk failure prints this same text; no detail of the error is kept, and the
// flush writes it at once.
void reportWalkError() { std::cout << "An exception occurred while populating Apple Mail DB Store." << std::flush; }

}  // namespace

// ---- AppleMailAssetFolderV2 ---------------------------------------------------

AppleMailAssetFolderV2::AppleMailAssetFolderV2(std::wstring name, std::string path,
                                               std::weak_ptr<IAssetStoreMutable> store,
                                               const std::shared_ptr<AssetFolderBase>& parent)
    : AppleMailAssetFolderV1(std::move(name), std::move(path), std::move(store), parent) {}

// ---- the walk ---------------------------------------------------------------

namespace applemail {

bool isLibraryMailboxV2(const fs::path& directory) {
    // The extension test runs first, so the disk is only queried for names ending ".mbox" in any
    // case.
    return equalsIgnoreCase(directory.extension().string(), ".mbox") && walk::isDirectory(directory);
}

bool addMailboxV2(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                  const std::shared_ptr<AssetFolderBase>& parent, const std::shared_ptr<IProgressPresenter>& presenter,
                  const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited) {
    // A mailbox whatever else it holds ("mbox" too); another directory whose
    // mail is in its "mbox" is a mailbox named as the directory, walked as a
    // grouping directory.
    const bool named = isLibraryMailboxV2(directory);
    // A directory that is neither named ".mbox" nor holding a non-empty "mbox" without library
    // messages is left to the caller, which makes it a grouping folder.
    if (!named && !keepsMailInMboxFile(directory, LibraryLayout::V2)) return false;
    // Example: "Inbox.mbox" is named "Inbox" by its stem; a plain directory "Work" that keeps its
    // mail in "mbox" keeps the name "Work".
    auto box = std::make_shared<AppleMailAssetFolderV2>(pathToWide(named ? directory.stem() : directory.filename()),
                                                        directory.string(), store, parent);
    // The mailbox is attached before countItems and the walk, so a failure in either still leaves
    // it in the tree.
    parent->addChildFolder(box);
    box->countItems();
    // named becomes insideMailbox: below a ".mbox" mailbox only nested ".mbox" directories are
    // looked at, while below an mbox-file mailbox every subdirectory is.
    buildV2FolderTree(store, directory, box, named, presenter, cancel, visited);
    return true;
}

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited) {
    try {
        boost::system::error_code listing;
        const auto entries =
            enterWalkedDirectory(store, directory, parent, insideMailbox, presenter, cancel, visited, listing);
        if (!entries) return;  // read as the library folder it is
        for (const fs::directory_entry& entry : *entries) {
            if (cancelRequested(cancel)) break;
            try {
                const std::string name = entryName(entry);
                // Skipped before any disk query, so hidden entries never cost a status call.
                if (!name.empty() && name[0] == '.') continue;  // "._" and "." names alike
                const fs::path& path = entry.path();
                const bool mailbox = equalsIgnoreCase(path.extension().string(), ".mbox");
                // Inside a mailbox its messages are the mailbox's own business.
                if (!mailbox && insideMailbox) continue;
                // An entry whose kind cannot be read is noted on parent and skipped; a link to
                // nothing is skipped without a note.
                if (!isDirectoryEntry(entry, noteOn(*parent))) continue;
                // Tested only after the entry proved a directory, so plain files never enter the
                // visited set.
                if (!visited.enter(path)) continue;  // a symlink back into the walk
                if (presenter) presenter->setCurrentLabel(pathToWide(path));
                if (!addMailboxV2(store, path, parent, presenter, cancel, visited)) {
                    // A directory that is no mailbox becomes a grouping folder with id -1 and an
                    // empty name, and its contents are walked as lying outside any mailbox.
                    auto group = std::make_shared<AppleAssetFolder>(-1, std::wstring(), path.string(), store, parent);
                    parent->addChildFolder(group);
                    buildV2FolderTree(store, path, group, false, presenter, cancel, visited);
                }
            } catch (...) {
                reportWalkError();  // and on with the next entry
            }
        }
        // A listing error is only known once iteration ends, so it is noted once, after every
        // readable entry was handled.
        if (listing) {
            noteOnce(*parent, directory, listing);
            reportWalkError();
        }
    } catch (...) {
        // Catches what escapes the listing itself, so the walk never throws to its caller.
        reportWalkError();
    }
}

AccountLevel versionAccounts(const std::weak_ptr<IAssetStoreMutable>& store,
                             const std::shared_ptr<IProgressPresenter>& presenter,
                             const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited) {
    AccountLevel level;
    // store, presenter and cancel are copied into each callback, while visited is held by
    // reference, so both callbacks of one level share one visited set.
    level.takeMailbox = [=, &visited](const fs::path& directory, const std::shared_ptr<AssetFolderBase>& parent) {
        return addMailboxV2(store, directory, parent, presenter, cancel, visited);
    };
    level.walkAccount = [=, &visited](const fs::path& directory, const std::shared_ptr<AssetFolderBase>& account) {
        buildV2FolderTree(store, directory, account, false, presenter, cancel, visited);
    };
    level.onEntryError = reportWalkError;
    return level;
}

}  // namespace applemail

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter,
                       const std::shared_ptr<ICancelable>& cancel) {
    // A fresh visited set is used, with the starting directory entered first, so a link inside
    // that leads back to it is not walked again.
    applemail::VisitedDirectories visited;
    visited.enter(directory);
    applemail::buildV2FolderTree(store, directory, parent, insideMailbox, presenter, cancel, visited);
}

// ---- AppleMailDBStoreV2 --------------------------------------------------------

AppleMailDBStoreV2::AppleMailDBStoreV2(std::string path, std::wstring name)
    : AssetStoreBase(std::move(path), name.empty() ? std::wstring(L"Apple Mail Database") : std::move(name),
                     StoreKindAppleMailLibrary) {}

// Only mail folders are supported; every other item type gives false.
bool AppleMailDBStoreV2::supportsItemType(int32_t type) { return type == FolderTypeMail; }

int32_t AppleMailDBStoreV2::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                     const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                     bool /*createRoot*/, bool recurse) {
    using namespace applemail;
    const std::weak_ptr<IAssetStoreMutable> self = selfLink();
    // The root is made and stored before the recurse test, so a non-recursive populate still
    // leaves an empty root and reports success.
    auto root = std::make_shared<AppleAssetFolder>(-1, L"Store Root", std::string(), self, nullptr);
    if (presenter) presenter->setFilePath(pathToWide(fs::path(m_path)));
    m_root = root;
    if (!recurse) {
        m_isLoaded = true;
        return PopulateOk;
    }

    // An exception from readChosenFolder marks the store unloaded and closes it; otherwise
    // finishPopulate's result is returned.
    try {
        readChosenFolder(self, fs::path(m_path), root, LibraryLayout::V2, presenter, cancel);
    } catch (...) {
        m_isLoaded = false;
        closeStore(presenter, reserved);
        return PopulateFailed;
    }

    return finishPopulate(cancel, presenter, reserved);
}

}  // namespace QuorvelMIMEEngineCommon
