// The mbox reader and writers. The input is taken as an mbox file and, a
// second time, as one message given to the MIME writer. Invariants:
//  - read, written back with the raw writer, read again gives the same
//    entries;
//  - a message written by the MIME writer is read back as one entry (none
//    for a message without bytes), and that entry, written back raw and read
//    again, stays the same;
//  - quoting and unquoting give back every line of a message without lone
//    CR bytes, ended by CR LF (with the strict mail checks also a line that
//    is exactly "From ").
#include "tests/fuzz/FuzzCheck.h"

#include "engine/mbox/MboxFormat.h"

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using brindlemark::fuzz::check;
using brindlemark::fuzz::printable;
namespace mbox = QuorvelMIMEEngineCommon;

constexpr const char* kTarget = "mbox";

const std::string& workFile() {
    static const std::string path = brindlemark::fuzz::workDirectory(kTarget) + "/mbox";
    return path;
}

std::vector<std::string> readEntries(std::string_view bytes) {
    {
        std::ofstream out(workFile(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    mbox::MboxReader reader;
    check(reader.open(workFile()), kTarget, "an mbox file that exists opens");
    std::vector<std::string> entries;
    std::vector<char> message;
    while (reader.nextMessage(message)) {
        entries.emplace_back(message.begin(), message.end());
    }
    return entries;
}

std::string writeRaw(const std::vector<std::string>& entries) {
    std::ostringstream out;
    for (const std::string& entry : entries) {
        check(mbox::writeMboxEntryRaw(out, mbox::mboxSeparatorLine(0), entry), kTarget,
              "the raw writer writes to a good stream");
    }
    return out.str();
}

std::string describe(const std::vector<std::string>& entries) {
    std::string out = std::to_string(entries.size()) + " entries";
    for (const std::string& entry : entries) {
        out += "\n  [" + printable(entry) + "]";
    }
    return out;
}

// Every line of a message without lone CR bytes (cut at LF or CR LF), ended by CR LF.
std::string linesWithCrLf(std::string_view message) {
    std::string out;
    std::size_t at = 0;
    while (at < message.size()) {
        const std::size_t lf = message.find('\n', at);
        std::size_t end = lf == std::string_view::npos ? message.size() : lf;
        const std::size_t next = end + 1;
        if (end > at && message[end - 1] == '\r') {
            --end;
        }
        out.append(message.substr(at, end - at));
        out += "\r\n";
        at = next;
    }
    return out;
}

// A line of '>' and "From " with nothing after it (but its line end): the unquoting wants a
// byte after the blank (mended with the strict mail checks' faults).
bool hasBareFromLine(std::string_view message) {
    std::size_t at = 0;
    while (at <= message.size()) {
        const std::size_t lf = message.find('\n', at);
        std::string_view line = message.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t quotes = line.find_first_not_of('>');
        if (quotes != std::string_view::npos && line.substr(quotes) == "From ") {
            return true;
        }
        if (lf == std::string_view::npos) {
            break;
        }
        at = lf + 1;
    }
    return false;
}

// True when the entry holds an empty line (LF LF, CR LF CR LF, or one at its start).
bool hasEmptyLine(std::string_view entry) {
    if (entry.empty() || entry.front() == '\n' || entry.substr(0, 2) == "\r\n") {
        return true;
    }
    return entry.find("\n\n") != std::string_view::npos || entry.find("\n\r\n") != std::string_view::npos;
}

// The entry read back is the original with only a line end added after it.
bool isEntryWithEndedHeader(std::string_view readBack, std::string_view original) {
    if (readBack.substr(0, original.size()) != original) {
        return false;
    }
    const std::string_view added = readBack.substr(original.size());
    return added == "\n" || added == "\r\n" || added == "\r";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brindlemark::fuzz::initProcess();
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    // Read, written back, read again.
    // An entry that is all header (no empty line) gains the empty line that
    // ends its header block when written; every other entry comes back as it
    // was, and a second round changes nothing.
    const std::vector<std::string> entries = readEntries(input);
    const std::vector<std::string> again = readEntries(writeRaw(entries));
    bool same = again.size() == entries.size();
    for (std::size_t i = 0; same && i < entries.size(); ++i) {
        same = again[i] == entries[i] || (!hasEmptyLine(entries[i]) && isEntryWithEndedHeader(again[i], entries[i]));
    }
    check(same, kTarget, "read, written back and read again gives the same entries",
          "first: " + describe(entries) + "\n  again: " + describe(again));
    check(readEntries(writeRaw(again)) == again, kTarget, "an entry written twice reads as after the first write",
          describe(again));

    // The input as one message through the MIME writer.
    std::ostringstream out;
    check(mbox::writeMboxEntryForMime(out, 1000000000, input), kTarget, "the MIME writer writes to a good stream");
    const std::vector<std::string> written = readEntries(out.str());
    bool blank = true;
    bool loneCr = false;
    for (std::size_t i = 0; i < input.size(); ++i) {
        blank = blank && (input[i] == '\n' || input[i] == '\r');
        loneCr = loneCr || (input[i] == '\r' && (i + 1 == input.size() || input[i + 1] != '\n'));
    }
    // A lone CR ends a line for the reader but not for the writer's quoting
    // (mended with the strict mail checks' faults).
    if (!blank && (!loneCr || brindlemark::fuzz::strictMailChecks())) {
        check(written.size() == 1, kTarget, "a message written by the MIME writer is read back as one entry",
              printable(input) + "\n  read: " + describe(written));
        check(readEntries(writeRaw(written)) == written, kTarget,
              "an entry of the MIME writer, written back raw, reads the same");
    }

    // Quoting and unquoting keep every line. A lone CR is a line end for
    // both today; which messages keep it as a byte is still to be settled.
    if (!loneCr && (!hasBareFromLine(input) || brindlemark::fuzz::strictMailChecks())) {
        std::ostringstream quoted;
        mbox::quoteMboxFromLines(input, quoted);
        std::ostringstream unquoted;
        mbox::unquoteMboxFromLines(quoted.str(), unquoted);
        check(unquoted.str() == linesWithCrLf(input), kTarget,
              "quoting and unquoting give back every line, ended by CR LF",
              printable(input) + "\n  became: " + printable(unquoted.str()));
    }
    return 0;
}
