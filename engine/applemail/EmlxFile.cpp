#include "engine/applemail/EmlxFile.h"

#include "engine/applemail/AppleMailLayout.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>

#include <pugixml.hpp>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <istream>
#include <string>
#include <system_error>

namespace QuorvelMIMEEngineCommon {

namespace {

bool isEmlxSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Reads the byte-count line into line: the bytes up to LF, CR or CR LF (the
// line end consumed, not stored) or up to the end of the input. False when
// kEmlxCountLineMax bytes are read and the line goes on: the rest of the line
// is left unread.
bool readCountLine(std::istream& in, std::string& line) {
    line.clear();
    for (;;) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof() || c == '\n') return true;
        if (c == '\r') {
            if (in.peek() == '\n') in.get();
            return true;
        }
        if (line.size() == kEmlxCountLineMax) return false;
        line.push_back(static_cast<char>(c));
    }
}

// parseEmlxByteCount; given tells whether the line holds a number at all.
long parseByteCount(const char* line, std::size_t length, bool& given) {
    std::size_t begin = 0;
    std::size_t end = length;
    while (begin < end && isEmlxSpace(line[begin]))
        ++begin;
    while (end > begin && isEmlxSpace(line[end - 1]))
        --end;
    std::size_t i = begin;
    bool negative = false;
    if (i < end && (line[i] == '+' || line[i] == '-')) {
        negative = line[i] == '-';
        ++i;
    }
    given = i < end && line[i] >= '0' && line[i] <= '9';
    long value = 0;
    for (; i < end && line[i] >= '0' && line[i] <= '9'; ++i) {
        const int digit = line[i] - '0';
        if (!negative) {
            if (value > (LONG_MAX - digit) / 10) return LONG_MAX;
            value = value * 10 + digit;
        } else {
            if (value < (LONG_MIN + digit) / 10) return LONG_MIN;
            value = value * 10 - digit;
        }
    }
    return value;
}

}  // namespace

long parseEmlxByteCount(const char* line, std::size_t length) {
    bool given = false;
    return parseByteCount(line, length, given);
}

bool parseEmlxPropertyList(const char* text, std::size_t length, std::map<std::string, std::string>& values) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text, length)) return false;
    const pugi::xml_node dict = doc.child("plist").child("dict");
    pugi::xml_node node = dict.first_child();
    while (node) {
        if (node.type() == pugi::node_element && std::string(node.name()) == "key") {
            const pugi::xml_node value = node.next_sibling();
            values[node.text().get()] = value ? value.text().get() : "";
            node = value ? value.next_sibling() : value;
        } else {
            node = node.next_sibling();
        }
    }
    return true;
}

bool emlxFlagsMarkRead(const std::string& flagsValue) {
    const unsigned long long flags = std::strtoull(flagsValue.c_str(), nullptr, 10);
    return (flags & 1ULL) != 0;
}

EmlxFileContents readEmlxFile(const std::string& path) {
    namespace fs = boost::filesystem;
    EmlxFileContents contents;
    boost::system::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) {
        // A directory opens for reading here, but never reads.
        contents.failure = std::make_error_code(std::errc::is_a_directory).message();
        return contents;
    }
    errno = 0;
    fs::ifstream in(fs::path(path), std::ios::binary);
    if (!in) {
        const int error = errno;
        const boost::system::error_code openError(error, boost::system::system_category());
        if (error == 0 || !applemail::isNothingThere(openError)) {
            contents.failure =
                error != 0 ? std::generic_category().message(error) : std::string("The file cannot be opened.");
        }
        return contents;
    }
    contents.opened = true;

    // The size is asked before the first read: seeking after it would drop
    // what the stream has buffered, and the start of the message would be
    // read from the file a second time. A stream that cannot seek has not
    // moved; its size is asked where it always was, after the count line.
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    const bool sizeKnown = static_cast<bool>(in) && size >= 0;
    if (!sizeKnown) in.clear();

    std::string line;
    line.reserve(kEmlxCountLineMax);
    if (!readCountLine(in, line)) {
        contents.countLineTooLong = true;
        return contents;
    }
    // Nothing read and no line end met: the file holds no byte (a read that
    // failed is told by the check for a failed read below).
    contents.empty = line.empty() && in.eof();
    contents.byteCount = parseByteCount(line.data(), line.size(), contents.countGiven);
    if (contents.byteCount > kEmlxMaxMessageSize) {
        contents.tooLarge = true;
        return contents;
    }

    if (contents.byteCount > 0) {
        // Never more than the file holds: a count larger than the file reads
        // what is there, and no uninitialised byte is ever handed on.
        const std::streamoff here = in.tellg();
        if (!sizeKnown) {
            in.seekg(0, std::ios::end);
            size = in.tellg();
            in.seekg(here);
        }
        const std::streamoff available = (here >= 0 && size > here) ? size - here : 0;
        const std::streamoff wanted = std::min<std::streamoff>(contents.byteCount, available);
        contents.message.resize(static_cast<std::size_t>(wanted));
        in.read(contents.message.data(), wanted);
        contents.message.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }

    std::string plist;
    plist.reserve(2048);
    char chunk[1024];
    while (in) {
        in.read(chunk, sizeof chunk);
        if (in.gcount() <= 0) break;
        plist.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        // A read failed: what was read of the file is not handed on.
        const int error = errno;
        contents.failure =
            error != 0 ? std::generic_category().message(error) : std::make_error_code(std::errc::io_error).message();
        std::string().swap(contents.message);
        return contents;
    }
    std::map<std::string, std::string> values;
    if (parseEmlxPropertyList(plist.data(), plist.size(), values)) {
        const auto flags = values.find("flags");
        if (flags != values.end()) contents.isRead = emlxFlagsMarkRead(flags->second);
    }
    return contents;
}

}  // namespace QuorvelMIMEEngineCommon
