#include "engine/applemail/AppleMailLibraryFolder.h"

#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <memory>

namespace QuorvelMIMEEngineCommon {
namespace applemail {

LibraryFolder libraryFolderOf(const std::vector<fs::directory_entry>& entries) {
    LibraryFolder folder;
    if (const std::optional<fs::path> versionDir = highestVersionFolder(entries)) {
        folder.kind = LibraryFolder::Kind::Versioned;
        folder.versionDirectory = *versionDir;
    } else if (holdsMailData(entries)) {
        folder.kind = LibraryFolder::Kind::Older;
    }
    return folder;
}

void readLibraryFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& library,
                       const fs::path& versionDir, const std::shared_ptr<AssetFolderBase>& parent,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited) {
    visited.enter(versionDir);
    const AccountLevel accounts = versionAccounts(store, presenter, cancel, visited);
    walkAccounts(versionDir, parent, store, cancel, visited, accounts);
    if (versionDir == library) return;
    // Beside the version directories, the library folder may hold mailboxes a
    // user put there, in any shape.
    visited.enter(library);
    AccountLevel beside = olderLayoutAccounts(store, presenter, cancel, visited);
    beside.onEntryError = accounts.onEntryError;
    beside.passBy = [&library](const std::string& name) {
        return libraryVersionNumber(name).has_value() && isLibraryVersionFolder(library / name);
    };
    walkAccounts(library, parent, store, cancel, visited, beside);
}

bool readIfLibraryFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                         const std::vector<fs::directory_entry>& entries,
                         const std::shared_ptr<AssetFolderBase>& parent,
                         const std::shared_ptr<IProgressPresenter>& presenter,
                         const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited) {
    const LibraryFolder folder = libraryFolderOf(entries);
    switch (folder.kind) {
    case LibraryFolder::Kind::Versioned:
        readLibraryFolder(store, directory, folder.versionDirectory, parent, presenter, cancel, visited);
        return true;
    case LibraryFolder::Kind::Older:
        walkAccounts(directory, parent, store, cancel, visited, olderLayoutAccounts(store, presenter, cancel, visited));
        return true;
    case LibraryFolder::Kind::None:
        break;
    }
    return false;
}

std::optional<std::vector<fs::directory_entry>> enterWalkedDirectory(
    const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
    const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
    const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
    VisitedDirectories& visited, boost::system::error_code& listing) {
    if (presenter) presenter->setCurrentLabel(pathToWide(directory));
    std::vector<fs::directory_entry> entries = listEntries(directory, listing);
    if (!insideMailbox && readIfLibraryFolder(store, directory, entries, parent, presenter, cancel, visited)) {
        return std::nullopt;
    }
    return entries;
}

bool liesInLibraryData(const fs::path& chosen) {
    try {
        for (fs::path at = walk::realPathOf(chosen); !at.empty(); at = at.parent_path()) {
            const fs::path mailData = at / "MailData";
            if (walk::isDirectory(mailData) && searchForMessage(mailData) != MessageSearch::Message) return true;
            if (at == at.root_path()) break;
        }
    } catch (...) {
        // Nothing known of it: read as any folder.
    }
    return false;
}

namespace {

// A chosen folder below a mailbox (its "Messages", its UUID-named directory
// or a directory below that) that holds message directories: one mailbox with
// their messages, named as the nearest mailbox directory above the folder, or
// as the folder when there is none. Nothing is added when it holds none, nor
// for a folder that is no part of a mailbox (not named "Messages" or by a
// UUID, no mailbox directory above it): such a folder was searched whole
// already.
void addMessagesBelowMailbox(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& chosen,
                             const std::shared_ptr<AssetFolderBase>& root) {
    const std::string own = chosen.filename().string();
    bool partOfMailbox = equalsIgnoreCase(own, "Messages") || isUuidName(own);
    fs::path name = chosen.filename();
    for (fs::path above = chosen.parent_path(); !above.empty() && above != above.root_path();
         above = above.parent_path()) {
        if (isMailboxExtensionV1(above.extension().string())) {
            name = above.stem();
            partOfMailbox = true;
            break;
        }
    }
    if (!partOfMailbox) return;
    auto box = std::make_shared<AppleMailAssetFolderV1>(pathToWide(name), chosen.string(), store, root);
    box->readMessagesDirectoriesBelow();
    if (!box->messagesDirs().empty() || !box->unreadablePaths().empty()) root->addChildFolder(box);
}

}  // namespace

void readChosenFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& chosen,
                      const std::shared_ptr<AssetFolderBase>& root, LibraryLayout storeLayout,
                      const std::shared_ptr<IProgressPresenter>& presenter,
                      const std::shared_ptr<ICancelable>& cancel) {
    // A mailbox's attachments are the files of its messages, never mail.
    if (liesInMailboxAttachments(chosen)) return;
    const walk::WalkStart start(chosen);
    VisitedDirectories visited;
    visited.enter(chosen);

    boost::system::error_code listing;  // a failure is noted by the account level, which lists it again
    const std::vector<fs::directory_entry> entries = listEntries(chosen, listing);
    const LibraryFolder library = libraryFolderOf(entries);
    if (library.kind == LibraryFolder::Kind::Versioned) {
        readLibraryFolder(store, chosen, library.versionDirectory, root, presenter, cancel, visited);
        return;
    }
    if (isLibraryVersionFolder(chosen)) {
        // A version directory chosen itself is its own library.
        readLibraryFolder(store, chosen, chosen, root, presenter, cancel, visited);
        return;
    }
    // The chosen folder is one mailbox: the store holds it and what lies inside it.
    if (storeLayout == LibraryLayout::Older) {
        if (isLibraryMailboxV1(chosen) || keepsMailInMboxFile(chosen, LibraryLayout::Older)) {
            addMailboxV1(store, chosen, root, presenter, cancel, visited);
            return;
        }
    } else if (isLibraryMailboxV2(chosen) || keepsMailInMboxFile(chosen, LibraryLayout::V2)) {
        addMailboxV2(store, chosen, root, presenter, cancel, visited);
        return;
    }
    // A library of the older layout chosen itself is read at that layout's
    // account level by either store, as one found below the chosen folder is.
    if (storeLayout == LibraryLayout::V2 && library.kind == LibraryFolder::Kind::None && liesInLibraryData(chosen)) {
        walkAccounts(chosen, root, store, cancel, visited, versionAccounts(store, presenter, cancel, visited));
        return;
    }
    walkAccounts(chosen, root, store, cancel, visited, olderLayoutAccounts(store, presenter, cancel, visited));
    if (root->childCount() == 0 && root->unreadablePaths().empty() && !cancelRequested(cancel)) {
        addMessagesBelowMailbox(store, chosen, root);
    }
}

}  // namespace applemail
}  // namespace QuorvelMIMEEngineCommon
