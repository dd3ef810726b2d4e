#pragma once

// Fixture builders for mbox files and Apple Mail mailbox-export trees.
//
// Texts are written with LF line ends and converted with withLineEnds when a
// test needs CR LF or CR. Everything is built in a directory the test owns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brindlemark::testsupport {

enum class LineEnd { LF, CRLF, CR };

// Every LF of `lfText` replaced by the chosen line end.
std::string withLineEnds(std::string_view lfText, LineEnd lineEnd);

// The two-message mbox of the format description: From alice / Subject: x /
// hello, From bob / Subject: y / >From there; every line ended by LF.
std::string twoMessageMbox();

// The message bytes that a reader gives for the two messages above.
inline constexpr std::string_view kTwoMessageFirst = "Subject: x\n\nhello\n";
inline constexpr std::string_view kTwoMessageSecond = "Subject: y\n\n>From there\n";

// A small RFC 5322 message (LF line ends) with the given subject and body; the
// body is taken as it is, so it may hold "From " lines.
std::string simpleMessage(std::string_view subject, std::string_view body,
                          std::string_view date = "Tue, 05 Mar 2002 14:30:00 +0000",
                          std::string_view from = "Alice Example <alice@example.com>");

// An mbox file text of the given messages: each introduced by a separator line
// "From sender@example.com Tue Mar 05 14:30:00 2002", its lines "From "-quoted
// (one more '>'), and ended by an empty line, as standard writers make it.
std::string mboxOf(const std::vector<std::string>& messages);

// Writes `bytes` to `path`, creating missing parent directories.
void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

// Makes the mailbox export `<directory>/<directoryName>` holding the file
// "mbox" with `mboxBytes`. directoryName carries its extension ("Inbox.mbox",
// "Sent.MBOX"). Returns the export directory's path.
std::string makeMailboxExport(const std::string& directory, const std::string& directoryName,
                              std::string_view mboxBytes);

// The export tree of the tests, built below `root`:
//   Inbox.mbox/mbox           2 messages (Inbox 1, Inbox 2)
//   Sent.MBOX/mbox            1 message  (Sent 1)
//   Work.mbox/mbox            1 message  (Work 1)
//   Work/Projects.mbox/mbox   1 message  (Projects 1)
//   Archive/2019.mbox/mbox    1 message  (2019 1)      a container and its mailbox
//   Empty.mbox/               no mbox file
//   Notes.txt, .Trash.mbox/mbox, .DS_Store            noise
void buildExportTree(const std::string& root);

// Date fields outside the unsigned 32-bit count of seconds since 1970 (and the
// epoch itself), each with the separator line that carries its instant in
// UTC: a writer that read them through that count dated them at the export.
struct SeparatorDateCase {
    const char* date;
    const char* separator;
};
inline constexpr SeparatorDateCase kSeparatorDatesOutsideThe32BitCount[] = {
    {"Mon, 01 Jan 1900 12:00:00 +0000", "From - Mon Jan 01 12:00:00 1900"},
    {"Tue, 31 Dec 1969 23:59:59 +0000", "From - Wed Dec 31 23:59:59 1969"},
    {"Thu, 01 Jan 1970 00:00:00 +0000", "From - Thu Jan 01 00:00:00 1970"},
    {"Tue, 19 Jan 2038 03:14:08 +0000", "From - Tue Jan 19 03:14:08 2038"},
    {"Sat, 01 Jan 2107 08:00:00 +0000", "From - Sat Jan 01 08:00:00 2107"},
};

}  // namespace brindlemark::testsupport
