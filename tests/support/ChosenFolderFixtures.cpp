/*
 * Builds test directory trees for chosen-folder cases: Apple Mail libraries in the older and V2
 * layouts, loose mbox exports, and home or backup folders that mix them. Each public builder makes
 * its own MailWriter, which numbers .emlx ids from 1 and V2 mailbox UUIDs from uuidName(700) in
 * call order, so a tree's ids and UUIDs follow from the order of its mailbox calls. Mbox files
 * come from a static member and use up no id or UUID. Each message's subject, "<where> <n>", tells
 * a test which place the message came from.
 */
#include "tests/support/ChosenFolderFixtures.h"

#include <boost/filesystem/operations.hpp>

#include <vector>

namespace brindlemark::testsupport {

namespace {

// Writes the messages of one place into a library or an mbox file: subjects
// "<where> 1" to "<where> <count>", .emlx ids running on through the builder so
// that no two messages of a library share one.
class MailWriter {
public:
    // count .emlx files in messagesDir.
    void emlx(const fs::path& messagesDir, const std::string& where, int count) {
        // Subjects start at 1, and a count of 0 or less writes nothing. Ids continue across calls:
        // a first call with count 2 writes 1.emlx and 2.emlx, and the next call starts at 3.emlx.
        for (int n = 1; n <= count; ++n) {
            const std::string subject = where + " " + std::to_string(n);
            writeEmlx(messagesDir, std::to_string(m_nextId++), textMessage(subject, "Body of " + subject));
        }
    }

    // The messages of a library mailbox of the given layout; a V2-layout one
    // keeps them below a UUID of its own.
    void mailbox(const fs::path& mailboxDir, FixtureLayout layout, const std::string& where, int count) {
        // Only the V2 branch uses up a UUID, so older-layout mailboxes leave the UUID sequence
        // unchanged.
        const fs::path messages = layout == FixtureLayout::Older ? makeV1Mailbox(mailboxDir)
                                                                 : makeV2Mailbox(mailboxDir, uuidName(m_nextUuid++));
        emlx(messages, where, count);
    }

    // The file <dir>/mbox with count messages.
    static void mbox(const fs::path& dir, const std::string& where, int count) {
        std::vector<std::string> subjects;
        for (int n = 1; n <= count; ++n)
            subjects.push_back(where + " " + std::to_string(n));
        // mboxOfSubjects gives each message the body "Body of <subject>", the same body the .emlx
        // messages above get.
        writeBytesFile(dir / "mbox", mboxOfSubjects(subjects));
    }

private:
    int m_nextId = 1;
    unsigned m_nextUuid = 700;
};

}  // namespace

// A fixed account UUID outside the writer's range, which starts at 700, so tests can name the
// account directory directly.
std::string chosenV10Account() { return uuidName(600); }

void buildChosenOlderLibrary(const fs::path& root) {
    MailWriter mail;
    writeMailOwnData(root);
    fs::create_directories(root / ".Trash");
    const fs::path account = root / "POP-user@host";
    mail.mailbox(account / "INBOX.mbox", FixtureLayout::Older, "Older inbox", 2);
    mail.mailbox(account / "Sent.mbox", FixtureLayout::Older, "Older sent", 1);
    mail.mailbox(account / "Old" / "Drafts.mbox", FixtureLayout::Older, "Older drafts", 1);
    // Archive.mbox gets no Messages directory of its own; it only contains the child mailbox
    // 2019.mbox.
    mail.mailbox(account / "Archive.mbox" / "2019.mbox", FixtureLayout::Older, "Older 2019", 1);
    mail.mailbox(root / "IMAP-x" / "INBOX.imapmbox", FixtureLayout::Older, "Older imap inbox", 1);
}

void buildChosenV10Library(const fs::path& root, const std::string& versionDir) {
    MailWriter mail;
    const fs::path version = root / versionDir;
    writeMailOwnData(version);
    const fs::path account = version / chosenV10Account();
    // INBOX takes uuidName(700) and ids 1 and 2, Sent takes 701 and id 3, Drafts takes 702 and id
    // 4, and 2019 takes 703 and id 5.
    mail.mailbox(account / "INBOX.mbox", FixtureLayout::V2, "V10 inbox", 2);
    mail.mailbox(account / "Sent.mbox", FixtureLayout::V2, "V10 sent", 1);
    mail.mailbox(account / "Old" / "Drafts.mbox", FixtureLayout::V2, "V10 drafts", 1);
    mail.mailbox(account / "Archive.mbox" / "2019.mbox", FixtureLayout::V2, "V10 2019", 1);
}

void buildMboxFolderWithChild(const fs::path& root, FixtureLayout childLayout) {
    MailWriter mail;
    // root itself holds an mbox file and, below it, a child mailbox of the given layout.
    MailWriter::mbox(root, "Stuff", 1);
    mail.mailbox(root / "Child.mbox", childLayout, "Stuff child", 1);
}

void buildExportsWithLibraryMailbox(const fs::path& root, FixtureLayout nestedLayout) {
    MailWriter mail;
    MailWriter::mbox(root / "A.mbox", "Exports A", 2);
    MailWriter::mbox(root / "Projects.mbox", "Exports projects", 1);
    // Projects.mbox holds both its own mbox file and the library mailbox Old.mbox. Projects,
    // without the suffix, is a plain directory that holds the export Sub.mbox.
    mail.mailbox(root / "Projects.mbox" / "Old.mbox", nestedLayout, "Exports old", 1);
    MailWriter::mbox(root / "Projects" / "Sub.mbox", "Exports sub", 1);
}

void buildMixedExportsAndMailboxes(const fs::path& root) {
    MailWriter mail;
    MailWriter::mbox(root / "A.mbox", "Mixed A", 2);
    mail.mailbox(root / "Lib.mbox", FixtureLayout::Older, "Mixed lib", 1);
}

void buildOlderLibraryWithTopMailboxes(const fs::path& root) {
    MailWriter mail;
    mail.mailbox(root / "POP-user@host" / "INBOX.mbox", FixtureLayout::Older, "Beside inbox", 2);
    mail.mailbox(root / "Top.mbox", FixtureLayout::Older, "Beside top", 1);
    // Exported.mbox holds only an mbox file, beside library-style mailboxes. This tree has no
    // MailData.
    MailWriter::mbox(root / "Exported.mbox", "Beside exported", 1);
}

void buildV10LibraryWithTopMailboxes(const fs::path& root) {
    MailWriter mail;
    makeLibraryVersionDirectory(root / "V10");
    mail.mailbox(root / "V10" / chosenV10Account() / "INBOX.mbox", FixtureLayout::V2, "V10 beside inbox", 2);
    // Top.mbox lies directly in V10 rather than under an account. Beside.mbox lies next to V10,
    // outside the version directory.
    mail.mailbox(root / "V10" / "Top.mbox", FixtureLayout::V2, "V10 beside top", 1);
    mail.mailbox(root / "Beside.mbox", FixtureLayout::V2, "V10 beside beside", 1);
}

void buildMboxEraLibrary(const fs::path& root) {
    const fs::path parent = root / "Mailboxes" / "Parent.mbox";
    // Each directory holds its own mbox file and also the next .mbox directory down.
    MailWriter::mbox(parent, "Era parent", 1);
    MailWriter::mbox(parent / "Child.mbox", "Era child", 1);
    MailWriter::mbox(parent / "Child.mbox" / "Grand.mbox", "Era grand", 1);
    MailWriter::mbox(root / "Mailboxes" / "Other.mbox", "Era other", 1);
}

void buildBackupWithOlderVersionLeft(const fs::path& root) {
    writeBytesFile(root / "Documents" / "notes.txt", "not mail\n");
    // Each call makes its own writer, so the V10 and V8 trees both get ids 1 to 5 and UUIDs 700 to
    // 703.
    buildChosenV10Library(root / "Library" / "Mail", "V10");
    buildChosenV10Library(root / "Library" / "Mail", "V8");
}

void buildExportsNamedLikeVersions(const fs::path& root) {
    // The V2.mbox file and the V2 directory share a stem, and nothing here is a library version
    // directory with MailData.
    MailWriter::mbox(root / "V2.mbox", "Versions V2", 1);
    MailWriter::mbox(root / "V2" / "Sub.mbox", "Versions V2 sub", 1);
    MailWriter::mbox(root / "V2" / "Sub" / "Deep.mbox", "Versions V2 deep", 1);
    MailWriter::mbox(root / "V3.mbox", "Versions V3", 1);
    MailWriter::mbox(root / "V3" / "Sub.mbox", "Versions V3 sub", 1);
}

void buildBackupWithNewestVersionEmpty(const fs::path& root) {
    writeBytesFile(root / "Documents" / "notes.txt", "not mail\n");
    const fs::path mail = root / "Library" / "Mail";
    // The V10 INBOX has only an empty Messages directory under uuidName(650), so all the messages
    // lie in V8.
    makeV2Mailbox(makeLibraryVersionDirectory(mail / "V10") / chosenV10Account() / "INBOX.mbox", uuidName(650));
    buildChosenV10Library(mail, "V8");
}

namespace {

// The user's own V10 library at <home>/Library/Mail.
void buildHomeLibrary(const fs::path& home) {
    MailWriter mail;
    // makeLibraryVersionDirectory returns its argument, so version is the V10 path.
    const fs::path version = makeLibraryVersionDirectory(home / "Library" / "Mail" / "V10");
    mail.mailbox(version / chosenV10Account() / "INBOX.mbox", FixtureLayout::V2, "Home inbox", 2);
}

}  // namespace

void buildHomeWithOlderMacLibrary(const fs::path& root, const std::string& olderName) {
    // The older library gets a new writer, so its ids start again at 1 under a separate
    // Library/Mail directory.
    buildHomeLibrary(root);
    MailWriter mail;
    const fs::path older = root / olderName / "Library" / "Mail";
    writeMailOwnData(older);
    mail.mailbox(older / "IMAP-joe@imap.example.com" / "INBOX.imapmbox", FixtureLayout::Older, "Older Mac imap", 2);
    mail.mailbox(older / "POP-joe@pop.example.com" / "INBOX.mbox", FixtureLayout::Older, "Older Mac pop", 2);
    mail.mailbox(older / "RSS" / "Feed.rssmbox", FixtureLayout::Older, "Older Mac feed", 2);
}

void buildHomeWithFoldersNamedLikeVersions(const fs::path& root) {
    buildHomeLibrary(root);
    const fs::path acme = root / "Documents" / "Clients" / "Acme";
    MailWriter::mbox(acme / "V2" / "Correspondence" / "X.mbox", "Acme V2", 2);
    MailWriter::mbox(acme / "V3" / "Correspondence" / "Y.mbox", "Acme V3", 2);
}

void buildHomeWithUserMailData(const fs::path& root, bool atFirstLevel) {
    buildHomeLibrary(root);
    // With atFirstLevel set, a library-style mailbox goes into <root>/MailData, the name Apple
    // Mail gives its own data directory. Otherwise, an mbox export goes under Documents/MailData.
    if (atFirstLevel) {
        MailWriter mail;
        mail.mailbox(root / "MailData" / "Old.mbox", FixtureLayout::Older, "User MailData old", 2);
    } else {
        MailWriter::mbox(root / "Documents" / "MailData" / "Archive 2019.mbox", "User MailData archive", 2);
    }
}

void buildOlderLibraryWithCopiedV2Mailbox(const fs::path& root) {
    MailWriter mail;
    writeMailOwnData(root);
    mail.mailbox(root / "POP-joe@pop.example.com" / "INBOX.mbox", FixtureLayout::Older, "Copied pop", 2);
    mail.mailbox(root / "IMAP-joe@imap.example.com" / "INBOX.imapmbox", FixtureLayout::Older, "Copied imap", 2);
    mail.mailbox(root / "RSS" / "News.rssmbox", FixtureLayout::Older, "Copied feed", 2);
    // The only V2-layout mailbox here, so it takes uuidName(700); the older-layout mailboxes
    // before it used up no UUID.
    mail.mailbox(root / "Copied" / "Copied.mbox", FixtureLayout::V2, "Copied v2", 2);
}

}  // namespace brindlemark::testsupport
