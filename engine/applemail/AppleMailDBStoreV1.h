#pragma once
// The Apple Mail library store of the older layout: one directory per
// account, mailboxes as directories ending ".mbox", ".imapmbox" or ".rssmbox",
// their messages the .emlx files of the mailbox's "Messages" directory.

#include "engine/applemail/AppleMailLayout.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetJobs.h"
#include "engine/model/AssetStoreBase.h"

#include <boost/filesystem/operations.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// The root of a library tree, an account, or a directory that only groups
// other folders. Holds no items.
class AppleAssetFolder : public AssetFolderBase {
public:
    AppleAssetFolder(int64_t itemCount, std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                     const std::shared_ptr<AssetFolderBase>& parent);

    void countItems() override;
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    void resetEnumeration() override;
    // Throws std::runtime_error("Not implemented."): a library is never a target.
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    // A message file: extension ".emlx" in any case, and a name that does not
    // begin with "." ("._1234.emlx" companions are no messages).
    bool isItemFile(const std::string& path) override;
};

// One mailbox of the older layout: counts and enumerates the .emlx files of
// its message directories; each becomes an EMLXEmailAsset.
class AppleMailAssetFolderV1 : public AppleAssetFolder, public IAssetJobSource {
public:
    AppleMailAssetFolderV1(std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                           const std::shared_ptr<AssetFolderBase>& parent);

    // Adds the message files of <path>/Messages to itemCount.
    void countItems() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next message file; its job reads it into an EMLXEmailAsset.
    AssetJob nextAssetJob() override;
    void resetEnumeration() override;

    const std::vector<boost::filesystem::path>& messagesDirs() const { return m_messagesDirs; }

protected:
    // Appends dir to the message directories and adds its message files to itemCount.
    void addMessagesDirectory(const boost::filesystem::path& dir);

    std::vector<boost::filesystem::path> m_messagesDirs;
    std::size_t m_messagesCursor = 0;
    std::optional<boost::filesystem::directory_iterator> m_entryIterator;
};

// The store of an older-layout library (store kind 0). A chosen folder that is
// itself one mailbox loads as a store holding that one mailbox.
class AppleMailDBStoreV1 : public AssetStoreBase {
public:
    // An empty name becomes "Apple Mail Database".
    AppleMailDBStoreV1(std::string path, std::wstring name);

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    bool supportsItemType(int32_t type) override;
};

// The walk below an account: mailboxes become AppleMailAssetFolderV1 children
// of parent (attached at once), other directories grouping folders (attached
// when something was found below them); other directories holding an entry
// "mbox" (mailbox exports) are left out with all below them. Never lets an
// error out; one failing entry hides nothing else, and no directory is
// entered twice.
void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const boost::filesystem::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel);

namespace applemail {

// buildAppleMailFolderTree with the walk's set of entered directories.
void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

// True when directory is an older-layout mailbox: a mailbox extension, not
// both "Messages" and "Messages<ext>" directories inside, and no entry "mbox"
// unless a "Messages" directory is there too (then that "mbox" is stale).
bool isLibraryMailboxV1(const fs::path& directory);

// The account level of both library layouts: every directory of `library`
// (not "MailData" in any case, not a dot name, not entered before) becomes an
// account folder below root, walked with walkAccount and attached when
// something was found below it. An error opening or reading `library` itself
// reaches the caller; an error of one account calls onEntryError and the walk
// goes on with the next.
void walkAccounts(const fs::path& library, const std::shared_ptr<AppleAssetFolder>& root,
                  const std::weak_ptr<IAssetStoreMutable>& store, const std::shared_ptr<ICancelable>& cancel,
                  VisitedDirectories& visited,
                  const std::function<void(const fs::path&, const std::shared_ptr<AppleAssetFolder>&)>& walkAccount,
                  const std::function<void()>& onEntryError);

}  // namespace applemail

}  // namespace QuorvelMIMEEngineCommon
