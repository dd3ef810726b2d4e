/*
 * Builds the folder tree of an older-layout Apple Mail library and later gives the messages of
 * each mailbox folder in it. populate makes an empty root and hands the chosen folder to
 * readChosenFolder; the walk here (walkAccounts, then buildAppleMailFolderTree) turns directories
 * into account, grouping and mailbox folders. Each mailbox's countItems records its message
 * directories with the number of files found in each, or an "mbox" file. nextAssetJob later lists
 * those directories again, compares what it gives with the recorded counts, and throws one
 * SourceReadError at the end for every shortfall or read failure. A single VisitedDirectories set,
 * passed through every call, keeps any directory from being entered twice, and noteOnce records at
 * most one failure per path on each folder.
 */
#include "engine/applemail/AppleMailDBStoreV1.h"

#include "engine/applemail/AppleMailLibraryFolder.h"
#include "engine/applemail/EMLXEmailAsset.h"
#include "engine/model/AssetCodes.h"
#include "engine/model/ExportSummary.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <stdexcept>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

// ---- AppleAssetFolder ---------------------------------------------------------

AppleAssetFolder::AppleAssetFolder(int64_t itemCount, std::wstring name, std::string path,
                                   std::weak_ptr<IAssetStoreMutable> store,
                                   const std::shared_ptr<AssetFolderBase>& parent)
    : AssetFolderBase(itemCount, std::move(name), std::move(path), std::move(store), parent, false) {}

// Nothing to count: the item count stays what the constructor was given (-1 for the root, account
// and grouping folders made in this file).
void AppleAssetFolder::countItems() {}

int64_t AppleAssetFolder::progressTotal() { return m_itemCount; }

// Holds no items, so enumeration ends at the first call.
std::shared_ptr<IAssetQueryResult> AppleAssetFolder::nextAsset() { return {}; }

void AppleAssetFolder::resetEnumeration() {}

std::wstring AppleAssetFolder::itemFileName(const std::shared_ptr<IAsset>&) {
    throw std::runtime_error("Not implemented.");
}

// Only the last path component is tested, e.g. "/x/Messages/12.emlx" is judged as "12.emlx".
bool AppleAssetFolder::isItemFile(const std::string& path) {
    return applemail::isMessageFileName(fs::path(path).filename().string());
}

// ---- AppleMailAssetFolderV1 ---------------------------------------------------

AppleMailAssetFolderV1::AppleMailAssetFolderV1(std::wstring name, std::string path,
                                               std::weak_ptr<IAssetStoreMutable> store,
                                               const std::shared_ptr<AssetFolderBase>& parent)
    : AppleAssetFolder(0, std::move(name), std::move(path), std::move(store), parent) {
    // Marks the folder as holding mail, the only type the store's supportsItemType accepts.
    m_folderType = FolderTypeMail;
}

// The count here uses the same test as nextAssetJob (a message file name that is not a dangling
// link), so an unchanged directory later gives exactly the number counted.
void AppleMailAssetFolderV1::addMessagesDirectory(const fs::path& dir) {
    boost::system::error_code listing;
    int64_t found = 0;
    applemail::forEachEntry(
        dir,
        [&](const fs::directory_entry& entry) {
            if (applemail::isMessageFileName(applemail::entryName(entry)) && !applemail::leadsNowhere(entry)) ++found;
            return true;
        },
        listing);
    // On a listing error even a partial count is thrown away and the directory is not kept, so the
    // export never opens it.
    if (listing) {
        // Not read again by the export: the load has said it.
        applemail::noteOnce(*this, dir, listing);
        return;
    }
    // Both vectors grow together, so index i of m_messagesCounted is always the count for
    // m_messagesDirs[i]; finishMessagesDirectory relies on this.
    m_messagesDirs.push_back(dir);
    m_messagesCounted.push_back(found);
    m_itemCount += found;
}

void AppleMailAssetFolderV1::countItems() {
    using namespace applemail;
    const fs::path mailbox(m_path);
    // One listing of the mailbox tells where its messages are; the kind of
    // an entry is read only for the names that may hold them.
    std::optional<fs::path> own;
    std::vector<fs::path> uuidNamed;
    bool mboxEntry = false;
    bool unknownKind = false;  // an entry that may hold messages could not be read
    boost::system::error_code listing;
    forEachEntry(
        mailbox,
        [&](const fs::directory_entry& entry) {
            const std::string name = entryName(entry);
            // Only "Messages" and UUID-like names have their kind read; every other entry is
            // passed after checking whether it is named "mbox".
            const bool messages = name == "Messages";
            if (!messages && !isUuidName(name)) {
                mboxEntry = mboxEntry || name == "mbox";
                return true;
            }
            boost::system::error_code kindError;
            const fs::file_status kind = entryKind(entry, kindError);
            if (kindError) {
                // An entry that vanished between listing and reading its kind is passed silently;
                // any other failure sets unknownKind, which later blocks the "mbox" fallback
                // because messages may lie behind that entry.
                if (!isNothingThere(kindError)) {
                    noteOnce(*this, entry.path(), kindError);
                    unknownKind = true;
                }
            } else if (fs::is_directory(kind)) {
                if (messages) {
                    own = entry.path();
                } else {
                    uuidNamed.push_back(entry.path());
                }
            }
            return true;
        },
        listing);
    // A listing that fails partway is noted, but the entries already seen are still used below.
    if (listing) noteOnce(*this, mailbox, listing);

    // The mailbox's own "Messages" first, then those below its UUID-named
    // children, every one of them searched; a directory reached twice (a
    // link) is read once.
    std::vector<fs::path> found;
    VisitedDirectories visited;
    // The mailbox's own "Messages" enters the visited set first, so a UUID child that links back
    // to it does not add it a second time.
    if (own && visited.enter(*own)) found.push_back(*own);
    for (const fs::path& child : uuidNamed) {
        try {
            // Failures met below a child are noted on this mailbox through the sink rather than
            // thrown.
            collectMessagesDirectories(child, found, visited, noteOn(*this));
        } catch (...) {
            // One unreadable child hides nothing else.
        }
    }
    for (const fs::path& dir : found)
        addMessagesDirectory(dir);
    // The "mbox" file is considered only when no message directory and no unreadable candidate was
    // seen and an entry named "mbox" was listed; e.g. a mailbox holding just "mbox" and
    // "Info.plist" goes on.
    if (own || !uuidNamed.empty() || unknownKind || !mboxEntry) return;

    // No library messages: the "mbox" file is the only copy of the mailbox's
    // mail. An empty one holds none.
    const fs::path mbox = mailbox / "mbox";
    boost::system::error_code ec;
    // fs::status follows links, so an "mbox" link to a regular file counts as one.
    const fs::file_status kind = fs::status(mbox, ec);
    if (ec) {
        if (!isNothingThere(ec)) noteOnce(*this, mbox, ec);
        return;
    }
    // An "mbox" that is a directory or other non-regular file is ignored.
    if (!fs::is_regular_file(kind)) return;
    const boost::uintmax_t size = fs::file_size(mbox, ec);
    if (ec) {
        noteOnce(*this, mbox, ec);
    } else if (size > 0) {
        m_mboxFile = mbox.string();
        // -1 defers the count: progressTotal reads the file through when first asked.
        m_itemCount = -1;
    }
}

// Starts a fresh visited set and searches from the folder's own path, so the folder itself may be
// a message directory.
void AppleMailAssetFolderV1::readMessagesDirectoriesBelow() {
    std::vector<fs::path> found;
    applemail::VisitedDirectories visited;
    applemail::collectMessagesDirectories(fs::path(m_path), found, visited, applemail::noteOn(*this));
    for (const fs::path& dir : found)
        addMessagesDirectory(dir);
}

// Directory-based mailboxes report the count from the load; an mbox count is computed once and
// cached in m_mboxMessages.
int64_t AppleMailAssetFolderV1::progressTotal() {
    if (m_mboxFile.empty()) return m_itemCount;
    if (m_mboxMessages < 0) m_mboxMessages = MboxItemReader::countMessages(m_mboxFile);
    return m_mboxMessages;
}

// Only enumeration state is cleared; m_messagesDirs, m_messagesCounted and the mbox count from the
// load are kept for the next pass.
void AppleMailAssetFolderV1::resetEnumeration() {
    m_messagesCursor = 0;
    m_entryIterator.reset();
    m_givenFromDir.reset();
    m_mboxReader.reset();
    m_readFailures.clear();
}

void AppleMailAssetFolderV1::releaseEnumeration() { resetEnumeration(); }

std::shared_ptr<IAssetQueryResult> AppleMailAssetFolderV1::nextAsset() { return runNextAssetJob(*this); }

// Clearing m_givenFromDir stops finishMessagesDirectory from also reporting a count shortfall for
// the same directory, and resetting the iterator makes nextAssetJob move on to the next directory.
void AppleMailAssetFolderV1::dropMessagesDirectory(const fs::path& dir, const boost::system::error_code& ec) {
    m_entryIterator.reset();
    m_givenFromDir.reset();  // named with the system's reason: its count tells nothing more
    m_readFailures += unreadableFolderLogText(applemail::unreadablePath(dir, ec));
}

// Returns at once when no directory is in hand: before the first one is opened, or after one was
// dropped.
void AppleMailAssetFolderV1::finishMessagesDirectory() {
    if (!m_givenFromDir) return;
    const int64_t given = *m_givenFromDir;
    m_givenFromDir.reset();
    // The cursor was advanced when this directory was opened, so the one in hand is at cursor - 1;
    // m_givenFromDir is only set after that increment, so the index is never negative.
    const std::size_t at = m_messagesCursor - 1;
    const int64_t counted = m_messagesCounted[at];
    if (given >= counted) return;  // more is no loss: every message there was read
    // E.g. given 1 of 4 counted reads "holds 1 message, fewer than the 4 counted ...".
    const auto messages = [](int64_t n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); };
    m_readFailures += unreadableFolderLogText(
        {m_messagesDirs[at].string(), "holds " + messages(given) + ", fewer than the " + std::to_string(counted) +
                                          " counted when the mailbox was loaded"});
}

AssetJob AppleMailAssetFolderV1::nextAssetJob() {
    // A mailbox with an mbox file has no message directories, so this branch alone serves it.
    if (!m_mboxFile.empty()) {
        if (!m_mboxReader) m_mboxReader = std::make_unique<MboxItemReader>();
        // The load found the file: gone now, it is named, not an empty mailbox.
        return m_mboxReader->nextJob(m_mboxFile, MboxItemReader::Unit::Message, MboxItemReader::Missing::Error);
    }
    const fs::directory_iterator end;
    for (;;) {
        // Opens directories one after another until one has an entry left; a directory that is
        // empty or fails to open just passes to the next.
        while (!m_entryIterator || *m_entryIterator == end) {
            finishMessagesDirectory();
            if (m_messagesCursor >= m_messagesDirs.size()) {
                m_entryIterator.reset();
                if (!m_readFailures.empty()) {
                    // Said once, after every message that could be read.
                    std::wstring failures;
                    // Swapping empties m_readFailures before the throw, so a call after it finds
                    // the cursor at the end and nothing to report, and returns an empty job
                    // instead of throwing again.
                    failures.swap(m_readFailures);
                    throw SourceReadError(failures);
                }
                return {};
            }
            const fs::path& dir = m_messagesDirs[m_messagesCursor];
            ++m_messagesCursor;
            boost::system::error_code ec;
            // If opening fails, the error goes to ec and the directory is dropped right below.
            m_entryIterator.emplace(dir, ec);
            // Counting starts at zero for the new directory; a drop just after clears it again.
            m_givenFromDir = 0;
            if (ec) dropMessagesDirectory(dir, ec);
        }
        while (m_entryIterator && *m_entryIterator != end) {
            // The entry is copied before increment, because increment replaces what the iterator
            // refers to.
            const fs::directory_entry entry = **m_entryIterator;  // its kind as listed
            boost::system::error_code ec;
            m_entryIterator->increment(ec);
            // An increment failure drops the rest of the directory, but the entry already copied
            // is still given; m_givenFromDir is then empty, so it is not counted against the
            // directory.
            if (ec) dropMessagesDirectory(m_messagesDirs[m_messagesCursor - 1], ec);
            // A link to nowhere holds no message; it is passed by, as the count did.
            if (applemail::isMessageFileName(applemail::entryName(entry)) && !applemail::leadsNowhere(entry)) {
                if (m_givenFromDir) ++*m_givenFromDir;
                // The job captures the path string by value; the file is opened and parsed only
                // when the job runs.
                return [file = entry.path().string()]() -> std::shared_ptr<IAssetQueryResult> {
                    return std::make_shared<AssetQueryResult>(makeEmlxEmailAsset(file), 1);
                };
            }
        }
    }
}

// ---- the walk ---------------------------------------------------------------

namespace applemail {

// A linear search by path: the first failure noted for a path is the one kept.
void noteOnce(AssetFolderBase& folder, const UnreadablePath& unreadable) {
    for (const UnreadablePath& noted : folder.unreadablePaths()) {
        if (noted.path == unreadable.path) return;
    }
    folder.noteUnreadable(unreadable);
}

void noteOnce(AssetFolderBase& folder, const fs::path& path, const boost::system::error_code& ec) {
    noteOnce(folder, unreadablePath(path, ec));
}

UnreadableSink noteOn(AssetFolderBase& folder) {
    // Captures the folder by reference, hence the header's rule that the folder must outlive the
    // sink.
    return [&folder](const UnreadablePath& unreadable) { noteOnce(folder, unreadable); };
}

bool isLibraryMailboxV1(const fs::path& directory) {
    const std::string ext = directory.extension().string();
    if (!isMailboxExtensionV1(ext) || !walk::isDirectory(directory)) return false;
    // E.g. "Inbox.mbox" holding both "Messages" and "Messages.mbox" directories is false; holding
    // only "Messages" it is true.
    return !(walk::isDirectory(directory / "Messages") && walk::isDirectory(directory / ("Messages" + ext)));
}

bool addMailboxV1(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                  const std::shared_ptr<AssetFolderBase>& parent, const std::shared_ptr<IProgressPresenter>& presenter,
                  const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited) {
    // A mailbox, whatever else it holds; a directory named like no mailbox
    // whose mail is in its "mbox" is one too.
    const bool named = isLibraryMailboxV1(directory);
    // A named mailbox drops its extension ("Inbox.mbox" becomes "Inbox"); a directory taken for
    // its "mbox" file keeps its full name.
    if (!named && !keepsMailInMboxFile(directory, LibraryLayout::Older)) return false;
    auto box = std::make_shared<AppleMailAssetFolderV1>(pathToWide(named ? directory.stem() : directory.filename()),
                                                        directory.string(), store, parent);
    parent->addChildFolder(box);
    box->countItems();
    // insideMailbox = true leaves "Messages", "Attachments" and UUID directories to the mailbox,
    // which has already counted them.
    buildAppleMailFolderTree(store, directory, box, presenter, cancel, visited, true);
    return true;
}

void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited,
                              bool insideMailbox) {
    try {
        boost::system::error_code listing;
        const auto entries =
            enterWalkedDirectory(store, directory, parent, insideMailbox, presenter, cancel, visited, listing);
        if (!entries) return;  // read as the library folder it is
        for (const fs::directory_entry& entry : *entries) {
            if (cancelRequested(cancel)) break;
            try {
                const fs::path& path = entry.path();
                // The mailbox reads its own data itself ("Messages", and notes
                // it when it cannot); nothing below it is a mailbox
                // ("Attachments" holds the files of partial messages).
                if (insideMailbox && isMailboxDataName(entryName(entry))) continue;
                // Failures to read an entry's kind are noted on the parent folder.
                if (!isDirectoryEntry(entry, noteOn(*parent))) continue;
                // Checked before addMailboxV1, so a mailbox reachable by two paths becomes one
                // folder.
                if (!visited.enter(path)) continue;  // a symlink back into the walk
                if (addMailboxV1(store, path, parent, presenter, cancel, visited)) continue;
                // A grouping folder starts unattached with an empty name and item count -1; it is
                // walked as outside any mailbox.
                auto group = std::make_shared<AppleAssetFolder>(-1, std::wstring(), path.string(), store, parent);
                buildAppleMailFolderTree(store, path, group, presenter, cancel, visited);
                // Attached only when it found folders below it or noted a failure, so empty
                // directories leave no trace.
                if (group->childCount() > 0 || !group->unreadablePaths().empty()) parent->addChildFolder(group);
            } catch (...) {
                // One failing entry hides nothing else in this directory.
            }
        }
        // Noted after the loop, so the entries read before a listing failure are still walked.
        if (listing) noteOnce(*parent, directory, listing);
    } catch (...) {
        // Nothing leaves the walk.
    }
}

AccountLevel olderLayoutAccounts(const std::weak_ptr<IAssetStoreMutable>& store,
                                 const std::shared_ptr<IProgressPresenter>& presenter,
                                 const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited) {
    AccountLevel level;
    // Store, presenter and cancel are captured by value; visited by reference, so every mailbox
    // and account shares one set.
    level.takeMailbox = [=, &visited](const fs::path& directory, const std::shared_ptr<AssetFolderBase>& root) {
        return addMailboxV1(store, directory, root, presenter, cancel, visited);
    };
    level.walkAccount = [=, &visited](const fs::path& directory, const std::shared_ptr<AssetFolderBase>& account) {
        buildAppleMailFolderTree(store, directory, account, presenter, cancel, visited);
    };
    return level;
}

void walkAccounts(const fs::path& library, const std::shared_ptr<AssetFolderBase>& root,
                  const std::weak_ptr<IAssetStoreMutable>& store, const std::shared_ptr<ICancelable>& cancel,
                  VisitedDirectories& visited, const AccountLevel& level) {
    boost::system::error_code listing;
    forEachEntry(
        library,
        [&](const fs::directory_entry& entry) {
            if (cancelRequested(cancel)) return false;
            try {
                const std::string name = entryName(entry);
                // A leading dot and Mail's own data are passed before anything is read about the
                // entry.
                if ((!name.empty() && name[0] == '.') || isMailOwnData(entry)) return true;
                if (level.passBy && level.passBy(name)) return true;
                boost::system::error_code kindError;
                const fs::file_status kind = entryKind(entry, kindError);
                // An entry that vanished is skipped silently; one of unknown kind for any other
                // reason goes on to become an account.
                if (kindError && isNothingThere(kindError)) return true;
                if (!kindError && !fs::is_directory(kind)) return true;
                if (!kindError) {
                    // The visited set and the mailbox test apply only to entries whose kind was
                    // read as a directory.
                    if (!visited.enter(entry.path())) return true;
                    // A mailbox beside the accounts (or the chosen folder being
                    // an account or a grouping folder) is read as a mailbox.
                    if (level.takeMailbox && level.takeMailbox(entry.path(), root)) return true;
                }
                auto account =
                    std::make_shared<AppleAssetFolder>(-1, utf8ToWide(name), entry.path().string(), store, root);
                if (kindError) {
                    // Perhaps an account: shown, with why it could not be read.
                    noteOnce(*account, entry.path(), kindError);
                } else {
                    level.walkAccount(entry.path(), account);
                }
                // An account that found nothing and noted nothing is not attached.
                if (account->childCount() > 0 || account->itemCount() > 0 || !account->unreadablePaths().empty()) {
                    root->addChildFolder(account);
                }
            } catch (...) {
                if (level.onEntryError) level.onEntryError();  // one failing account hides nothing else
            }
            return true;
        },
        listing);
    // The folder itself could not be listed (in full): said on the root, as
    // for any other folder; what was read stays.
    if (listing) noteOnce(*root, library, listing);
}

}  // namespace applemail

// The starting directory is entered first, so a link below it pointing back to it is not walked
// again.
void buildAppleMailFolderTree(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                              const std::shared_ptr<AssetFolderBase>& parent,
                              const std::shared_ptr<IProgressPresenter>& presenter,
                              const std::shared_ptr<ICancelable>& cancel) {
    applemail::VisitedDirectories visited;
    visited.enter(directory);
    applemail::buildAppleMailFolderTree(store, directory, parent, presenter, cancel, visited);
}

// ---- AppleMailDBStoreV1 --------------------------------------------------------

AppleMailDBStoreV1::AppleMailDBStoreV1(std::string path, std::wstring name)
    : AssetStoreBase(std::move(path), name.empty() ? std::wstring(L"Apple Mail Database") : std::move(name),
                     StoreKindAppleMailLibrary) {}

bool AppleMailDBStoreV1::supportsItemType(int32_t type) { return type == FolderTypeMail; }

// createRoot is ignored: a root is always made, with an empty path and no parent, and stored in
// m_root before any reading.
int32_t AppleMailDBStoreV1::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                     const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                     bool /*createRoot*/, bool recurse) {
    using namespace applemail;
    if (presenter) presenter->setFilePath(pathToWide(fs::path(m_path)));
    const std::weak_ptr<IAssetStoreMutable> self = selfLink();
    auto root = std::make_shared<AppleAssetFolder>(-1, L"Store Root", std::string(), self, nullptr);
    m_root = root;

    // Without recurse the store ends with just the empty root.
    if (recurse) readChosenFolder(self, fs::path(m_path), root, LibraryLayout::Older, presenter, cancel);

    return finishPopulate(cancel, presenter, reserved);
}

}  // namespace QuorvelMIMEEngineCommon
