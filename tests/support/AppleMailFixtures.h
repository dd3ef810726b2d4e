#pragma once
// Builders for Apple Mail library fixtures: .emlx message files (byte-count
// line, message, property list), partial messages with their ".emlxpart" files
// or "Attachments" files, and whole libraries in the older layout, the V2
// layout and its successors ("V10").

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace brindlemark::testsupport {

namespace fs = boost::filesystem;

// --- single files -----------------------------------------------------------

// Writes bytes to a file, creating its missing parent directories.
fs::path writeBytesFile(const fs::path& path, const std::string& bytes);

// Reads a whole file as bytes (empty when it cannot be opened).
std::string readBytesFile(const fs::path& path);

// The byte-count line as Apple Mail writes it: the decimal count, padded with
// blanks to ten characters, then LF.
std::string emlxCountLine(std::size_t count);

// An XML property list as Apple Mail ends a .emlx file with. flags is the text
// of the "flags" value, written in an element named valueElement ("integer",
// "string"); no value leaves the key out.
std::string emlxPropertyList(const std::optional<std::string>& flags, const std::string& valueElement = "integer");

// The bytes of a .emlx file: count line, message, property list.
std::string emlxFileBytes(const std::string& message, const std::string& plist);

// Writes <messagesDir>/<id>.emlx and returns its path.
fs::path writeEmlx(const fs::path& messagesDir, const std::string& id, const std::string& message,
                   const std::optional<std::string>& flags = std::string("8590195713"));

// Writes <messagesDir>/<id>.partial.emlx and, for each entry of parts,
// <messagesDir>/<id>.<part path>.emlxpart holding the given bytes (an empty
// part path gives <id>.emlxpart). Returns the .partial.emlx path.
fs::path writePartialEmlx(const fs::path& messagesDir, const std::string& id, const std::string& message,
                          const std::map<std::string, std::string>& parts = {},
                          const std::optional<std::string>& flags = std::string("1"));

// Writes <messagesDir>/../Attachments/<id>/<partPath>/<fileName> (decoded
// attachment bytes, as current Apple Mail keeps them) and returns its path.
fs::path writeAttachmentFile(const fs::path& messagesDir, const std::string& id, const std::string& partPath,
                             const std::string& fileName, const std::string& bytes);

// --- messages -----------------------------------------------------------------

// A small single-part text/plain message with CRLF line ends.
std::string textMessage(const std::string& subject, const std::string& body,
                        const std::string& from = "Alice Example <alice@example.com>",
                        const std::string& date = "Tue, 05 Mar 2002 14:30:00 +0100");

// A multipart/mixed message (CRLF) whose part 1 is text and whose part 2 is a
// base64 attachment named fileName; with partial set, part 2 carries
// "X-Apple-Content-Length" and only a stub body, as Apple Mail stores a message
// whose attachment was not downloaded. attachmentBase64 is the full body.
std::string mixedMessage(const std::string& subject, const std::string& text, const std::string& fileName,
                         const std::string& attachmentBase64, bool partial);

// As mixedMessage, with part 2's header parameters given as raw header text:
// typeParams follows "Content-Type: application/octet-stream;" and
// dispositionParams follows "Content-Disposition: attachment;" (encoded words,
// RFC 2231 values, 8-bit bytes; an empty text leaves the parameters out).
std::string mixedMessageWithFileParams(const std::string& subject, const std::string& text,
                                       const std::string& typeParams, const std::string& dispositionParams,
                                       const std::string& attachmentBase64, bool partial);

// A single-part message (CRLF) whose only body is a base64 attachment named
// fileName that Apple Mail did not download: the header carries
// "X-Apple-Content-Length" and the body is empty.
std::string partialSinglePartMessage(const std::string& subject, const std::string& fileName);

// A multipart/mixed message (CRLF) that forwards another one: part 1 text,
// part 2 a message/rfc822 attachment holding attachedMessage (CRLF, as it is).
std::string forwardingMessage(const std::string& subject, const std::string& attachedMessage);

// Base64 of bytes, in lines of 76 characters each ended by CRLF.
std::string base64Lines(const std::string& bytes);

// A UUID directory name (8-4-4-4-12 upper-case hexadecimal digits) made from n.
std::string uuidName(unsigned n);

// --- libraries ---------------------------------------------------------------

// Makes <mailbox>/Messages (older layout) and returns it.
fs::path makeV1Mailbox(const fs::path& mailbox);

// Makes <mailbox>/<uuid>/<dataPath>/Messages (V2 layout) and returns it.
fs::path makeV2Mailbox(const fs::path& mailbox, const std::string& uuid, const std::string& dataPath = "Data");

// Fills <directory>/MailData as Apple Mail fills its own: an "Envelope
// Index", a rules list and a "Signatures" folder with a signature, never a
// message. Returns the MailData path.
fs::path writeMailOwnData(const fs::path& directory);

// Makes versionDir a library version directory, as Apple Mail makes every
// one: its "MailData" (writeMailOwnData). Returns versionDir.
fs::path makeLibraryVersionDirectory(const fs::path& versionDir);

// What a built library must show: for each mailbox, its tree path below the
// store root ("Account/INBOX", "Account/Work/Projects") and its message count;
// every message's subject; and the grouping folders that must appear.
struct LibraryExpectation {
    std::map<std::string, std::int64_t> mailboxCounts;
    std::vector<std::string> groupingFolders;  // tree paths of non-mailbox folders
    std::vector<std::string> subjects;         // every message that must be exported
    // Mailboxes whose mail is in their "mbox" file: the tree shows no count
    // for them (-1, as for an mbox folder); the messages the file holds.
    std::map<std::string, std::int64_t> mboxMailboxes;
};

// An older-layout library below root: MailData and dot directories, an account
// with INBOX.mbox (a full and a partial message with its ".emlxpart" file,
// ".DS_Store", a "._" companion and an ".emlxpart" that must not count),
// Work.IMAPMBOX with the child mailbox Projects.mbox, a grouping directory Old
// with Sent.rssmbox, an empty grouping directory, directories that keep their
// mail in an "mbox" file (Saved.mbox, a mailbox export put into the library;
// Exported, named like no mailbox, with the mailbox Inner.mbox below it), and
// an account with nothing in it.
LibraryExpectation buildOlderLibrary(const fs::path& root);

// A V2-layout library below root/<versionDir> ("V2", "V10"): MailData and
// .Spotlight, an account (UUID name) with INBOX.mbox (messages below two UUID
// children, in Data/1/2/Messages and Data/Messages, a partial message whose
// attachment lies in Attachments/, .emlx files inside Attachments that must
// not count, "._" companions), Work.mbox with the child mailbox Projects.mbox
// and a stray directory, a grouping directory Old with Sent.mbox, an
// ".imapmbox" directory (a grouping folder in this layout), Saved.mbox
// holding only an "mbox" file with one message (a mailbox export put into the
// library, read from that file), and an empty account.
LibraryExpectation buildV2Library(const fs::path& root, const std::string& versionDir = "V2");

// An older-layout library below root as Mail versions left it that moved
// from one mbox file per mailbox to .emlx files: every mailbox (INBOX with a
// partial message and its ".emlxpart" file, Sent, Work.imapmbox with its child
// Projects.mbox, Old/Archive.rssmbox, Drafts with an empty "Messages") also
// holds the old "mbox" file, whose messages (subjects beginning "Stale")
// must never be read; Saved.mbox holds only the empty "mbox" an upgrade
// leaves a mailbox that had no messages: an empty mailbox.
LibraryExpectation buildUpgradedOlderLibrary(const fs::path& root);

// A library below root/<versionDir> laid out as the first V2 libraries are:
// mailboxes keep their .emlx files in their own "Messages" directory (INBOX
// with a partial message whose attachment lies in INBOX.mbox/Attachments/,
// Sent with one completed from its ".emlxpart" file, Work with its child
// Projects); Mixed.mbox holds both forms, its own
// "Messages" and a UUID-named child; INBOX, Projects and Mixed also hold a
// stale "mbox" (subjects beginning "Stale"); Saved.mbox holds only an empty
// "mbox": an empty mailbox.
LibraryExpectation buildFirstV2Library(const fs::path& root, const std::string& versionDir = "V2");

// The library layouts the fixtures below build.
enum class FixtureLayout { Older, V2 };

// A library below root whose mailboxes hold "mbox" files, in the older layout
// (root is the library) or the V2 layout (below root/V2), one account:
//  - Archive.mbox, a container as an upgrade leaves it: the empty "mbox" and
//    no messages of its own, and the child mailbox 2019.mbox (two messages,
//    and the stale "mbox" the upgrade left beside them);
//  - Saved.mbox, whose only mail is its "mbox" file of two messages;
//  - INBOX.mbox, two messages and a stale "mbox" beside them.
// Stale messages have subjects beginning "Stale" and must never be read.
LibraryExpectation buildMboxFileLibrary(const fs::path& root, FixtureLayout layout);

// Two accounts, A and B, in the older layout (below root) or the V2 layout
// (below root/V2): A/INBOX.mbox (two messages), A/Work.mbox (one), the
// grouping directory A/Group with Sent.mbox (one), and B/INBOX.mbox (one).
// In the V2 layout each mailbox keeps its messages below the UUID-named
// directory uuidName(400 + n) (A's INBOX 0, Work 1, Sent 2, B's INBOX 3):
// Work's in <uuid>/Data/1/Messages, the others' in <uuid>/Data/Messages.
// The subjects are "A inbox one", "A inbox two", "A work", "A sent" and
// "B inbox".
LibraryExpectation buildTwoAccountLibrary(const fs::path& root, FixtureLayout layout);

// The messages of an mbox file written by the fixtures below: one text
// message per subject, each body "Body of <subject>".
std::string mboxOfSubjects(const std::vector<std::string>& subjects);

// <parent>/Work.mbox as a user keeps it beside other folders: the file "mbox"
// with three messages and a folder whose name only looks like a UUID (36
// characters, '-' as 9th and 14th), "Projects-2019-Final report drafts v2",
// holding a note. Returns the subjects of the three messages.
std::vector<std::string> buildLookAlikeMailbox(const fs::path& parent);

}  // namespace brindlemark::testsupport
