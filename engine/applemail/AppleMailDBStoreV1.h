#pragma once
// The Apple Mail library store of the older layout: one directory per
// account, mailboxes as directories ending ".mbox", ".imapmbox" or ".rssmbox",
// their messages the .emlx files of the mailbox's "Messages" directory (or,
// in a mailbox without one, the messages of its "mbox" file).

#include "engine/applemail/AppleMailLayout.h"
#include "engine/mbox/MboxItemReader.h"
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

// One mailbox of the older layout. Its messages are the .emlx files of its
// "Messages" directory; a mailbox without one keeps its mail in its file
// "mbox" (engine/applemail/AppleMailLayout.h, keepsMailInMboxFile), read as
// an mbox folder reads it (engine/mbox/MboxItemReader.h); an "mbox" beside
// "Messages" is stale and never read.
class AppleMailAssetFolderV1 : public AppleAssetFolder, public IAssetJobSource {
public:
    AppleMailAssetFolderV1(std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                           const std::shared_ptr<AssetFolderBase>& parent);

    // Finds the mailbox's messages: the message files of <path>/Messages,
    // added to itemCount; without that directory, an "mbox" file that holds
    // messages, not read ahead (itemCount -1, as an mbox folder's).
    void countItems() override;
    // The number of messages, as the library's other mailboxes count them:
    // the count of message files; for an mbox file, the messages it holds,
    // read through when first asked (by the export, never while the tree is
    // built), each message then advancing the progress by 1.
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next message: in a message directory, its job reads the file into
    // an EMLXEmailAsset; in an mbox file, as MboxItemReader gives it (an mbox
    // file that cannot be read throws SourceReadError).
    AssetJob nextAssetJob() override;
    void resetEnumeration() override;
    // Lets go of the open directory or file; the next call starts again.
    void releaseEnumeration() override;

    const std::vector<boost::filesystem::path>& messagesDirs() const { return m_messagesDirs; }
    // The mbox file the messages are read from; empty when they are .emlx files.
    const std::string& mboxFile() const { return m_mboxFile; }

protected:
    // Finds the messages of this mailbox directory as read in the layout:
    // its own "Messages" directory, and from V2 on the "Messages"
    // directories below its UUID-named children (each directory once);
    // without any of these, its "mbox" file when it holds messages.
    void findMessages(applemail::LibraryLayout layout);
    // Appends dir to the message directories and adds its message files to itemCount.
    void addMessagesDirectory(const boost::filesystem::path& dir);

    std::vector<boost::filesystem::path> m_messagesDirs;
    std::size_t m_messagesCursor = 0;
    std::optional<boost::filesystem::directory_iterator> m_entryIterator;

private:
    std::string m_mboxFile;
    int64_t m_mboxMessages = -1;                   // counted when first asked
    std::unique_ptr<MboxItemReader> m_mboxReader;  // made when the mbox file is read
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
// of parent (attached at once), and so do other directories that keep their
// mail in an "mbox" file (keepsMailInMboxFile; named as the directory); other
// directories become grouping folders (attached when something was found
// below them). A directory is never left out for the "mbox" it holds: what
// lies below it is walked as anywhere else. Never lets an error out; one
// failing entry hides nothing else, and no directory is entered twice.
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

// True when directory is an older-layout mailbox: a directory with a mailbox
// extension that does not hold both "Messages" and "Messages<ext>"
// directories (such a directory only groups: its "Messages<ext>" is the
// mailbox). Whatever else it holds ("mbox" too) does not change it.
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
