// The .emlx reader with the files a partial message needs beside it.
//
// Input: the .emlx file's bytes, then any number of further files, each
// introduced by a line
//   "\n@@part P\n"            -> Messages/1234.P.emlxpart
//   "\n@@attachment P NAME\n" -> Attachments/1234/P/NAME
// (P: digits and dots, NAME: letters, digits, '.', '-', '_'; others dropped).
// The files are written into a fresh directory for every input:
//   <dir>/Messages/1234.partial.emlx, its .emlxpart files, <dir>/Attachments/.
//
// Invariants: the message bytes after the count line are read exactly (at
// most the count, at most what the file holds, none for a count of 0 or
// less, none after a count line longer than kEmlxCountLineMax); an item
// without a message names its file, and why, in its description; an item
// whose file holds fewer message bytes than its count names its file among
// its unreadable paths with both sizes, and one whose file holds them all
// (with its property list or more after them) does not; a message
// that needs neither a repair nor a part from beside it (a field
// "X-Apple-Content-Length", NUL bytes in its name left out) is written
// exactly as read, less a leading envelope line.
#include "tests/fuzz/FuzzCheck.h"

#include "engine/applemail/EMLXEmailAsset.h"
#include "engine/applemail/EmlxFile.h"
#include "engine/mailrepair/MailRepair.h"
#include "util/Utf8.h"
#include "platform/mimekit/CkByteData.h"
#include "platform/mimekit/CkMime.h"
#include "platform/mimekit/Envelope.h"

#include <boost/filesystem.hpp>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace fs = boost::filesystem;

namespace {

using brindlemark::fuzz::check;
using brindlemark::fuzz::printable;

constexpr const char* kTarget = "emlx";
constexpr std::string_view kMarker = "\n@@";

std::string keep(std::string_view text, std::string_view allowed) {
    std::string out;
    for (const char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)) || allowed.find(c) != std::string_view::npos) {
            out += c;
        }
    }
    return out;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path.string(), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the other files of the input; returns the .emlx file's bytes.
std::string_view placeFiles(std::string_view input, const fs::path& messages, const fs::path& attachments) {
    std::size_t at = input.find(kMarker);
    const std::string_view emlx = input.substr(0, at);
    while (at != std::string_view::npos) {
        const std::size_t lineEnd = input.find('\n', at + kMarker.size());
        if (lineEnd == std::string_view::npos) {
            break;
        }
        const std::string_view line = input.substr(at + kMarker.size(), lineEnd - at - kMarker.size());
        const std::size_t next = input.find(kMarker, lineEnd);
        const std::string_view bytes =
            input.substr(lineEnd + 1, next == std::string_view::npos ? std::string_view::npos : next - lineEnd - 1);
        if (line.substr(0, 5) == "part ") {
            const std::string part = keep(line.substr(5), ".");
            if (!part.empty()) {
                writeFile(messages / ("1234." + part + ".emlxpart"), bytes);
            }
        } else if (line.substr(0, 11) == "attachment ") {
            const std::string_view rest = line.substr(11);
            const std::size_t blank = rest.find(' ');
            const std::string part = keep(rest.substr(0, blank), ".");
            const std::string name =
                blank == std::string_view::npos ? std::string() : keep(rest.substr(blank + 1), ".-_");
            if (!part.empty() && part.find("..") == std::string::npos && !name.empty() && name[0] != '.') {
                writeFile(attachments / "1234" / part / name, bytes);
            }
        }
        at = next;
    }
    return emlx;
}

// The message bytes as the .emlx format defines them; count is the byte
// count of the first line when it is read (0 otherwise).
std::string expectedMessage(std::string_view emlx, long& count) {
    count = 0;
    std::size_t end = emlx.find_first_of("\r\n");
    const std::string_view line = emlx.substr(0, end);
    if (line.size() > QuorvelMIMEEngineCommon::kEmlxCountLineMax) {
        return std::string();  // no byte count: nothing of the file is read
    }
    if (end != std::string_view::npos) {
        end += (emlx[end] == '\r' && end + 1 < emlx.size() && emlx[end + 1] == '\n') ? 2 : 1;
    } else {
        end = emlx.size();
    }
    count = QuorvelMIMEEngineCommon::parseEmlxByteCount(line.data(), line.size());
    if (count <= 0 || count > QuorvelMIMEEngineCommon::kEmlxMaxMessageSize) {
        return std::string();
    }
    return std::string(emlx.substr(end, static_cast<std::size_t>(count)));
}

bool repairChangesNothing(const std::string& message) {
    CkMime mime;
    mime.put_Utf8(true);
    if (!mime.LoadMimeBytes(message.data(), message.size())) {
        return true;
    }
    QuorvelMIMEEngineCommon::repairMimeHeaders(mime);
    CkByteData out;
    mime.GetMimeBytes(out);
    return out.view() == mimekit::withoutEnvelopeLine(message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    brindlemark::fuzz::initProcess();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const fs::path root = brindlemark::fuzz::workDirectory(kTarget);
    boost::system::error_code ec;
    fs::remove_all(root / "Messages", ec);
    fs::remove_all(root / "Attachments", ec);
    const fs::path messages = root / "Messages";
    fs::create_directories(messages);
    const std::string_view emlx = placeFiles(input, messages, root / "Attachments");
    const fs::path file = messages / "1234.partial.emlx";
    writeFile(file, emlx);

    const QuorvelMIMEEngineCommon::EmlxFileContents contents = QuorvelMIMEEngineCommon::readEmlxFile(file.string());
    check(contents.opened, kTarget, "a .emlx file that exists opens");
    long count = 0;
    const std::string expected = expectedMessage(emlx, count);
    check(contents.message == expected, kTarget, "the message bytes after the count line are read exactly",
          "read: " + printable(contents.message) + "\n  expected: " + printable(expected));

    if (brindlemark::fuzz::hasLongDigitRun(expected) && !brindlemark::fuzz::strictMailChecks()) {
        return 0;  // the item reads the Date field
    }
    const auto item = QuorvelMIMEEngineCommon::EMLXEmailAsset::fromFile(file.string());
    check(item->hasContent() == !expected.empty(), kTarget,
          "a .emlx item carries a message exactly when its file does");
    if (!item->hasContent()) {
        const std::wstring description = item->description();
        const std::wstring path = QuorvelMIMEEngineCommon::pathToWide(file);
        check(description.starts_with(L"Skipped : ") && description.ends_with(L": " + path), kTarget,
              "an item without a message names its file and why", QuorvelMIMEEngineCommon::wideToUtf8(description));
        return 0;
    }
    const std::string cutShort = "EMLX file holds " + std::to_string(expected.size()) +
                                 " bytes of its message, fewer than the " + std::to_string(count) +
                                 " its byte count says";
    const auto unreadable = item->unreadablePaths();
    const bool named = !unreadable.empty() && unreadable.front().unreadable.path == file.string() &&
                       unreadable.front().unreadable.reason == cutShort;
    check(named == (static_cast<long>(expected.size()) < count), kTarget,
          "a message file is named cut short exactly when it holds fewer message bytes than its count",
          "holds " + std::to_string(expected.size()) + " of " + std::to_string(count));
    std::ostringstream mime;
    item->writeMime(mime);
    std::ostringstream mbox;
    item->writeMboxEntry(mbox);
    item->description();
    item->name();

    // The MIME layer reads a header block without its NUL bytes, so a field
    // name with NUL bytes in it still marks a part to complete.
    std::string lower;
    for (const char c : expected) {
        if (c != '\0') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    const bool needsParts = lower.find("x-apple-content-length") != std::string::npos;
    if (!needsParts && !item->attachmentsUncached() && repairChangesNothing(expected)) {
        // A leading envelope line is no part of the message: it is never written.
        check(mime.str() == mimekit::withoutEnvelopeLine(expected), kTarget,
              "an unchanged message is written exactly as read",
              "read: " + printable(expected) + "\n  written: " + printable(mime.str()));
    }
    return 0;
}
