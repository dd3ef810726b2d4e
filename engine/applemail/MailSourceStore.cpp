/*
 * Chooses the store that reads a source folder: a folder holding a library version directory is a
 * V2 library, else the classifier's walk decides. Mailbox exports go to the archive store, V2
 * mailboxes and libraries to the V2 store, and anything else, unrecognised folders included, to
 * the V1 store.
 */
#include "engine/applemail/AppleMailDBStoreV1.h"
#include "engine/applemail/AppleMailDBStoreV2.h"
#include "engine/applemail/AppleMailLayout.h"
#include "engine/applemail/MailSourceClassifier.h"
#include "engine/mailboxexport/AppleMailArchiveStore.h"

namespace QuorvelMIMEEngineCommon {

MailSourceChoice makeMailSourceStore(const std::string& path) {
    static const wchar_t kName[] = L"Apple Mail Database";
    MailSourceChoice choice;
    // The version directory is checked first, so a library never pays for the classifier's walk;
    // that walk runs here without presenter or cancel source, so it is unreported and never
    // stopped.
    choice.layout = applemail::findLibraryVersionDirectory(boost::filesystem::path(path)) ? MailSourceLibraryV2
                                                                                          : classifyMailSource(path);
    switch (choice.layout) {
        case MailSourceMailboxExport:
            choice.store = std::make_shared<AppleMailArchiveStore>(path, kName);
            break;
        case MailSourceLibraryV2Mailbox:
        case MailSourceLibraryV2:
            choice.store = std::make_shared<AppleMailDBStoreV2>(path, kName);
            break;
        default:
            choice.store = std::make_shared<AppleMailDBStoreV1>(path, kName);
            break;
    }
    return choice;
}

}  // namespace QuorvelMIMEEngineCommon
