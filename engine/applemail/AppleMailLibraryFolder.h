#pragma once
// What an Apple Mail library folder is, and which layout reads it, wherever
// it lies: chosen itself, or met at any depth below the chosen folder by the
// walk of either library store. Both library stores and both walks ask here,
// so that a folder is read the same whichever store reads the folder above it
// and in whatever order the file system lists its entries.
//
// A library folder of the V2 layout and later holds a version directory
// ("V<n>" holding "MailData", isLibraryVersionFolder). It is read from the
// version directory highestVersionFolder names (the newest that holds a
// message, or that could not be searched whole outside Mail's own
// "MailData"), at the account level of that layout; then what it holds beside its version directories is read as
// the older layout reads a library. The other version directories hold what
// an upgrade left, copies of the messages read, and are passed by.
//
// A library folder of the older layout holds "MailData" beside its accounts.
// It is read at the account level of the older layout, whichever library
// store reads it, chosen itself or found below the chosen folder: dot names
// are passed by, and a mailbox is a directory ending ".mbox", ".imapmbox" or
// ".rssmbox".
//
// "MailData" is where Mail keeps its own data, never a message. It is passed
// by only when it holds no message (isMailOwnData): a "MailData" a user
// filled with mail is read as any folder, wherever it lies, and makes no
// library folder of the folder holding it (holdsMailData).
//
// Any other folder is no library folder. A walk reads it as any folder: the
// older-layout walk, in which the mailboxes of either layout are mailboxes,
// unless the folder lies in a version directory and the V2 store reads it.

#include "engine/applemail/AppleMailLayout.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <memory>
#include <optional>
#include <vector>

namespace QuorvelMIMEEngineCommon {

class IAssetStoreMutable;

namespace applemail {

// What a directory is, judged by its listing.
struct LibraryFolder {
    enum class Kind {
        None,       // no library folder
        Older,      // a library of the older layout: "MailData" beside its accounts
        Versioned,  // a library of the V2 layout or later: a version directory
    };
    Kind kind = Kind::None;
    fs::path versionDirectory;  // Versioned: the version directory read (highestVersionFolder)
};

// What the directory whose listing is entries is: Versioned when it holds a
// version directory, else Older when it holds a "MailData" that holds no
// mail (holdsMailData), else None.
LibraryFolder libraryFolderOf(const std::vector<fs::directory_entry>& entries);

// Reads a library folder of the V2 layout or later below parent: the accounts
// of versionDir at the account level of this layout (a mailbox among them as
// a mailbox), then, when versionDir lies inside library, what library holds
// beside its version directories, read as the older layout reads a library
// (a directory holding no mailbox is not shown). The other version
// directories, Mail's own "MailData" and dot names are passed by.
void readLibraryFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& library,
                       const fs::path& versionDir, const std::shared_ptr<AssetFolderBase>& parent,
                       const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                       VisitedDirectories& visited);

// When entries, the listing of directory by a walk, make it a library folder
// (libraryFolderOf), reads directory below parent as that library is read and
// says true; false, and nothing read, otherwise.
bool readIfLibraryFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
                         const std::vector<fs::directory_entry>& entries,
                         const std::shared_ptr<AssetFolderBase>& parent,
                         const std::shared_ptr<IProgressPresenter>& presenter,
                         const std::shared_ptr<ICancelable>& cancel, VisitedDirectories& visited);

// The first step of both walks at a directory: names it on the presenter,
// lists it (listing: the error that ended the listing early, cleared
// otherwise) and, outside a mailbox, reads it as the library folder it may be
// (readIfLibraryFolder). The entries left for the walk to read; nothing when
// the directory was read as a library folder.
std::optional<std::vector<fs::directory_entry>> enterWalkedDirectory(
    const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& directory,
    const std::shared_ptr<AssetFolderBase>& parent, bool insideMailbox,
    const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
    VisitedDirectories& visited, boost::system::error_code& listing);

// True when the chosen folder lies in a library folder's version directory,
// or in a directory of such a library renamed or copied out of it: the
// folder, or a folder above it on its real path, holds a "MailData" in which
// no message was found. Never throws.
bool liesInLibraryData(const fs::path& chosen);

// Reads the folder chosen for a library store below the store's root, as a
// store of the given layout reads it:
//  - a library folder of the V2 layout or later, or a version directory
//    itself: readLibraryFolder;
//  - one mailbox of the store's layout (or a directory that keeps its mail in
//    its "mbox" file): a root holding that mailbox and what lies inside it;
//  - for the V2 store, a folder that lies in a version directory
//    (liesInLibraryData: an account, a grouping folder) and is no library
//    folder itself: its directories are the accounts of that layout, a
//    mailbox among them a mailbox;
//  - any other folder (an older-layout library, as which a renamed version
//    directory is read too: both hold "MailData" beside their accounts; an
//    account of one; a home folder or a backup holding libraries): its
//    directories are the accounts
//    of the older layout, a mailbox among them a mailbox, a library folder
//    found below read as this header says. When nothing is found and the
//    folder lies below a mailbox (its "Messages", its UUID-named directory or
//    one below that), one mailbox holding the messages of the message
//    directories at or below it.
// A mailbox's "Attachments" directory, or a folder below it, holds no mail.
// What cannot be read is noted on the folder it belongs to.
void readChosenFolder(const std::weak_ptr<IAssetStoreMutable>& store, const fs::path& chosen,
                      const std::shared_ptr<AssetFolderBase>& root, LibraryLayout storeLayout,
                      const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel);

}  // namespace applemail
}  // namespace QuorvelMIMEEngineCommon
