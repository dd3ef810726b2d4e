#pragma once
// What a chosen source folder holds: a mailbox export, a library mailbox of
// the older or the V2 layout, a V2 library, or nothing recognised.

#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// Layout code of a chosen source folder.
enum MailSourceLayout : std::int32_t {
    MailSourceMailboxExport = 0,     // a mailbox directory holding an entry "mbox" and no library messages
    MailSourceLibraryV1Mailbox = 1,  // a mailbox directory holding an entry "Messages"
    MailSourceLibraryV2Mailbox = 2,  // a mailbox directory holding a UUID-named entry
    MailSourceLibraryV2 = 3,         // a library holding "V2" (or a later "V<n>")
    MailSourceUnknown = 4,           // nothing recognised
};

// Classifies a folder by the first library mailbox found in it (1 or 2; the
// folder itself when it is a mailbox), else 0 when a mailbox export was found,
// else 4. A library mailbox wins over mailbox exports whatever the directory
// order. A mailbox directory holding "mbox" beside a "Messages" or UUID-named
// directory is a library mailbox (the "mbox" is stale, as the library stores
// read it); one whose "mbox" holds messages and no library messages of its
// own is a mailbox export, and what lies inside it is its own (the export's
// store reads the mailboxes nested in it); one whose "mbox" is empty (a
// container an upgrade left) or that holds neither shape (a container
// mailbox) is told by the mailboxes inside it. Never throws for what lies in
// the folder: plain files named like mailboxes, unreadable directories,
// symlink loops and links back up the tree (to the directory holding the link
// or one above it, out of the chosen folder too) are passed by.
//
// This walk is the first pass of a load, and it can take long on a slow disk:
// each directory about to be read is named through
// presenter->setCurrentLabel (a report that fails stops nothing), and the
// cancel source is polled after that report, before the directory is read,
// and between the entries of a folder. Once it says cancel, the walk stops
// there and the answer is 4: the caller tells a cancelled walk from a folder
// with nothing recognised by its cancel source. Without a presenter and a
// cancel source the walk is the same, unreported and never stopped.
std::int32_t classifyMailSource(const std::string& path, const std::shared_ptr<IProgressPresenter>& presenter = nullptr,
                                const std::shared_ptr<ICancelable>& cancel = nullptr);

}  // namespace QuorvelMIMEEngineCommon
