#pragma once
// The parts of a .emlx file: the byte-count line, the message, and the XML
// property list whose "flags" value carries the read state; and the reading
// of a file from disk into them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace QuorvelMIMEEngineCommon {

// The largest message a .emlx file is read with (100 MiB); a byte-count line
// above it makes the item a skipped one.
constexpr long kEmlxMaxMessageSize = 104857600L;

// The byte count N of a .emlx file's first line (without its line end): white
// space removed at both ends, then read as a signed decimal with an optional
// sign, digits up to the first non-digit, 0 when there is none. A count too
// large for a long gives the largest long.
long parseEmlxByteCount(const char* line, std::size_t length);

// Reads the key/value texts of a .emlx property list (the children of the
// first "dict" of "plist"; a later equal key replaces an earlier one). The
// text is taken with its length, in the encoding its first bytes name (UTF-8
// when none). False when the text is no XML document.
bool parseEmlxPropertyList(const char* text, std::size_t length, std::map<std::string, std::string>& values);

// Bit 0 of a "flags" value read as an unsigned decimal (up to 64 bits).
bool emlxFlagsMarkRead(const std::string& flagsValue);

// What a .emlx file holds, as read from disk.
struct EmlxFileContents {
    bool opened = false;    // the file could be opened
    bool tooLarge = false;  // the byte count exceeds kEmlxMaxMessageSize
    long byteCount = 0;     // N as the first line gives it
    std::string message;    // the message bytes actually read (at most N)
    bool isRead = false;    // bit 0 of "flags"
};

// Reads the three parts of a .emlx file. The message is at most the byte
// count, and at most what the file holds (a negative count reads none); the
// property list is everything after it.
EmlxFileContents readEmlxFile(const std::string& path);

}  // namespace QuorvelMIMEEngineCommon
