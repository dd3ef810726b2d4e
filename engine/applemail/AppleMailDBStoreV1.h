#pragma once
// The Apple Mail library store of the older layout: one directory per
// account, mailboxes as directories ending ".mbox", ".imapmbox" or ".rssmbox",
// their messages the .emlx files of the mailbox's "Messages" directory (or,
// in a mailbox without one, the messages of its "mbox" file). What exists but
// cannot be read is noted on the folder it belongs to and never stops the
// rest of the load or of the export.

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
// "Messages" directory, and of the "Messages" directories below its
// UUID-named children when it has the V2 shape (a mailbox is read as its own
// shape needs, whatever the library around it); a mailbox without either
// keeps its mail in its file "mbox" (engine/applemail/AppleMailLayout.h,
// keepsMailInMboxFile), read as an mbox folder reads it
// (engine/mbox/MboxItemReader.h); an "mbox" beside them is stale and never
// read. A message file that is a link to nowhere is neither counted nor read.
// The export reads each message directory as it is then: a directory that
// gives fewer messages than the load counted in it has lost one the load
// showed (deleted or moved away since), and is named; one that gives more is
// read whole, no fault.
class AppleMailAssetFolderV1 : public AppleAssetFolder, public IAssetJobSource {
public:
    AppleMailAssetFolderV1(std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                           const std::shared_ptr<AssetFolderBase>& parent);

    // Finds the mailbox's messages: the message files of its own "Messages"
    // directory and of the "Messages" directories below its UUID-named
    // children (each directory once), added to itemCount; without any of
    // these, an "mbox" file that holds messages, not read ahead (itemCount
    // -1, as an mbox folder's). What exists but cannot be read (the mailbox
    // directory, a message directory or one on the way to it, an entry whose
    // kind cannot be read) is noted (noteUnreadable) and not read by the
    // export.
    void countItems() override;
    // The number of messages, as the library's other mailboxes count them:
    // the count of message files; for an mbox file, the messages it holds,
    // read through when first asked (by the export, never while the tree is
    // built), each message then advancing the progress by 1.
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next message: in a message directory, its job reads the file into
    // an EMLXEmailAsset; in an mbox file, as MboxItemReader gives it. A
    // message directory that can no longer be opened or read does not stop
    // the others, nor does one that gives fewer message files than the load
    // counted in it: once every message that can be read is given,
    // SourceReadError names each such directory (unreadableFolderLogText),
    // with the system's reason, or with both counts ("holds 2 messages, fewer
    // than the 3 counted when the mailbox was loaded"), as an mbox file that
    // cannot be read is reported. The counts are this enumeration's: a copy
    // that goes on in a fresh target goes on counting, and resetEnumeration
    // starts afresh.
    AssetJob nextAssetJob() override;
    void resetEnumeration() override;
    // Lets go of the open directory or file; the next call starts again.
    void releaseEnumeration() override;

    // In place of countItems, for a folder below a mailbox chosen on its
    // own (a "Messages" directory, a UUID-named directory or one below it):
    // the messages are those of the message directories found at or below
    // the folder's path (collectMessagesDirectories), each counted; what
    // cannot be read on the way is noted.
    void readMessagesDirectoriesBelow();

    const std::vector<boost::filesystem::path>& messagesDirs() const { return m_messagesDirs; }
    // The mbox file the messages are read from; empty when they are .emlx files.
    const std::string& mboxFile() const { return m_mboxFile; }

protected:
    // Appends dir to the message directories and adds its message files to
    // itemCount (kept as the directory's count, which the export checks); a
    // directory that cannot be listed is noted instead.
    void addMessagesDirectory(const boost::filesystem::path& dir);

    std::vector<boost::filesystem::path> m_messagesDirs;
    std::vector<int64_t> m_messagesCounted;  // the message files the load found in each of m_messagesDirs
    std::size_t m_messagesCursor = 0;
    std::optional<boost::filesystem::directory_iterator> m_entryIterator;

private:
    // Gives up the message directory in hand: the rest of it is lost to this
    // copy, said at the end of the enumeration.
    void dropMessagesDirectory(const boost::filesystem::path& dir, const boost::system::error_code& ec);
    // Done with the message directory in hand, read through: fewer messages
    // given than the load counted in it is said at the end of the
    // enumeration.
    void finishMessagesDirectory();

    std::string m_mboxFile;
    int64_t m_mboxMessages = -1;                   // counted when first asked
    std::unique_ptr<MboxItemReader> m_mboxReader;  // made when the mbox file is read
    std::wstring m_readFailures;  // the log text of each message directory that failed this enumeration
    // The messages given so far from m_messagesDirs[m_messagesCursor - 1],
    // while it is being read; empty when no directory is in hand or the one in
    // hand was dropped (named already).
    std::optional<int64_t> m_givenFromDir;
};

// The store of an older-layout library (store kind 0). A chosen folder that
// is a library folder of the V2 layout or later is read as one wherever it
// lies (readLibraryFolder). A chosen folder that is itself one mailbox (or
// keeps its mail in its "mbox" file) loads as a store holding that one
// mailbox; in any other chosen folder, a directory is an account unless it is
// a mailbox, so that an account folder, a grouping folder or a library with
// mailboxes beside its accounts is read whole. A chosen folder that holds no
// mailbox but message directories (a mailbox's "Messages", its UUID-named
// directory or a directory below that) loads as one mailbox holding their
// messages, named as the mailbox directory above it (else as the chosen
// folder); a mailbox's "Attachments" directory, or a folder below it, holds no
// mail. See readChosenFolder (engine/applemail/AppleMailLibraryFolder.h). A
// chosen folder that cannot be listed is noted on the root (the load does not
// fail).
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
// below them or something of them could not be read). A directory is never
// left out for the "mbox" it holds: what lies below it is walked as anywhere
// else. A directory outside a mailbox that is a library folder (found below
// the chosen folder) is read as its layout reads it (readIfLibraryFolder). A
// directory that cannot be listed and an entry whose kind cannot be read are noted on the folder of the directory they belong to
// (noteUnreadable, with the system's words for the failure); the walk goes
// on. Never lets an error out; one failing entry hides nothing else, and no
// directory is entered twice.
void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const boost::filesystem::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel);

namespace applemail {

// buildAppleMailFolderTree with the walk's set of entered directories. With
// insideMailbox (parent is the mailbox of directory), the mailbox's own data
// (isMailboxDataName: "Messages", "Attachments", UUID-named directories) is
// left to the mailbox, which reads its messages (and notes what it cannot):
// nothing below it is walked as mailboxes.
void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited,
                              bool insideMailbox = false);

// True when directory is an older-layout mailbox: a directory with a mailbox
// extension that does not hold both "Messages" and "Messages<ext>"
// directories (such a directory only groups: its "Messages<ext>" is the
// mailbox). Whatever else it holds ("mbox" too) does not change it.
bool isLibraryMailboxV1(const fs::path& directory);

// When directory is an older-layout mailbox (isLibraryMailboxV1) or a
// directory that keeps its mail in its "mbox" file, makes its mailbox folder
// (named as the directory, without a mailbox extension), attaches it to
// parent, counts it and walks what lies inside it; true then. False, and
// nothing made, for any other directory.
bool addMailboxV1(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                  const std::shared_ptr<AssetFolderBase>& parent, const std::shared_ptr<IProgressPresenter>& presenter,
                  const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

// Notes on folder what exists but could not be read (the path with the
// error's words for it); a path noted on the folder before is not noted again.
void noteOnce(AssetFolderBase& folder, const UnreadablePath& unreadable);
void noteOnce(AssetFolderBase& folder, const fs::path& path, const boost::system::error_code& ec);
// A sink that notes on folder (noteOnce); the folder must outlive it.
UnreadableSink noteOn(AssetFolderBase& folder);

// What the account level of a library store does with the directories it
// meets.
struct AccountLevel {
    // Takes a directory that is a mailbox (adds it below root with what lies
    // inside it) and says true; false for any other directory. Empty: none is.
    std::function<bool(const fs::path&, const std::shared_ptr<AssetFolderBase>& root)> takeMailbox;
    // Walks an account directory below its account folder.
    std::function<void(const fs::path&, const std::shared_ptr<AssetFolderBase>&)> walkAccount;
    // Called when one entry fails; the walk goes on. May be empty.
    std::function<void()> onEntryError;
    // Names passed by, besides Mail's own "MailData" and dot names. May be empty.
    std::function<bool(const std::string& name)> passBy;
};

// The account level of the older layout: a mailbox (addMailboxV1) is taken
// as a mailbox, any other directory is walked with buildAppleMailFolderTree.
// visited must outlive the level.
AccountLevel olderLayoutAccounts(const std::weak_ptr<IAssetStoreMutable>& store,
                                 const std::shared_ptr<IProgressPresenter>& presenter,
                                 const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

// The account level of both library layouts: every directory of `library`
// (not Mail's own "MailData" (isMailOwnData), not a dot name, not one
// level.passBy names, not entered before) that level.takeMailbox does not take as a mailbox
// becomes an account folder below root, walked with level.walkAccount and
// attached when something was found below it or something of it could not
// be read. An entry whose kind cannot be read becomes an account folder too,
// attached with that noted. A `library` that cannot be listed (in full) is
// noted on root, and what was read stays; an error of one entry calls
// level.onEntryError and the walk goes on with the next.
void walkAccounts(const fs::path& library, const std::shared_ptr<AssetFolderBase>& root,
                  const std::weak_ptr<IAssetStoreMutable>& store, const std::shared_ptr<ICancelable>& cancel,
                  VisitedDirectories& visited, const AccountLevel& level);

}  // namespace applemail

}  // namespace QuorvelMIMEEngineCommon
