#include "engine/applemail/MailSourceClassifier.h"

#include "engine/applemail/AppleMailLayout.h"
#include "util/TextCompare.h"

namespace QuorvelMIMEEngineCommon {

namespace {

using namespace applemail;

std::int32_t classifyDirectory(const fs::path& path, VisitedDirectories& visited) {
    if (!walk::isDirectory(path)) return MailSourceUnknown;
    if (!visited.enter(path)) return MailSourceUnknown;

    const std::string ext = path.extension().string();
    const bool mailboxName = equalsIgnoreCase(ext, ".mbox") || equalsIgnoreCase(ext, ".imapmbox");
    // An "mbox" beside a "Messages" or UUID-named directory is a stale file
    // an upgrade left in a library mailbox; only these directories decide
    // then, as the library stores read them. An "mbox" without them makes a
    // mailbox export, unless library mailboxes lie inside the directory (a
    // container an upgrade left its "mbox" in): it is searched as any folder.
    const bool staleMbox = mailboxName && holdsEntry(path, "mbox");
    const bool exportUnlessLibraryInside = staleMbox && !holdsLibraryMessages(path, LibraryLayout::V2);
    if (mailboxName && !exportUnlessLibraryInside) {
        std::int32_t result = MailSourceUnknown;
        forEachEntry(path, [&](const fs::directory_entry& entry) {
            const std::string name = entryName(entry);
            if (staleMbox && !fs::is_directory(entryStatus(entry))) return true;
            if (staleMbox ? name == "Messages" : equalsIgnoreCase(name, "Messages")) {
                result = MailSourceLibraryV1Mailbox;
            } else if (isUuidName(name)) {
                result = MailSourceLibraryV2Mailbox;
            }
            return result == MailSourceUnknown;
        });
        return result;
    }

    std::int32_t result = MailSourceUnknown;
    forEachEntry(path, [&](const fs::directory_entry& entry) {
        std::int32_t r = MailSourceUnknown;
        try {
            r = classifyDirectory(entry.path(), visited);
        } catch (...) {
            r = MailSourceUnknown;  // one unreadable entry hides nothing else
        }
        if (r == MailSourceLibraryV1Mailbox || r == MailSourceLibraryV2Mailbox) {
            result = r;
            return false;  // a library mailbox decides at once
        }
        if (r == MailSourceMailboxExport) result = r;  // go on: a library may follow
        return true;
    });
    if (exportUnlessLibraryInside && result != MailSourceLibraryV1Mailbox && result != MailSourceLibraryV2Mailbox) {
        return MailSourceMailboxExport;
    }
    return result;
}

}  // namespace

std::int32_t classifyMailSource(const std::string& path) {
    try {
        VisitedDirectories visited;
        return classifyDirectory(fs::path(path), visited);
    } catch (...) {
        return MailSourceUnknown;
    }
}

}  // namespace QuorvelMIMEEngineCommon
