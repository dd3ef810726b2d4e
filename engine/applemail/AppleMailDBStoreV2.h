#pragma once
// The Apple Mail library store of the V2 layout and its successors ("V3" to
// "V10" and later): accounts below the library version directory, mailboxes
// as ".mbox" directories whose messages lie in "Messages" directories below
// the mailbox's UUID-named children (or, in the first V2 libraries, in the
// mailbox's own "Messages" directory; in a mailbox with none of these, in its
// "mbox" file).

#include "engine/applemail/AppleMailDBStoreV1.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// A V2 mailbox. A mailbox is read as its own shape needs whatever the
// layout, so it reads its messages as AppleMailAssetFolderV1 does: its own
// "Messages" directory and the "Messages" directories below every UUID-named
// child of the mailbox, each directory once; with none of these, its "mbox"
// file when that holds messages. What exists on the way to a message
// directory but cannot be read is noted (noteUnreadable), and the search goes
// on.
class AppleMailAssetFolderV2 : public AppleMailAssetFolderV1 {
public:
    AppleMailAssetFolderV2(std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                           const std::shared_ptr<AssetFolderBase>& parent);
};

// The store of a V2-layout library (store kind 0). Its path is a library
// folder (the version directory read is the newest that holds a message, with
// the mailboxes the folder holds beside it), a version directory itself, one
// V2 mailbox chosen on its own, a folder that lies in a version directory (an
// account, a grouping folder, a renamed version directory: its directories
// are read as accounts of this layout), or any other folder, read as the
// older-layout store reads it; see readChosenFolder
// (engine/applemail/AppleMailLibraryFolder.h). A version directory or chosen
// folder that cannot be listed is noted on the root (the load does not fail).
class AppleMailDBStoreV2 : public AssetStoreBase {
public:
    // An empty name becomes "Apple Mail Database".
    AppleMailDBStoreV2(std::string path, std::wstring name);

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    bool supportsItemType(int32_t type) override;
};

// The walk below an account: ".mbox" directories become AppleMailAssetFolderV2
// children of parent, whatever else they hold ("mbox" too); inside a mailbox
// nothing else is looked at; elsewhere a directory that keeps its mail in an
// "mbox" file (keepsMailInMboxFile) is a mailbox named as the directory, and
// other directories become grouping folders, attached at once. A directory
// outside a mailbox that is a library folder (found below the chosen folder)
// is read as its layout reads it (readIfLibraryFolder). Names
// beginning with "." are passed by. A directory that cannot be listed and an
// entry whose kind cannot be read are noted on the folder of the directory
// they belong to (noteUnreadable). Never lets an error out: a failing entry
// and a directory that cannot be listed print "An exception occurred while
// populating Apple Mail DB Store." and the walk goes on; no directory is
// entered twice.
void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const boost::filesystem::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter,
                       const std::shared_ptr<ICancelable>& cancel);

namespace applemail {

void buildV2FolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                       const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited);

// True when directory is a V2 mailbox chosen on its own: a ".mbox" directory
// (any case), whatever it holds.
bool isLibraryMailboxV2(const fs::path& directory);

// When directory is a V2 mailbox (isLibraryMailboxV2) or a directory that
// keeps its mail in its "mbox" file, makes its AppleMailAssetFolderV2 (named
// as the directory, without ".mbox"), attaches it to parent, counts it and
// walks what lies inside it; true then. False, and nothing made, otherwise.
bool addMailboxV2(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                  const std::shared_ptr<AssetFolderBase>& parent, const std::shared_ptr<IProgressPresenter>& presenter,
                  const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

// The account level of this layout: a mailbox (addMailboxV2) is taken as a
// mailbox, any other directory is walked with buildV2FolderTree; an entry
// that fails prints "An exception occurred while populating Apple Mail DB
// Store.". visited must outlive the level.
AccountLevel versionAccounts(const std::weak_ptr<IAssetStoreMutable>& store,
                             const std::shared_ptr<IProgressPresenter>& presenter,
                             const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

}  // namespace applemail

}  // namespace QuorvelMIMEEngineCommon
