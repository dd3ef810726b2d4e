/*
 * Gives name tests and disk probes for Apple Mail library directories: UUID names, ".emlx" message
 * files, "V<n>" version directories, and whether a directory keeps mail. searchBelow walks depth
 * first with a VisitedDirectories set and stops at the first message. It returns Incomplete rather
 * than NoMessage when something could not be read, and holdsMessage, versionHoldsMessage,
 * isMailOwnData, holdsMailData and highestVersionFolder all build on that result. entryKind,
 * isNothingThere and leadsNowhere sort entries, so walks pass silently by what does not exist and
 * send what exists but cannot be read to an UnreadableSink. collectMessagesDirectories gathers the
 * "Messages" directories below a mailbox.
 */
#include "engine/applemail/AppleMailLayout.h"

#include "util/TextCompare.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace QuorvelMIMEEngineCommon {
namespace applemail {

bool isUuidName(const std::string& name) {
    // The standard text form: 8-4-4-4-12 hexadecimal digits, the groups
    // separated by '-'.
    if (name.size() != 36) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Indexes 8, 13, 18 and 23 are where the 8-4-4-4-12 groups end; every other position must
        // be a hexadecimal digit.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}

bool isMailboxExtensionV1(const std::string& ext) {
    return equalsIgnoreCase(ext, ".mbox") || equalsIgnoreCase(ext, ".imapmbox") || equalsIgnoreCase(ext, ".rssmbox");
}

bool isMessageFileName(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    // Only the last extension is compared, so "1234.partial.emlx" and "x.EMLX" both pass.
    return equalsIgnoreCase(fs::path(name).extension().string(), ".emlx");
}

bool isMailboxDataName(const std::string& name) {
    return equalsIgnoreCase(name, "Messages") || equalsIgnoreCase(name, "Attachments") || isUuidName(name);
}

bool liesInMailboxAttachments(const fs::path& path) {
    bool belowAttachments = false;
    // The walk climbs from the path itself toward the root and stops at an empty path, a path with
    // no file name, or the root.
    for (fs::path at = path; !at.empty() && at.has_filename() && at != at.root_path(); at = at.parent_path()) {
        const std::string name = at.filename().string();
        // The flag is tested before an element can set it, so only a mailbox above "Attachments"
        // counts. "/L/Inbox.mbox/Attachments/a.pdf" gives true; "/L/Attachments/Inbox.mbox" gives
        // false, because Inbox.mbox is seen before the flag is set.
        if (belowAttachments && isMailboxExtensionV1(at.extension().string())) return true;
        if (equalsIgnoreCase(name, "Attachments")) belowAttachments = true;
    }
    return false;
}

std::optional<unsigned> libraryVersionNumber(const std::string& name) {
    // Examples: "V10" gives 10 and "v007" gives 7. "V1" fails the n >= 2 test, while "V" and "V2a"
    // give nothing.
    if (name.size() < 2 || (name[0] != 'V' && name[0] != 'v')) return std::nullopt;
    unsigned long long n = 0;
    for (std::size_t i = 1; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned>(name[i] - '0');
        // Tested after each digit, so a number past the unsigned range gives nothing instead of a
        // wrapped value.
        if (n > std::numeric_limits<unsigned>::max()) return std::nullopt;
    }
    if (n < 2) return std::nullopt;
    return static_cast<unsigned>(n);
}

bool isLibraryVersionFolder(const fs::path& directory) {
    if (!libraryVersionNumber(directory.filename().string())) return false;
    try {
        // The exact-case probe costs one status call; the listing is needed only when it fails.
        if (walk::isDirectory(directory / "MailData")) return true;
        // The name in another case: only a listing tells.
        bool mailData = false;
        forEachEntry(directory, [&](const fs::directory_entry& entry) {
            mailData = equalsIgnoreCase(entryName(entry), "MailData") && fs::is_directory(entryStatus(entry));
            return !mailData;
        });
        return mailData;
    } catch (...) {
        // What cannot be read makes no version directory.
    }
    return false;
}

namespace {

// searchForMessage below directory; messagesDirectory: its name is "Messages".
// Stops at the first message. A directory that cannot be listed (in full) or
// an entry whose kind cannot be read makes the search Incomplete, unless a
// message is found elsewhere. With versionDirectory (directory is a library
// version directory), what cannot be searched of its "MailData" does not:
// only a message found there counts (versionHoldsMessage).
MessageSearch searchBelow(const fs::path& directory, bool messagesDirectory, VisitedDirectories& visited,
                          bool versionDirectory = false) {
    // A directory already searched in this walk adds neither a message nor incompleteness.
    if (!visited.enter(directory)) return MessageSearch::NoMessage;
    boost::system::error_code listing;
    bool found = false;
    bool incomplete = false;
    if (messagesDirectory) {
        forEachEntry(
            directory,
            [&](const fs::directory_entry& entry) {
                // A ".emlx" name counts unless it is a link leading nowhere; leadsNowhere makes no
                // further query for a non-link.
                found = isMessageFileName(entryName(entry)) && !leadsNowhere(entry);
                return !found;
            },
            listing);
        if (found) return MessageSearch::Message;
        // A "Messages" directory is never descended into; its result depends only on its own
        // listing.
        return listing ? MessageSearch::Incomplete : MessageSearch::NoMessage;
    }
    struct Below {
        fs::path path;
        bool messages;  // named "Messages"
        bool mailData;  // the version directory's "MailData": only a message found there counts
    };
    std::vector<Below> below;
    bool mboxEntry = false;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            const std::string name = entryName(entry);
            // "Attachments" and dot names are skipped before their kind is read, so they can never
            // make the search Incomplete.
            if (name.empty() || name[0] == '.' || equalsIgnoreCase(name, "Attachments")) return true;
            // Only the exact name "mbox" is noted here; its content is checked after the listing.
            if (name == "mbox") mboxEntry = true;
            const bool mailData = versionDirectory && isMailDataName(name);
            boost::system::error_code kindError;
            const fs::file_status kind = entryKind(entry, kindError);
            if (kindError) {
                // A kind error where nothing is there is ignored, and so is one for the version
                // directory's own "MailData".
                incomplete = incomplete || (!isNothingThere(kindError) && !mailData);
            } else if (fs::is_directory(kind)) {
                below.push_back({entry.path(), equalsIgnoreCase(name, "Messages"), mailData});
            }
            return true;
        },
        listing);
    incomplete = incomplete || listing;
    // A directory keeping mail in its "mbox" counts as a message without its children being
    // searched.
    if (mboxEntry && keepsMailInMboxFile(directory, LibraryLayout::V2)) return MessageSearch::Message;
    for (const Below& entry : below) {
        // The recursion passes versionDirectory false, so the "MailData" exemption covers only the
        // version directory's own children.
        const MessageSearch search = searchBelow(entry.path, entry.messages, visited);
        if (search == MessageSearch::Message) return search;
        // Example: V10 holding "MailData" (Incomplete below it) and "Mailbox" (NoMessage) gives
        // NoMessage, because the MailData result is dropped here.
        incomplete = incomplete || (search == MessageSearch::Incomplete && !entry.mailData);
    }
    return incomplete ? MessageSearch::Incomplete : MessageSearch::NoMessage;
}

// The search from directory, never throwing: what cannot be searched makes it
// Incomplete.
MessageSearch searchFrom(const fs::path& directory, bool versionDirectory) {
    try {
        // Each search gets its own visited set, so earlier searches never hide directories from
        // it.
        VisitedDirectories visited;
        return searchBelow(directory, false, visited, versionDirectory);
    } catch (...) {
        return MessageSearch::Incomplete;
    }
}

}  // namespace

MessageSearch searchForMessage(const fs::path& directory) { return searchFrom(directory, false); }

// Incomplete counts as holding a message, so an unreadable part never makes a directory look
// empty.
bool holdsMessage(const fs::path& directory) { return searchForMessage(directory) != MessageSearch::NoMessage; }

bool versionHoldsMessage(const fs::path& version) { return searchFrom(version, true) != MessageSearch::NoMessage; }

bool isMailDataName(const std::string& name) { return equalsIgnoreCase(name, "MailData"); }

bool isMailOwnData(const fs::directory_entry& entry) {
    // An Incomplete "MailData" is not Mail's own data, so it is still read as a folder.
    return isMailDataName(entryName(entry)) && searchForMessage(entry.path()) == MessageSearch::NoMessage;
}

std::optional<fs::path> highestVersionFolder(const std::vector<fs::directory_entry>& entries) {
    std::vector<std::pair<unsigned, const fs::directory_entry*>> named;
    for (const fs::directory_entry& entry : entries) {
        if (const auto n = libraryVersionNumber(entryName(entry))) named.emplace_back(*n, &entry);
    }
    // The stable sort puts the highest first; equal numbers ("V3", "v3", "V03") keep their listing
    // order.
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<fs::path> versions;  // highest first
    for (const auto& [n, entry] : named) {
        // Links leading back up the tree and directories without "MailData" are dropped before any
        // message search.
        if (!walk::leadsBackUp(*entry) && isLibraryVersionFolder(entry->path())) versions.push_back(entry->path());
    }
    if (versions.empty()) return std::nullopt;
    // Example: V10 and V9 are both version directories, V10 holds no message and V9 does, so V9 is
    // returned; if neither holds one, V10 is. With a single version directory no search is made.
    if (versions.size() > 1) {
        for (const fs::path& version : versions) {
            if (versionHoldsMessage(version)) return version;
        }
    }
    return versions.front();
}

std::optional<fs::path> findLibraryVersionDirectory(const fs::path& library) {
    std::vector<fs::directory_entry> named;  // the entries named "V<n>"
    forEachEntry(library, [&](const fs::directory_entry& entry) {
        // Only "V<n>" entries are kept, so the whole listing is never held.
        if (libraryVersionNumber(entryName(entry))) named.push_back(entry);
        return true;
    });
    if (const auto best = highestVersionFolder(named)) return best;
    // The library is tried as a version directory itself only when no child qualifies.
    if (isLibraryVersionFolder(library)) return library;
    return std::nullopt;
}

bool holdsMailData(const std::vector<fs::directory_entry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [](const fs::directory_entry& entry) {
        return isMailDataName(entryName(entry)) && fs::is_directory(entryStatus(entry)) &&
               searchForMessage(entry.path()) != MessageSearch::Message;
    });
}

bool holdsEntry(const fs::path& directory, const std::string& name) {
    boost::system::error_code ec;
    // symlink_status does not follow links, so a dangling link still counts as an entry.
    const fs::file_status st = fs::symlink_status(directory / name, ec);
    return !ec && fs::exists(st);
}

bool holdsLibraryMessages(const fs::path& mailbox, LibraryLayout layout) {
    // A "Messages" directory settles it for either layout, without listing the mailbox.
    if (walk::isDirectory(mailbox / "Messages")) return true;
    if (layout == LibraryLayout::Older) return false;
    bool found = false;
    forEachEntry(mailbox, [&](const fs::directory_entry& entry) {
        found = isUuidName(entryName(entry)) && fs::is_directory(entryStatus(entry));
        return !found;
    });
    return found;
}

bool holdsMboxMessages(const fs::path& directory) {
    boost::system::error_code ec;
    const fs::path mbox = directory / "mbox";
    // fs::status follows links; an error or a non-regular target gives false.
    if (!fs::is_regular_file(fs::status(mbox, ec)) || ec) return false;
    const boost::uintmax_t size = fs::file_size(mbox, ec);
    // A zero-byte "mbox" holds no messages.
    return !ec && size > 0;
}

bool keepsMailInMboxFile(const fs::path& directory, LibraryLayout layout) {
    // The cheap "mbox" probe runs first; the mailbox is listed only when the "mbox" holds
    // messages.
    return holdsMboxMessages(directory) && !holdsLibraryMessages(directory, layout);
}

std::string entryName(const fs::directory_entry& entry) { return entry.path().filename().string(); }

fs::file_status entryKind(const fs::directory_entry& entry, boost::system::error_code& ec) {
    ec.clear();
    try {
        // The entry's own kind first: for anything but a link it is its status too.
        if (walk::leadsBackUp(entry)) {
            // A loop is reported as too_many_symbolic_link_levels, which isNothingThere matches,
            // so walks pass it by silently.
            ec = boost::system::errc::make_error_code(boost::system::errc::too_many_symbolic_link_levels);
            return fs::file_status(fs::status_error);
        }
        fs::file_status kind = entry.status(ec);
        return ec ? fs::file_status(fs::status_error) : kind;
    } catch (...) {
        // A thrown error becomes EIO, which isNothingThere does not match, so callers treat the
        // entry as unreadable.
        ec = boost::system::error_code(EIO, boost::system::generic_category());
        return fs::file_status(fs::status_error);
    }
}

bool isNothingThere(const boost::system::error_code& ec) {
    return ec == boost::system::errc::no_such_file_or_directory || ec == boost::system::errc::not_a_directory ||
           ec == boost::system::errc::too_many_symbolic_link_levels;
}

bool leadsNowhere(const fs::directory_entry& entry) {
    try {
        boost::system::error_code ec;
        // A non-link, or a link whose own status cannot be read, is never "nowhere".
        if (!fs::is_symlink(entry.symlink_status(ec)) || ec) return false;
        const fs::file_status target = fs::status(entry.path(), ec);
        return (ec && isNothingThere(ec)) || target.type() == fs::file_not_found || walk::leadsBackUp(entry);
    } catch (...) {
        return false;
    }
}

UnreadablePath unreadablePath(const fs::path& path, const boost::system::error_code& ec) {
    return UnreadablePath{path.string(), ec.message()};
}

bool isDirectoryEntry(const fs::directory_entry& entry, const UnreadableSink& unreadable) {
    boost::system::error_code kindError;
    const fs::file_status kind = entryKind(entry, kindError);
    if (!kindError) return fs::is_directory(kind);
    // A note is made only when a sink is given and something does exist there.
    if (unreadable && !isNothingThere(kindError)) unreadable(unreadablePath(entry.path(), kindError));
    return false;
}

// Taking the stem twice is harmless for a single extension, because the stem of "1234" is "1234"
// itself.
std::string emlxBaseName(const fs::path& emlxPath) { return emlxPath.stem().stem().string(); }

}  // namespace applemail

namespace applemail {

void collectMessagesDirectories(const fs::path& directory, std::vector<fs::path>& list, VisitedDirectories& visited,
                                const UnreadableSink& unreadable) {
    // A starting path that is no directory adds nothing and notes nothing.
    if (!walk::isDirectory(directory)) return;
    const std::string name = directory.filename().string();
    if (equalsIgnoreCase(name, "Attachments")) return;
    if (equalsIgnoreCase(name, "Messages")) {
        // A "Messages" directory is added but not listed; the visited check keeps one reached by
        // two routes from being added twice.
        if (visited.enter(directory)) list.push_back(directory);
        return;
    }
    if (!visited.enter(directory)) return;
    boost::system::error_code listing;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            try {
                // "Attachments" is skipped before its kind is read, so nothing below it is ever
                // reported unreadable.
                if (equalsIgnoreCase(entryName(entry), "Attachments")) return true;
                if (isDirectoryEntry(entry, unreadable)) {
                    collectMessagesDirectories(entry.path(), list, visited, unreadable);
                }
            } catch (...) {
                // One unreadable entry hides nothing else.
            }
            return true;
        },
        listing);
    // A listing failure is noted after the readable entries were handled, so the entries read
    // before it still count.
    if (listing && unreadable) unreadable(unreadablePath(directory, listing));
}

}  // namespace applemail

void collectMessagesDirectories(const boost::filesystem::path& directory, std::vector<boost::filesystem::path>& list) {
    // Each call uses a fresh visited set and no sink, so unreadable entries are passed by without
    // a note.
    applemail::VisitedDirectories visited;
    applemail::collectMessagesDirectories(directory, list, visited);
}

}  // namespace QuorvelMIMEEngineCommon
