#include "engine/mailboxexport/AppleMailArchiveStore.h"

#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/applemail/AppleMailLayout.h"
#include "engine/mailboxexport/AppleMailArchiveAssetFolder.h"
#include "util/DirectoryWalk.h"
#include "engine/model/AssetCodes.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;
using namespace walk;

namespace {

// A name with every character upper-case mapped: two names are equal
// without regard to case (equalsIgnoreCase) when their folded names are equal.
std::wstring foldedName(const std::string& utf8Name) { return upperInvariant(utf8ToWide(utf8Name)); }

bool hasMailboxExtension(const fs::path& entry) {
    return equalsIgnoreCase(entry.extension().string(), std::string_view(".mbox"));
}

// One directory entry of a walked directory.
struct DirectoryEntry {
    fs::path path;
    bool mailbox = false;                     // X.mbox: an export
    bool claimed = false;                     // a plain directory holding the sub-mailboxes of a mailbox beside it
    std::optional<std::size_t> subMailboxes;  // for a mailbox: its plain directory of sub-mailboxes
};

// The status of a path (links followed). A status that cannot be read, for
// anything but a path that leads nowhere (a link to nowhere or into a loop,
// an entry gone meanwhile), goes to notes, with the system's words.
fs::file_status statusOrNote(const fs::path& path, std::vector<UnreadablePath>& notes) {
    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (status.type() == fs::status_error && !applemail::isNothingThere(ec)) {
        notes.push_back({path.string(), ec.message()});
    }
    return status;
}

// A plain directory that keeps mail in its own "mbox" file (an mbox-era
// mailbox without the ".mbox" ending).
bool keepsMailInMbox(const fs::path& directory) {
    return applemail::keepsMailInMboxFile(directory, applemail::LibraryLayout::V2);
}

}  // namespace

struct AppleMailArchiveStore::Listing {
    std::vector<DirectoryEntry> entries;  // its directories, in listing order
    std::vector<UnreadablePath> notes;    // what of it could not be read, for its folder
    bool libraryMessages = false;         // a mailbox's own directory holding "Messages" or UUID-named directories
    bool mboxFile = false;                // a mailbox's own directory holding the regular file "mbox" (links followed)
    bool cancelled = false;
};

AppleMailArchiveStore::AppleMailArchiveStore(const std::string& path, const std::wstring& name)
    : AssetStoreBase(walk::withoutTrailingSlash(path), name.empty() ? std::wstring(L"Apple Mail Mailbox") : name,
                     StoreKindAppleMailMailbox) {}

int32_t AppleMailArchiveStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                        const std::shared_ptr<ICancelable>& cancel,
                                        const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) {
    if (presenter) {
        presenter->setFilePath(utf8ToWide(m_path));
    }
    if (createRoot) {
        boost::system::error_code ec;
        if (!fs::exists(m_path, ec)) {
            fs::create_directories(m_path);
        }
    }
    auto root = std::make_shared<AppleMailArchiveAssetFolder>(m_path, std::wstring(), selfLink(), nullptr);
    m_root = root;

    if (recurse) {
        const walk::WalkStart start(m_path);
        walk::VisitedDirectories visited;
        visited.enter(m_path);
        const fs::path chosen(m_path);
        boost::system::error_code ec;
        if (hasMailboxExtension(chosen) && fs::is_regular_file(chosen / "mbox", ec)) {
            // The chosen directory is itself one export: a store with that
            // mailbox, the mailboxes nested in it, and its sub-mailboxes from
            // the directory beside it.
            try {
                const fs::path subMailboxes = chosen.parent_path() / chosen.stem();
                auto mailbox = std::make_shared<AppleMailArchiveAssetFolder>(
                    subMailboxes.string(), pathToWide(chosen.stem()), selfLink(), root, m_path);
                mailbox->markMboxFileFound();
                root->addChildFolder(mailbox);
                buildArchiveFolderTree(m_path, mailbox, presenter, cancel, visited, Level::MailboxDirectory);
                std::vector<UnreadablePath> notes;
                const bool hasSubMailboxes = fs::is_directory(statusOrNote(subMailboxes, notes));
                for (UnreadablePath& note : notes)
                    mailbox->noteUnreadable(std::move(note));
                if (!cancelRequested(cancel) && hasSubMailboxes && visited.enter(subMailboxes)) {
                    buildArchiveFolderTree(subMailboxes.string(), mailbox, presenter, cancel, visited);
                }
            } catch (...) {
            }
        } else if (keepsMailInMbox(chosen)) {
            // The chosen directory keeps mail in its own "mbox": a store with
            // that mailbox and what lies inside it.
            try {
                auto mailbox = std::make_shared<AppleMailArchiveAssetFolder>(m_path, pathToWide(chosen.filename()),
                                                                             selfLink(), root, m_path);
                mailbox->markMboxFileFound();
                root->addChildFolder(mailbox);
                buildArchiveFolderTree(m_path, mailbox, presenter, cancel, visited, Level::MailboxDirectory);
            } catch (...) {
            }
        } else {
            buildArchiveFolderTree(m_path, root, presenter, cancel, visited);
        }
    }

    return finishPopulate(cancel, presenter, reserved);
}

void AppleMailArchiveStore::buildArchiveFolderTree(const std::string& directory,
                                                   const std::shared_ptr<AssetFolderBase>& parent,
                                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                                   const std::shared_ptr<ICancelable>& cancel,
                                                   walk::VisitedDirectories& visited, Level level) {
    try {
        if (presenter) {
            presenter->setCurrentLabel(utf8ToWide(directory));
        }
    } catch (...) {
    }
    Listing listing = listDirectory(directory, level, cancel);
    if (!listing.cancelled) {
        walkListing(listing, parent, presenter, cancel, visited, level);
    }
}

AppleMailArchiveStore::Listing AppleMailArchiveStore::listDirectory(const std::string& directory, Level level,
                                                                    const std::shared_ptr<ICancelable>& cancel) {
    // Only directories count; names beginning with "." are ignored. What of
    // the directory cannot be read (the directory itself, or an entry whose
    // kind cannot be read) is noted for its folder, which stays in the tree;
    // the walk goes on with what was read.
    Listing listing;
    boost::system::error_code listError;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            if (cancelRequested(cancel)) {
                listing.cancelled = true;
                return false;
            }
            const fs::path& path = entry.path();
            if (isHiddenName(path)) return true;
            if (level == Level::MailboxDirectory) {
                // The mailbox's own data: its "mbox", and a library mailbox's
                // messages and attachments. Nothing below them is a mailbox;
                // a "Messages" or UUID-named directory makes it a library
                // mailbox.
                const std::string name = path.filename().string();
                if (name == "mbox") {
                    // The kind the listing gave (a link is followed): the file is not opened.
                    listing.mboxFile = fs::is_regular_file(entryStatus(entry));
                    return true;
                }
                if (applemail::isMailboxDataName(name)) {
                    listing.libraryMessages = listing.libraryMessages ||
                                              ((name == "Messages" || applemail::isUuidName(name)) &&
                                               fs::is_directory(entryStatus(entry)));
                    return true;
                }
            }
            // A directory (links followed); a link back up leads into a loop.
            if (applemail::isDirectoryEntry(
                    entry, [&listing](const UnreadablePath& unreadable) { listing.notes.push_back(unreadable); })) {
                listing.entries.push_back(DirectoryEntry{path, hasMailboxExtension(path), false, std::nullopt});
            }
            return true;
        },
        listError);
    // That a mailbox's own directory cannot be listed is said by the
    // mailbox's reading.
    if (listError && level != Level::MailboxDirectory) {
        listing.notes.push_back({directory, listError.message()});
    }
    return listing;
}

void AppleMailArchiveStore::walkListing(Listing& listing, const std::shared_ptr<AssetFolderBase>& parent,
                                        const std::shared_ptr<IProgressPresenter>& presenter,
                                        const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited,
                                        Level level) {
    const bool insideMailbox = level != Level::Exports;
    for (UnreadablePath& note : listing.notes)
        parent->noteUnreadable(std::move(note));
    std::vector<DirectoryEntry>& entries = listing.entries;

    // Each mailbox takes the plain directory named like it (the same name
    // first, then one that differs only in case) as its directory of
    // sub-mailboxes; a directory serves one mailbox only, so it is listed once.
    // The plain directories are looked up by name and by folded name, in
    // directory order, so that a folder of thousands of mailboxes is matched
    // in one pass.
    std::unordered_map<std::string, std::vector<std::size_t>> plainByName;
    std::unordered_map<std::wstring, std::vector<std::size_t>> plainByFoldedName;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].mailbox) {
            const std::string name = entries[i].path.filename().string();
            plainByName[name].push_back(i);
            plainByFoldedName[foldedName(name)].push_back(i);
        }
    }
    const auto claimFirst = [&entries](const auto& index, const auto& key) -> std::optional<std::size_t> {
        const auto found = index.find(key);
        if (found != index.end()) {
            for (std::size_t i : found->second) {
                if (!entries[i].claimed) {
                    entries[i].claimed = true;
                    return i;
                }
            }
        }
        return std::nullopt;
    };
    if (!plainByName.empty()) {
        for (DirectoryEntry& mailbox : entries) {
            if (!mailbox.mailbox) {
                continue;
            }
            const std::string stem = mailbox.path.stem().string();
            mailbox.subMailboxes = claimFirst(plainByName, stem);
            if (!mailbox.subMailboxes) {
                mailbox.subMailboxes = claimFirst(plainByFoldedName, foldedName(stem));
            }
        }
    }

    for (const DirectoryEntry& entry : entries) {
        if (cancelRequested(cancel)) {
            return;
        }
        try {
            // The same export reached again through a link is listed once; a
            // directory of sub-mailboxes beside the link is then a container.
            const bool linkedAgain = entry.mailbox && !visited.enter(entry.path);
            if (linkedAgain && entry.subMailboxes) {
                addContainer(entries[*entry.subMailboxes].path, parent, presenter, cancel, visited, insideMailbox);
            } else if (linkedAgain) {
                continue;
            } else if (entry.mailbox) {
                try {  // the mailbox being read; a failing report stops nothing
                    if (presenter) presenter->setCurrentLabel(utf8ToWide(entry.path.string()));
                } catch (...) {
                }
                const fs::path subMailboxes = entry.subMailboxes ? entries[*entry.subMailboxes].path
                                                                 : entry.path.parent_path() / entry.path.stem();
                // One listing of its directory tells its shape and what is nested in it.
                Listing own = listDirectory(entry.path.string(), Level::MailboxDirectory, cancel);
                if (own.cancelled) return;
                std::shared_ptr<AssetFolderBase> mailbox;
                if (own.libraryMessages) {
                    // A library mailbox among the exports: read through its
                    // message directories, as the library stores read it.
                    mailbox = std::make_shared<AppleMailAssetFolderV2>(pathToWide(entry.path.stem()),
                                                                       entry.path.string(), selfLink(), parent);
                } else {
                    auto exported = std::make_shared<AppleMailArchiveAssetFolder>(
                        subMailboxes.string(), pathToWide(entry.path.stem()), selfLink(), parent, entry.path.string());
                    if (own.mboxFile) {
                        exported->markMboxFileFound();
                    }
                    mailbox = exported;
                }
                parent->addChildFolder(mailbox);
                mailbox->countItems();
                // The mailboxes nested in its directory, then those beside it.
                walkListing(own, mailbox, presenter, cancel, visited, Level::MailboxDirectory);
                if (entry.subMailboxes && visited.enter(subMailboxes)) {
                    buildArchiveFolderTree(subMailboxes.string(), mailbox, presenter, cancel, visited);
                }
            } else if (!entry.claimed) {
                addContainer(entry.path, parent, presenter, cancel, visited, insideMailbox);
            }
        } catch (...) {
            // One entry that cannot be read hides nothing else.
        }
    }
}

void AppleMailArchiveStore::addContainer(const fs::path& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                         const std::shared_ptr<IProgressPresenter>& presenter,
                                         const std::shared_ptr<ICancelable>& cancel,
                                         walk::VisitedDirectories& visited, bool insideMailbox) {
    if (!visited.enter(directory)) {
        return;
    }
    if (keepsMailInMbox(directory)) {
        // Its own "mbox" holds mail: a mailbox named as the directory, whose
        // entries are what lies inside a mailbox.
        auto mailbox = std::make_shared<AppleMailArchiveAssetFolder>(
            directory.string(), pathToWide(directory.filename()), selfLink(), parent, directory.string());
        mailbox->markMboxFileFound();
        parent->addChildFolder(mailbox);
        buildArchiveFolderTree(directory.string(), mailbox, presenter, cancel, visited, Level::MailboxDirectory);
        return;
    }
    auto container = std::make_shared<AppleMailArchiveAssetFolder>(directory.string(), pathToWide(directory.filename()),
                                                                   selfLink(), parent);
    if (!insideMailbox) {
        parent->addChildFolder(container);
    }
    buildArchiveFolderTree(directory.string(), container, presenter, cancel, visited,
                           insideMailbox ? Level::BelowMailbox : Level::Exports);
    // Inside a mailbox, a directory is shown only when a mailbox lies below it
    // or something of it could not be read.
    if (insideMailbox && (container->childCount() > 0 || !container->unreadablePaths().empty())) {
        parent->addChildFolder(container);
    }
}

bool AppleMailArchiveStore::supportsItemType(int32_t) { return false; }

}  // namespace QuorvelMIMEEngineCommon
