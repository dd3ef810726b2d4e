#include "engine/mbox/MboxFormat.h"

#include "engine/mailrepair/LineReading.h"
#include "platform/mimekit/Envelope.h"
#include "util/DirectoryWalk.h"

#include <boost/filesystem.hpp>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace QuorvelMIMEEngineCommon {

namespace {

constexpr char kFrom[] = "From ";
constexpr std::size_t kFromLength = 5;
constexpr std::size_t kReadBufferSize = 1 << 16;

// The reader's line splitter, taken straight from the stream buffer (going
// through istream::get for every byte made the line splitting a third of the
// time of exporting a large mbox file). A line ends at LF or CR LF, and at a
// lone CR only when loneCrEndsLine (a file whose lines end with CR alone); a
// lone CR elsewhere is a byte of its line. The line end is not stored;
// endedByLoneCr tells whether a lone CR ended it. False only when the input
// ended before any byte.
bool readLineFromBuffer(std::istream& in, std::vector<char>& line, bool loneCrEndsLine, bool& endedByLoneCr) {
    line.clear();
    endedByLoneCr = false;
    std::streambuf* sb = in.rdbuf();
    if (sb == nullptr || !in.good()) {
        return false;
    }
    using traits = std::char_traits<char>;
    for (;;) {
        const traits::int_type c = sb->sbumpc();
        if (traits::eq_int_type(c, traits::eof())) {
            in.setstate(std::ios::eofbit);
            return !line.empty();
        }
        const char ch = traits::to_char_type(c);
        if (ch == '\n') {
            return true;
        }
        if (ch == '\r') {
            if (traits::eq_int_type(sb->sgetc(), traits::to_int_type('\n'))) {
                sb->sbumpc();
                return true;
            }
            if (loneCrEndsLine) {
                endedByLoneCr = true;
                return true;
            }
        }
        line.push_back(ch);
    }
}

bool startsWithFrom(const char* p, std::size_t n) {
    return n >= kFromLength && std::memcmp(p, kFrom, kFromLength) == 0;
}

// Zero or more '>' followed by "From ".
bool isFromLike(const char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n && p[i] == '>') {
        ++i;
    }
    return startsWithFrom(p + i, n - i);
}

// readMboxLine over readLineFromBuffer.
bool readMboxLineFromBuffer(std::istream& in, std::vector<char>& line, bool loneCrEndsLine, bool& endedByLoneCr) {
    const bool read = readLineFromBuffer(in, line, loneCrEndsLine, endedByLoneCr);
    if (startsWithFrom(line.data(), line.size())) {
        return false;
    }
    return read;
}

}  // namespace

bool readMboxLine(std::istream& in, std::vector<char>& line) {
    const bool read = readLine(in, line);
    if (startsWithFrom(line.data(), line.size())) {
        return false;
    }
    return read;
}

bool isMboxFile(const std::string& path) {
    boost::system::error_code ec;
    if (boost::filesystem::is_directory(boost::filesystem::path(path), ec)) {
        return false;  // a directory opens on some systems but is never an mbox file
    }
    std::ifstream in(path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    char head[256] = {};
    in.read(head, sizeof head);
    const std::streamsize n = in.gcount();
    if (n == 0) {
        return !in.bad();
    }
    return startsWithFrom(head, static_cast<std::size_t>(n));
}

namespace {

// quoteMboxFromLines without the flush, for a caller that flushes the whole
// entry once.
void writeQuotedLines(std::string_view bytes, std::ostream& out) {
    // Lines that end with LF and need no '>' pass on unchanged, so a run of
    // them goes to the stream in one write; the run is cut only where a '>'
    // goes in or a CR LF or CR line end (or none, at the end) becomes LF. A
    // lone CR ends a line only in a message whose lines end with CR alone;
    // elsewhere it is a byte of its line.
    const bool crAlone = mimekit::linesEndWithCrAlone(bytes);
    const char lineEndByte = crAlone ? '\r' : '\n';
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    const char* run = p;
    const auto writeRun = [&](const char* upTo) {
        if (upTo > run) {
            out.write(run, static_cast<std::streamsize>(upTo - run));
        }
    };
    while (p < end) {
        const auto* found = static_cast<const char*>(std::memchr(p, lineEndByte, static_cast<std::size_t>(end - p)));
        const char* const next = found != nullptr ? found + 1 : end;
        const char* lineEnd = found != nullptr ? found : end;
        if (!crAlone && found != nullptr && found > p && found[-1] == '\r') {
            lineEnd = found - 1;  // CR LF
        }
        if (isFromLike(p, static_cast<std::size_t>(lineEnd - p))) {
            writeRun(p);
            out.put('>');
            run = p;
        }
        if (lineEnd < end && *lineEnd == '\n') {
            p = next;
            continue;
        }
        writeRun(lineEnd);
        out.put('\n');
        p = run = next;
    }
    writeRun(end);
}

// True when the message holds an empty line, the one that ends its header
// block; lines end as writeQuotedLines cuts them.
bool holdsEmptyLine(std::string_view bytes) {
    if (mimekit::linesEndWithCrAlone(bytes)) {
        return bytes.front() == '\r' || bytes.find("\r\r") != std::string_view::npos;
    }
    std::size_t start = 0;
    for (std::size_t lf = bytes.find('\n'); lf != std::string_view::npos; lf = bytes.find('\n', start)) {
        const std::size_t length = lf - start;
        if (length == 0 || (length == 1 && bytes[start] == '\r')) {
            return true;
        }
        start = lf + 1;
    }
    return false;
}

// A message that is all header (no empty line after its fields) gets the
// empty line that ends a header block, so that its entry ends with an empty
// body and the entry's closing empty line: readers that take the first empty
// line for the end of the header (GNU mailutils) otherwise read the next
// separator as a line of this message. Messages with a body pass unchanged.
void endHeaderOnlyMessage(std::string_view bytes, std::ostream& out) {
    if (!bytes.empty() && !holdsEmptyLine(bytes)) {
        out.put('\n');
    }
}

}  // namespace

void quoteMboxFromLines(std::string_view bytes, std::ostream& out) {
    writeQuotedLines(bytes, out);
    out.flush();
}

void unquoteMboxFromLines(std::string_view bytes, std::ostream& out) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (lineEnd == nullptr) {
            lineEnd = end;
        }
        const std::size_t length = static_cast<std::size_t>(lineEnd - p);
        std::size_t quotes = 0;
        while (quotes < length && p[quotes] == '>') {
            ++quotes;
        }
        const bool quoted = quotes > 0 && startsWithFrom(p + quotes, length - quotes);
        if (quoted) {
            out.write(p + 1, static_cast<std::streamsize>(length - 1));
        } else {
            out.write(p, static_cast<std::streamsize>(length));
        }
        out.write("\r\n", 2);
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

void formatMboxDate(std::int64_t unixTime, char* out) {
    // Making the formatter loads locale data and costs far more than the
    // formatting, so each thread keeps one; the default (local) time zone is
    // taken afresh for every date.
    thread_local std::unique_ptr<icu::SimpleDateFormat> format;
    UErrorCode status = U_ZERO_ERROR;
    if (!format) {
        const icu::UnicodeString pattern("EEE MMM dd HH':'mm':'ss yyyy", -1, US_INV);
        // English names whatever the user's locale.
        auto made = std::make_unique<icu::SimpleDateFormat>(pattern, icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status)) {
            return;
        }
        format = std::move(made);
    }
    format->adoptTimeZone(icu::TimeZone::createDefault());
    icu::UnicodeString text;
    format->format(static_cast<UDate>(unixTime) * 1000.0, text);
    char converted[kMboxDateBufferSize] = {};
    int32_t length = 0;
    u_strToUTF8(converted, static_cast<int32_t>(sizeof converted - 1), &length, text.getBuffer(), text.length(),
                &status);
    if (U_FAILURE(status) || length < 0 || static_cast<std::size_t>(length) >= kMboxDateBufferSize) {
        return;
    }
    std::memcpy(out, converted, static_cast<std::size_t>(length));
    out[length] = '\0';
}

std::string mboxSeparatorLine(std::int64_t unixTime) {
    char date[kMboxDateBufferSize] = {};
    formatMboxDate(unixTime, date);
    return std::string("From - ") + date;
}

bool writeMboxEntryRaw(std::ostream& out, std::string_view separatorLine, std::string_view messageLines) {
    out.write(separatorLine.data(), static_cast<std::streamsize>(separatorLine.size()));
    out.put('\n');
    out.write(messageLines.data(), static_cast<std::streamsize>(messageLines.size()));
    if (!messageLines.empty() && messageLines.back() != '\n') {
        out.put('\n');
    }
    endHeaderOnlyMessage(messageLines, out);
    out.put('\n');
    out.flush();
    return static_cast<bool>(out);
}

bool writeMboxEntryForMime(std::ostream& out, std::int64_t unixTime, std::string_view mime) {
    const std::string separator = mboxSeparatorLine(unixTime);
    out.write(separator.data(), static_cast<std::streamsize>(separator.size()));
    out.put('\n');
    writeQuotedLines(mime, out);
    endHeaderOnlyMessage(mime, out);
    out.put('\n');
    out.flush();
    return static_cast<bool>(out);
}

MboxReader::MboxReader() = default;
MboxReader::~MboxReader() = default;

bool MboxReader::open(const std::string& path) {
    close();
    namespace fs = boost::filesystem;
    boost::system::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) {
        // A link to the directory holding it or above leads into a loop:
        // nothing there, no failure. Any other directory opens for reading
        // here, but never reads.
        if (walk::leadsBackUp(fs::directory_entry(fs::path(path)))) {
            m_nothingThere = std::make_error_code(std::errc::too_many_symbolic_link_levels).message();
            return false;
        }
        m_failure = std::make_error_code(std::errc::is_a_directory).message();
        return false;
    }
    if (!m_streamBuffer) {
        m_streamBuffer = std::make_unique<char[]>(kReadBufferSize);
    }
    m_in.rdbuf()->pubsetbuf(m_streamBuffer.get(), static_cast<std::streamsize>(kReadBufferSize));
    errno = 0;
    m_in.open(path, std::ios::in | std::ios::binary);
    if (!m_in.is_open()) {
        const int error = errno;
        m_in.clear();
        m_streamBuffer.reset();
        if (error == ENOENT || error == ENOTDIR || error == ELOOP) {
            // Nothing there (a link to nowhere or into a loop too): no failure.
            m_nothingThere = std::generic_category().message(error);
            return false;
        }
        m_failure = error != 0 ? std::generic_category().message(error) : std::string("The file cannot be opened.");
        return false;
    }
    m_atFileStart = true;
    m_atEnd = false;
    return true;
}

bool MboxReader::isOpen() const { return m_in.is_open(); }

void MboxReader::close() {
    if (m_in.is_open()) {
        m_in.close();
    }
    m_in.clear();
    m_atFileStart = false;
    m_atEnd = false;
    m_failure.clear();
    m_nothingThere.clear();
    // The read buffer goes with the file: a folder that has been read keeps
    // no buffer while other folders are copied.
    m_streamBuffer.reset();
    std::vector<char>().swap(m_line);
}

bool MboxReader::nextMessage(std::vector<char>& message) {
    try {
        if (readMessage(message) && !m_in.bad()) {
            return true;
        }
        if (!m_in.bad()) {
            return false;
        }
        m_failure = std::make_error_code(std::errc::io_error).message();
    } catch (const std::system_error& error) {
        // The stream buffer reports a failed read by throwing.
        m_failure = error.code() && error.code() != std::io_errc::stream ? error.code().message()
                                                                         : std::string(error.what());
    }
    message.clear();
    m_atEnd = true;
    return false;
}

bool MboxReader::readMessage(std::vector<char>& message) {
    message.clear();
    if (!m_in.is_open() || m_atEnd) {
        return false;
    }
    auto appendLine = [&message](const std::vector<char>& line) {
        // CRs just before the line end (CR CR LF, or CRs that end the file)
        // belong to the line end: the entry's lines end with LF, and "CR LF"
        // written back would read as a line end of its own, so the message
        // would not read the same once written.
        auto end = line.end();
        while (end != line.begin() && *(end - 1) == '\r') {
            --end;
        }
        message.insert(message.end(), line.begin(), end);
        message.push_back('\n');
    };
    for (;;) {
        bool endOfFile = false;
        bool endedByLoneCr = false;
        if (m_atFileStart) {
            // Only a separator line is dropped at the start of the file; any
            // other first line belongs to the first message. Its line end
            // tells whether the file's lines end with CR alone.
            m_atFileStart = false;
            const bool read = readMboxLineFromBuffer(m_in, m_line, true, endedByLoneCr);
            m_loneCrEndsLine = endedByLoneCr;
            if (read) {
                appendLine(m_line);
            } else if (m_line.empty()) {
                endOfFile = true;
            }
        }
        if (!endOfFile) {
            while (readMboxLineFromBuffer(m_in, m_line, m_loneCrEndsLine, endedByLoneCr)) {
                appendLine(m_line);
            }
            // readMboxLine stopped at a separator line (kept in the buffer) or at the end.
            endOfFile = m_line.empty();
        }
        // The empty line before a separator (or at the end) belongs to the separator.
        const std::size_t n = message.size();
        if (n >= 2 && message[n - 1] == '\n' && message[n - 2] == '\n') {
            message.pop_back();
        } else if (n == 1 && message[0] == '\n') {
            message.clear();
        }
        if (!message.empty()) {
            return true;
        }
        if (endOfFile) {
            m_atEnd = true;
            return false;
        }
        // An empty message: skip it and read on.
    }
}

}  // namespace QuorvelMIMEEngineCommon
