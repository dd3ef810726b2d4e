#pragma once
// Directory-level knowledge of Apple Mail libraries: which names are
// mailboxes, message files, UUID-named children and library version
// directories, and the guarded directory walk every Apple Mail walk uses.

#include "engine/model/UnreadablePath.h"
#include "util/DirectoryWalk.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Appends to list every directory named "Messages" (any case) found below
// directory, depth first in directory order; "Attachments" directories are not
// searched, a "Messages" directory is not searched further, and no directory
// is entered twice (symlinked directories cannot lead into a loop). An entry
// that cannot be read is passed by; nothing is thrown for what lies on disk.
void collectMessagesDirectories(const boost::filesystem::path& directory, std::vector<boost::filesystem::path>& list);

namespace applemail {

namespace fs = boost::filesystem;

// Name tests. Names are the last path element as UTF-8 bytes.
bool isUuidName(const std::string& name);           // 8-4-4-4-12 hexadecimal digits, either case
bool isMailboxExtensionV1(const std::string& ext);  // ".mbox", ".imapmbox", ".rssmbox"
bool isMessageFileName(const std::string& name);    // "*.emlx", not starting with "."
// A name that holds a library mailbox's own data inside its directory:
// "Messages" and "Attachments" (any case), or a UUID name (the V2 message
// store). What lies below such a directory is never a mailbox.
bool isMailboxDataName(const std::string& name);

// True when path is a mailbox's "Attachments" directory or lies below one:
// an element of it named "Attachments" (any case) has a directory with a
// mailbox extension above it. Nothing there is mail. Reads no disk.
bool liesInMailboxAttachments(const fs::path& path);

// The number n of a library version directory name "V<n>" (also "v<n>") with
// n >= 2, or nothing.
std::optional<unsigned> libraryVersionNumber(const std::string& name);

// True when directory is a library version directory: named "V<n>"
// (libraryVersionNumber), a directory, and holding the directory "MailData"
// (any case), where every library of the V2 layout and later keeps its
// index. A directory merely named "V<n>" (empty, holding an export's
// sub-mailboxes or a user's own folders) is none: it is read as any folder.
// Never throws.
bool isLibraryVersionFolder(const fs::path& directory);

// What a search for a message at and below a directory met. It looks for a
// message file (isMessageFileName, not a link to nowhere) in a directory
// named "Messages" (any case), or a directory that keeps its mail in its
// "mbox" file (keepsMailInMboxFile). "Attachments", dot names and links back
// up are not searched, and no directory is entered twice. The search stops at
// the first message.
enum class MessageSearch {
    NoMessage,   // searched whole: no message lies there
    Message,     // a message was found
    Incomplete,  // none found, but a directory could not be listed (in full)
                 // or an entry's kind could not be read: one may lie there
};
// Never throws: what cannot be searched makes the search Incomplete.
MessageSearch searchForMessage(const fs::path& directory);

// True when a message lies, or may lie, at or below directory: the search
// found one, or could not search it whole (searchForMessage). A directory of
// which part cannot be read is never taken for one without mail. Never throws.
bool holdsMessage(const fs::path& directory);

// holdsMessage for a library version directory, when the one a library reads
// is chosen: what cannot be searched of its "MailData" (a signature folder
// the user may not read, "MailData" itself) says nothing of the mail, as
// Mail keeps none there; a message found there still counts. What cannot be
// searched anywhere else in it may hold mail, as for holdsMessage. Never
// throws.
bool versionHoldsMessage(const fs::path& version);

// "MailData" (any case): the name of the directory where Mail keeps its own
// data (its index, signatures, rules), never a message.
bool isMailDataName(const std::string& name);

// True when the entry is Mail's own "MailData": named so (isMailDataName),
// and searched whole without finding a message (searchForMessage). Only such
// a directory is passed by; one a user filled with mail, or one that could
// not be searched whole, is read as any folder. Never throws.
bool isMailOwnData(const fs::directory_entry& entry);

// Among the entries of a directory, the library version directory a library
// folder reads: of its version directories (isLibraryVersionFolder), the one
// with the highest n that holds a message (versionHoldsMessage), or the highest when
// none does; nothing when there is none. A library whose newest version
// directory holds no message (Mail opened once on a new Mac, then the older
// version directory restored beside it) is read from the newest that does;
// the others hold what an upgrade left, copies of it. Only entries named
// "V<n>" are looked into; a link back up the tree (walk::leadsBackUp) is none.
// The search for messages is made only when there are two or more.
std::optional<fs::path> highestVersionFolder(const std::vector<fs::directory_entry>& entries);

// The library version directory to read for a library folder: its child
// version directory (highestVersionFolder); when there is none and the folder
// is itself a version directory, the folder itself; otherwise nothing.
std::optional<fs::path> findLibraryVersionDirectory(const fs::path& library);

// True when the entries, the listing of one directory, hold a directory
// "MailData" (any case) in which no message was found (searchForMessage says
// NoMessage or Incomplete): the directory is an Apple Mail library folder of
// the older layout (its accounts beside "MailData") or a version directory.
// A "MailData" that holds mail makes no library folder.
bool holdsMailData(const std::vector<fs::directory_entry>& entries);

// True when the directory holds an entry of this exact name, of any kind
// (a dangling symbolic link counts). Never throws.
bool holdsEntry(const fs::path& directory, const std::string& name);

// The library layouts a mailbox directory is judged by.
enum class LibraryLayout { Older, V2 };

// True when a mailbox directory holds the messages of a library mailbox: a
// directory "Messages", or, in the V2 layout and later, a directory with a
// UUID name (symbolic links followed). Never throws.
//
// A mailbox itself is read as its own shape needs, whatever the layout of the
// library around it (AppleMailAssetFolderV1::countItems): the layout only
// tells whether a plain directory beside an "mbox" is a mailbox.
bool holdsLibraryMessages(const fs::path& mailbox, LibraryLayout layout);

// True when the directory's file "mbox" holds messages: a regular file
// (symbolic links followed) of at least one byte. An empty "mbox", as an
// upgrade leaves a mailbox that had no messages, holds none. Never throws.
bool holdsMboxMessages(const fs::path& directory);

// True when the directory keeps its mail in its file "mbox": it holds no
// library messages and its "mbox" holds messages. Mail versions that moved
// from one mbox file per mailbox to .emlx files left the old "mbox" file in
// each mailbox: beside library messages it is stale and never read; without
// them it is the only copy of the mailbox's mail (a mailbox that was never
// moved, a mailbox export put into the library). Never throws.
bool keepsMailInMboxFile(const fs::path& directory, LibraryLayout layout);

using walk::entryStatus;
using walk::forEachEntry;
using walk::listEntries;
using walk::VisitedDirectories;

// The entry's last element as UTF-8 bytes.
std::string entryName(const fs::directory_entry& entry);

// The kind of a directory entry (symbolic links followed); ec says why it
// could not be read. A link back up the tree (walk::leadsBackUp) leads into a
// loop: ec is "Too many levels of symbolic links" (isNothingThere). Never
// throws.
fs::file_status entryKind(const fs::directory_entry& entry, boost::system::error_code& ec);

// True when the error says that nothing lies at the path: no such entry, a
// path through a plain file, a symbolic link that dangles or loops. Such an
// entry holds no mail; a walk passes it by without a word.
bool isNothingThere(const boost::system::error_code& ec);

// True when the entry is a symbolic link that leads nowhere (dangles or
// loops, or leads back up the tree: walk::leadsBackUp). Beside the entry's
// own kind, only a link costs status queries. Never throws.
bool leadsNowhere(const fs::directory_entry& entry);

// Where a walk tells what exists but could not be read: a directory that could
// not be listed (in full), an entry whose kind could not be read.
using UnreadableSink = std::function<void(const UnreadablePath&)>;

// The UnreadablePath of path and the error's words for it.
UnreadablePath unreadablePath(const fs::path& path, const boost::system::error_code& ec);

// True when the entry is a directory (symbolic links followed). An entry
// whose kind cannot be read, unless nothing is there (isNothingThere), goes
// to unreadable when one is given. Never throws.
bool isDirectoryEntry(const fs::directory_entry& entry, const UnreadableSink& unreadable);

// collectMessagesDirectories with a visited set shared by several calls (the
// UUID-named children of one mailbox). What lies on the way to a "Messages"
// directory and cannot be read (a directory that cannot be listed, an entry
// whose kind cannot be read; not "Attachments" and what is below it) goes to
// unreadable when one is given; the search goes on with the rest.
void collectMessagesDirectories(const fs::path& directory, std::vector<fs::path>& list, VisitedDirectories& visited,
                                const UnreadableSink& unreadable = {});

// The .emlx file's base name: its last element without its last two
// extensions ("1234.partial.emlx" and "1234.emlx" both give "1234").
std::string emlxBaseName(const fs::path& emlxPath);

}  // namespace applemail
}  // namespace QuorvelMIMEEngineCommon
