#pragma once

#include "engine/model/AssetStoreBase.h"
#include "util/DirectoryWalk.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class AppleMailArchiveAssetFolder;

// A folder of Apple Mail mailbox exports: every directory M.mbox (any case of
// ".mbox") is a mailbox whose messages are in M.mbox/mbox and whose
// sub-mailboxes lie in the directory M beside it; other directories are
// containers. Also the layout of the mailbox-export target.
//
// As a source, each mailbox is read as its own shape needs: M.mbox holding
// "Messages" or UUID-named directories is a library mailbox put among the
// exports (AppleMailAssetFolderV2); a plain directory whose own "mbox" holds
// mail is a mailbox named as the directory. The mailboxes nested inside a
// mailbox's directory (as mbox-era libraries and library mailboxes keep
// them) are its children too, at any depth, before those beside it.
class AppleMailArchiveStore : public AssetStoreBase {
public:
    // name empty: "Apple Mail Mailbox".
    AppleMailArchiveStore(const std::string& path, const std::wstring& name);

    // createRoot: makes the store's directory. recurse: reads the exports
    // below it; a chosen directory that is itself one export (X.mbox holding
    // "mbox") gives a root with that one mailbox and its sub-mailboxes.
    //
    // What of the walk cannot be read is noted on the folder it belongs to
    // (noteUnreadable, with the system's words), and that folder stays in the
    // tree; the walk goes on with the rest:
    //  - a directory that cannot be listed (the chosen directory, a
    //    container, a mailbox's directory of sub-mailboxes), or whose listing
    //    fails part way: on the folder of that directory (for a directory of
    //    sub-mailboxes, its mailbox);
    //  - an entry whose kind cannot be read (its directory may be read but not
    //    searched): on the folder of the directory that lists it, whatever the
    //    entry is, as nothing tells. An entry that leads nowhere (a link to
    //    nowhere) is passed by.
    // An export directory X.mbox that cannot be read is no note: it is a
    // mailbox whose "mbox" the export cannot read (SourceReadError), and is
    // said there once.
    //
    // A mailbox whose "mbox" the walk found (a regular file, links followed,
    // seen in the listing of its directory that the walk makes anyway) is
    // marked so (MBOXAssetFolder::markMboxFileFound): that file gone at
    // export time (the file, its directory or the whole folder removed, a
    // disk unplugged) is an error the export names, as an unreadable one.
    // A mailbox without its own "mbox" at load (one that only groups its
    // sub-mailboxes, an empty export directory) stays a mailbox without
    // messages.
    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // False for every type.
    bool supportsItemType(int32_t type) override;

private:
    // Where a walked directory lies.
    enum class Level {
        Exports,           // a folder of exports: every container is linked
        MailboxDirectory,  // a mailbox's own directory (X.mbox, or a directory
                           // that keeps mail in its "mbox"): its "mbox" and a
                           // library mailbox's data ("Messages", "Attachments",
                           // UUID-named directories) are passed by; that it
                           // cannot be listed is said by the mailbox's reading
        BelowMailbox,      // a directory inside a mailbox's directory
    };
    // Walks directory below parent. Inside a mailbox (MailboxDirectory,
    // BelowMailbox) a container is linked only when a mailbox lies below it or
    // something of it could not be read.
    void buildArchiveFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, walk::VisitedDirectories& visited,
                                Level level = Level::Exports);
    // What a listing of one directory gave (its directories, what of it
    // could not be read, the shape of a mailbox's own directory).
    struct Listing;
    // Lists directory; cancelled stops it.
    static Listing listDirectory(const std::string& directory, Level level, const std::shared_ptr<ICancelable>& cancel);
    // Notes the listing's notes on parent and walks its entries below parent:
    // mailboxes (with what is nested in them and their sub-mailboxes beside
    // them) and containers.
    void walkListing(Listing& listing, const std::shared_ptr<AssetFolderBase>& parent,
                     const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     walk::VisitedDirectories& visited, Level level);
    // Links a container folder for a directory not walked yet, and walks it;
    // a directory whose own "mbox" holds mail is a mailbox instead.
    void addContainer(const boost::filesystem::path& directory, const std::shared_ptr<AssetFolderBase>& parent,
                      const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                      walk::VisitedDirectories& visited, bool insideMailbox);
};

}  // namespace QuorvelMIMEEngineCommon
