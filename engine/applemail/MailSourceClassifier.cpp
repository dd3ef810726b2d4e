#include "engine/applemail/MailSourceClassifier.h"

#include "engine/applemail/AppleMailLayout.h"
#include "util/TextCompare.h"
#include "util/Utf8.h"

namespace QuorvelMIMEEngineCommon {

namespace {

using namespace applemail;

// One classification's walk: its loop guard, the load's presenter and cancel
// source (either may be empty), and whether the cancel stopped it.
struct ClassifyPass {
    VisitedDirectories visited;
    const std::shared_ptr<IProgressPresenter>& presenter;
    const std::shared_ptr<ICancelable>& cancel;
    bool stopped = false;
};

// Names the directory about to be read, then tells whether the walk goes on.
bool goesOn(ClassifyPass& pass, const fs::path& directory) {
    if (pass.presenter) {
        try {
            pass.presenter->setCurrentLabel(pathToWide(directory));
        } catch (...) {
            // A failing report changes no answer.
        }
    }
    if (cancelRequested(pass.cancel)) pass.stopped = true;
    return !pass.stopped;
}

// knownDirectory: the caller has read that path is a directory.
std::int32_t classifyDirectory(const fs::path& path, ClassifyPass& pass, bool knownDirectory = false) {
    if (!knownDirectory && !walk::isDirectory(path)) return MailSourceUnknown;
    if (!pass.visited.enter(path)) return MailSourceUnknown;
    if (!goesOn(pass, path)) return MailSourceUnknown;

    const std::string ext = path.extension().string();
    const bool mailboxName = equalsIgnoreCase(ext, ".mbox") || equalsIgnoreCase(ext, ".imapmbox");
    // An "mbox" beside a "Messages" or UUID-named directory is a stale file
    // an upgrade left in a library mailbox; only these directories decide
    // then, as the library stores read them. An "mbox" that holds messages
    // without them makes a mailbox export, whatever lies inside it (mailboxes
    // nested in an export are its children, read by the export's store). An
    // empty "mbox" without them is what an upgrade leaves in a container:
    // the directory is searched as any folder.
    const bool staleMbox = mailboxName && holdsEntry(path, "mbox");
    const bool exportUnlessLibraryInside = staleMbox && !holdsLibraryMessages(path, LibraryLayout::V2);
    if (exportUnlessLibraryInside && holdsMboxMessages(path)) return MailSourceMailboxExport;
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
        // A mailbox of neither shape (a container) is told by the mailboxes
        // inside it.
        if (result != MailSourceUnknown || staleMbox) return result;
    }

    std::int32_t result = MailSourceUnknown;
    forEachEntry(path, [&](const fs::directory_entry& entry) {
        if (pass.stopped || cancelRequested(pass.cancel)) {
            pass.stopped = true;
            return false;
        }
        // Directories only; a link back up leads to what holds it, or out of
        // the chosen folder (walk::entryStatus).
        if (!fs::is_directory(walk::entryStatus(entry))) return true;
        std::int32_t r = MailSourceUnknown;
        try {
            r = classifyDirectory(entry.path(), pass, true);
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

std::int32_t classifyMailSource(const std::string& path, const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel) {
    try {
        const walk::WalkStart start(path);
        ClassifyPass pass{{}, presenter, cancel};
        const std::int32_t layout = classifyDirectory(fs::path(path), pass);
        return pass.stopped ? MailSourceUnknown : layout;
    } catch (...) {
        return MailSourceUnknown;
    }
}

}  // namespace QuorvelMIMEEngineCommon
