#pragma once
// Builders for the folders a user may choose as a source: Apple Mail
// libraries of the older layout and of the V10 layout with accounts, grouping
// directories and container mailboxes, plain folders and folders of mailbox
// exports that hold library mailboxes, libraries with mailboxes beside their
// accounts, and an mbox-era library. Every message has its own subject,
// "<where> <n>" (n from 1), so that a message lost or read twice shows in a
// sorted list of subjects; each builder's comment names its subjects.
//
// Library mailboxes keep their messages as a layout gives them: the older
// layout in <mailbox>/Messages, the V2 layout and its successors in
// <mailbox>/<UUID>/Data/Messages (a UUID of its own for each mailbox,
// uuidName). Mailbox exports and mbox-era mailboxes keep theirs in the file
// <mailbox>/mbox (mboxOfSubjects). Nothing is thrown but what the file
// system throws.

#include "tests/support/AppleMailFixtures.h"

#include <boost/filesystem/path.hpp>

#include <string>

namespace brindlemark::testsupport {

// The name of the account directory of the V10 libraries below (a UUID).
std::string chosenV10Account();

// An older-layout library at root: MailData (a file inside), .Trash, the
// account POP-user@host with INBOX.mbox ("Older inbox 1", "Older inbox 2"),
// Sent.mbox ("Older sent 1"), the grouping directory Old with Drafts.mbox
// ("Older drafts 1") and the container Archive.mbox, which holds no messages
// of its own, only the mailbox 2019.mbox ("Older 2019 1"); the account IMAP-x
// with INBOX.imapmbox ("Older imap inbox 1").
void buildChosenOlderLibrary(const fs::path& root);

// A V10-layout library at root, below root/<versionDir>: MailData, the
// account chosenV10Account() with INBOX.mbox ("V10 inbox 1", "V10 inbox 2"),
// Sent.mbox ("V10 sent 1"), the grouping directory Old with Drafts.mbox
// ("V10 drafts 1") and the container Archive.mbox, which holds only the
// mailbox 2019.mbox ("V10 2019 1").
void buildChosenV10Library(const fs::path& root, const std::string& versionDir = "V10");

// A plain folder at root holding the file "mbox" ("Stuff 1") and the library
// mailbox Child.mbox ("Stuff child 1") of the given layout.
void buildMboxFolderWithChild(const fs::path& root, FixtureLayout childLayout);

// A folder of mailbox exports at root: A.mbox ("Exports A 1", "Exports A 2"),
// Projects.mbox ("Exports projects 1") holding the library mailbox Old.mbox
// ("Exports old 1") of the given layout, and the sub-mailbox of the export
// Projects.mbox in the directory beside it, Projects/Sub.mbox ("Exports sub 1").
void buildExportsWithLibraryMailbox(const fs::path& root, FixtureLayout nestedLayout);

// A folder at root with the mailbox export A.mbox ("Mixed A 1", "Mixed A 2")
// and the older-layout library mailbox Lib.mbox ("Mixed lib 1").
void buildMixedExportsAndMailboxes(const fs::path& root);

// An older-layout library at root with mailboxes beside its account:
// POP-user@host/INBOX.mbox ("Beside inbox 1", "Beside inbox 2"), the library
// mailbox Top.mbox ("Beside top 1") and the mailbox export Exported.mbox
// ("Beside exported 1").
void buildOlderLibraryWithTopMailboxes(const fs::path& root);

// A V10-layout library at root with mailboxes beside its account:
// V10/<chosenV10Account()>/INBOX.mbox ("V10 beside inbox 1", "V10 beside inbox
// 2"), V10/Top.mbox ("V10 beside top 1") and, beside the version directory,
// Beside.mbox ("V10 beside beside 1").
void buildV10LibraryWithTopMailboxes(const fs::path& root);

// An mbox-era library at root, with no "Messages" anywhere:
// Mailboxes/Parent.mbox ("Era parent 1") holding Child.mbox ("Era child 1")
// holding Grand.mbox ("Era grand 1"), and Mailboxes/Other.mbox ("Era other 1").
void buildMboxEraLibrary(const fs::path& root);

// A backup of a home folder at root: Documents (a file inside) and
// Library/Mail, an Apple Mail library holding the version directory V10 as
// buildChosenV10Library makes it and the V8 an upgrade left beside it, which
// holds copies of the same mailboxes and messages (the same subjects).
void buildBackupWithOlderVersionLeft(const fs::path& root);

// A folder of mailbox exports at root whose names look like library version
// directories: V2.mbox ("Versions V2 1") with its sub-mailboxes in V2 beside
// it, Sub.mbox ("Versions V2 sub 1") and, in V2/Sub, Deep.mbox ("Versions V2
// deep 1"); V3.mbox ("Versions V3 1") with V3/Sub.mbox ("Versions V3 sub 1").
void buildExportsNamedLikeVersions(const fs::path& root);

// A backup of a home folder at root whose library's newest version directory
// holds no message: Library/Mail/V10 with MailData and the account
// chosenV10Account() with an empty INBOX.mbox (Mail opened once on a new
// Mac), and Library/Mail/V8 as buildChosenV10Library makes it, holding every
// message ("V10 inbox 1" ... "V10 2019 1").
void buildBackupWithNewestVersionEmpty(const fs::path& root);

// A home folder at root holding the user's V10 library, Library/Mail/V10 with
// MailData and chosenV10Account()/INBOX.mbox ("Home inbox 1", "Home inbox 2"),
// and an older Mac's library copied beside it, <olderName>/Library/Mail: the
// older layout with Mail's own MailData (writeMailOwnData, which no library
// read shows), IMAP-joe@imap.example.com/INBOX.imapmbox ("Older Mac
// imap 1", "Older Mac imap 2"), POP-joe@pop.example.com/INBOX.mbox ("Older Mac
// pop 1", "Older Mac pop 2") and RSS/Feed.rssmbox ("Older Mac feed 1", "Older
// Mac feed 2").
void buildHomeWithOlderMacLibrary(const fs::path& root, const std::string& olderName);

// A home folder at root holding the user's V10 library as
// buildHomeWithOlderMacLibrary makes it and the user's own folders named like
// version directories, holding mailbox exports:
// Documents/Clients/Acme/V2/Correspondence/X.mbox ("Acme V2 1", "Acme V2 2")
// and Documents/Clients/Acme/V3/Correspondence/Y.mbox ("Acme V3 1", "Acme V3 2").
void buildHomeWithFoldersNamedLikeVersions(const fs::path& root);

// A home folder at root holding the user's V10 library as
// buildHomeWithOlderMacLibrary makes it and a mailbox export the user keeps
// in a folder of the user's own named MailData: at the home folder's first
// level (MailData/Old.mbox, an older-layout mailbox, "User MailData old 1",
// "User MailData old 2") or, not atFirstLevel, in Documents
// (Documents/MailData/Archive 2019.mbox/mbox, "User MailData archive 1",
// "User MailData archive 2"). Mail keeps no message in its own MailData; this
// one holds mail.
void buildHomeWithUserMailData(const fs::path& root, bool atFirstLevel);

// An older-layout library at root: Mail's own MailData,
// POP-joe@pop.example.com/INBOX.mbox ("Copied pop 1", "Copied pop 2"),
// IMAP-joe@imap.example.com/INBOX.imapmbox ("Copied imap 1", "Copied imap 2"),
// RSS/News.rssmbox ("Copied feed 1", "Copied feed 2"), and a folder Copied
// holding one mailbox of the V2 layout copied in from a newer Mac,
// Copied.mbox/<UUID>/Data/Messages ("Copied v2 1", "Copied v2 2").
void buildOlderLibraryWithCopiedV2Mailbox(const fs::path& root);

}  // namespace brindlemark::testsupport
