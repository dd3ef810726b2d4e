#pragma once
// What a chosen source folder holds: a mailbox export, a library mailbox of
// the older or the V2 layout, a V2 library, or nothing recognised.

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

class IAssetStoreMutable;

// Layout code of a chosen source folder.
enum MailSourceLayout : std::int32_t {
    MailSourceMailboxExport = 0,     // a mailbox directory holding an entry "mbox"
    MailSourceLibraryV1Mailbox = 1,  // a mailbox directory holding an entry "Messages"
    MailSourceLibraryV2Mailbox = 2,  // a mailbox directory holding a UUID-named entry
    MailSourceLibraryV2 = 3,         // a library holding "V2" (or a later "V<n>")
    MailSourceUnknown = 4,           // nothing recognised
};

// Classifies a folder by the first library mailbox found in it (1 or 2; the
// folder itself when it is a mailbox), else 0 when a mailbox export was found,
// else 4. A library mailbox wins over mailbox exports whatever the directory
// order. Never throws for what lies in the folder: plain files named like
// mailboxes, unreadable directories and symlink loops are passed by.
std::int32_t classifyMailSource(const std::string& path);

// The layout of a chosen source folder and the store made for it, not yet
// populated.
struct MailSourceChoice {
    std::int32_t layout = MailSourceUnknown;      // MailSourceLayout
    std::shared_ptr<IAssetStoreMutable> store;    // named "Apple Mail Database"
};

// The one rule that picks the source store for a chosen folder:
//  - a library version directory "V<n>" (n >= 2) inside the folder, or the
//    folder itself being one, gives layout 3 and the V2 library store (which
//    reads the highest "V<n>");
//  - otherwise classifyMailSource decides: 0 gives the mailbox-export store,
//    2 the V2 library store, 1 and 4 the older-layout library store.
// A folder that is itself one library mailbox loads, in either library store,
// as a store holding that mailbox; a library wins over mailbox exports.
// Never throws for what lies in the folder.
MailSourceChoice makeMailSourceStore(const std::string& path);

}  // namespace QuorvelMIMEEngineCommon
