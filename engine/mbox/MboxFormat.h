#pragma once

// The mbox file format as the engine reads and writes it.
//
// An entry written by the engine is a separator line "From - " followed by the
// date in the pattern "EEE MMM dd HH':'mm':'ss yyyy" and LF, the message's lines
// each ended by LF (a line that begins with any number of '>' followed by
// "From " gets one more '>'; a message that is all header, without the empty
// line after its fields, gets that line), and one empty line. The empty line
// belongs to the separator: the reader drops it again, so a message read and
// written back keeps its size, and every standard mbox reader finds the next
// separator.
//
// On reading, every line that begins with "From " separates messages; lines
// may end in LF, CR or CR LF. A lone CR ends a line only where lines end with
// CR alone (a message without LF when written; a file whose first line ends
// with CR when read); elsewhere it is a byte of its line. The quoting stays
// in the message as found.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Size of the buffer that formatMboxDate fills (the caller zeroes it).
inline constexpr std::size_t kMboxDateBufferSize = 256;

// Reads one line (without its line end) into `line`. Returns true when a line
// was read that is not a separator line; false at a separator line (which is
// consumed) or at the end of the input.
bool readMboxLine(std::istream& in, std::vector<char>& line);

// True when the file opens and its first 5 bytes are "From ", or when it opens
// and holds no byte.
bool isMboxFile(const std::string& path);

// Writes `bytes` as mbox message lines: every line ended by LF (a last line
// without a line end gets one as well; a line ends at LF or CR LF, or at CR
// in bytes whose lines end with CR alone), a '>' put in front of every line
// that begins with zero or more '>' followed by "From ". Flushes the stream.
void quoteMboxFromLines(std::string_view bytes, std::ostream& out);

// Undoes the quoting for MIME output: lines are cut at LF (a CR stays part of
// its line); a line of one or more '>' followed by "From " loses its first
// '>' (also when nothing follows the blank, so a body line "From " comes back
// as it was written); every line is written with "\r\n".
void unquoteMboxFromLines(std::string_view bytes, std::ostream& out);

// Formats `unixTime` (seconds since 1970) in the separator pattern, in the
// local time zone with English day and month names ("en_US_POSIX"), as
// NUL-terminated UTF-8 into `out`, which holds kMboxDateBufferSize zero bytes.
// On failure `out` stays as the caller filled it.
void formatMboxDate(std::int64_t unixTime, char* out);

// "From - " followed by the formatMboxDate text of `unixTime`.
std::string mboxSeparatorLine(std::int64_t unixTime);

// Writes one complete entry: `separatorLine`, LF, the message lines exactly as
// given (they already carry LF line ends and their quoting; a missing final LF
// is added), and the closing empty line. Flushes; returns false when the
// stream reports a failure.
bool writeMboxEntryRaw(std::ostream& out, std::string_view separatorLine, std::string_view messageLines);

// Writes one complete entry for a MIME message: the separator line for
// `unixTime`, the message through quoteMboxFromLines, and the closing empty
// line. Flushes; returns false when the stream reports a failure. This is the
// mbox form of every e-mail item that holds MIME bytes.
bool writeMboxEntryForMime(std::ostream& out, std::int64_t unixTime, std::string_view mime);

// Streaming reader of the messages of one mbox file. Memory stays bounded by
// the largest message, whatever the size of the file.
class MboxReader {
public:
    MboxReader();
    ~MboxReader();
    MboxReader(const MboxReader&) = delete;
    MboxReader& operator=(const MboxReader&) = delete;

    // Opens the file for reading from its start. False when it cannot be
    // opened: failure() then says why, unless nothing is there (no entry, a
    // path through a plain file, a symbolic link to nowhere or into a loop,
    // a link back up to the directory holding it or one above it), which
    // nothingThere() words instead.
    bool open(const std::string& path);
    bool isOpen() const;
    // Closes the file and releases the read buffer; failure() and
    // nothingThere() are cleared.
    void close();

    // Reads the next message into `message`: its lines as found, each followed
    // by LF, without the separator line before it and without the empty line
    // that belongs to the next separator. Empty messages are skipped. Returns
    // false at the end of the file (or when not open), and when reading
    // fails: failure() then says why, and the message read in part is dropped.
    bool nextMessage(std::vector<char>& message);

    // Why the last open or read failed, as the system words it ("Is a
    // directory", "Input/output error"); empty when nothing failed. A path at
    // which nothing exists is no failure: such a file is an empty mailbox.
    const std::string& failure() const { return m_failure; }
    // Why the last open found nothing at its path, as the system words it
    // ("No such file or directory", "Not a directory", "Too many levels of
    // symbolic links"); empty when it found something. For a reader that
    // knows the file was there before.
    const std::string& nothingThere() const { return m_nothingThere; }

private:
    bool readMessage(std::vector<char>& message);

    std::ifstream m_in;
    std::unique_ptr<char[]> m_streamBuffer;
    std::vector<char> m_line;
    bool m_atFileStart = false;
    bool m_atEnd = false;
    bool m_loneCrEndsLine = false;  // the file's first line ended with a lone CR
    std::string m_failure;
    std::string m_nothingThere;
};

}  // namespace QuorvelMIMEEngineCommon
