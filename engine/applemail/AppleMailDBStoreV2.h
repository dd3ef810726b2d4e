#pragma once
// The Apple Mail library store of the V2 layout and its successors ("V3" to
// "V10" and later): accounts below the library version directory, mailboxes
// as ".mbox" directories whose messages lie in "Messages" directories below
// the mailbox's UUID-named children (or, in the first V2 libraries, in the
// mailbox's own "Messages" directory).

#include "engine/applemail/AppleMailDBStoreV1.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// A V2 mailbox: an AppleMailAssetFolderV1 whose message directories are its
// own "Messages" directory and the "Messages" directories below every
// UUID-named child of the mailbox, each directory once.
class AppleMailAssetFolderV2 : public AppleMailAssetFolderV1 {
public:
    AppleMailAssetFolderV2(std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                           const std::shared_ptr<AssetFolderBase>& parent);

    void countItems() override;
};

// The store of a V2-layout library (store kind 0). Its path is the folder that
// holds the version directory ("V2", "V10"...; the highest is read), or that
// version directory itself, or one V2 mailbox chosen on its own.
class AppleMailDBStoreV2 : public AssetStoreBase {
public:
    // An empty name becomes "Apple Mail Database".
    AppleMailDBStoreV2(std::string path, std::wstring name);

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    bool supportsItemType(int32_t type) override;
};

// The walk below an account: ".mbox" directories that are no mailbox exports
// become AppleMailAssetFolderV2 children of parent; inside a mailbox nothing
// else is looked at; elsewhere other directories become grouping folders,
// attached at once. Names beginning
// with "." are passed by. Never lets an error out: a failing entry prints
// "An exception occurred while populating Apple Mail DB Store." and the walk
// goes on with the next entry; no directory is entered twice.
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
// (any case) that is no mailbox export (an entry "mbox" beside a "Messages"
// or UUID-named directory is stale).
bool isLibraryMailboxV2(const fs::path& directory);

}  // namespace applemail

}  // namespace QuorvelMIMEEngineCommon
