#pragma once
// The parts of a .emlx file: the byte-count line, the message, and the XML
// property list whose "flags" value carries the read state; and the reading
// of a file from disk into them.
//
// The byte-count line is the file's first line: the bytes up to the first LF,
// CR, or CR LF (the line end is no part of it), or up to the end of a file
// that has no line end. It holds the message's size in decimal, optionally
// with a sign and surrounded by white space; Apple Mail pads the number with
// blanks to ten characters. At most kEmlxCountLineMax bytes of it are read:
// a longer line (or a file whose first line never ends within the bound)
// holds no byte count, and the file is unreadable.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace QuorvelMIMEEngineCommon {

// The largest message a .emlx file is read with (100 MiB); a byte-count line
// above it makes the item a skipped one.
constexpr long kEmlxMaxMessageSize = 104857600L;

// The longest byte-count line read (its line end not counted): room for any
// number a long holds, its sign and generous padding, and small enough that
// a file whose first line never ends is not read into memory.
constexpr std::size_t kEmlxCountLineMax = 64;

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
    bool opened = false;  // the file could be opened
    // Why a file that exists could not be opened or read to its end, as the
    // system words it ("Permission denied"; "Is a directory" for a
    // directory); empty when it could, and when nothing is at the path (no
    // such file, a link to nowhere). A file that failed part way holds no
    // message.
    std::string failure;
    bool empty = false;             // the file holds no byte at all
    bool countLineTooLong = false;  // the first line is longer than kEmlxCountLineMax: nothing else is read
    bool countGiven = false;        // the first line holds a number (a digit after white space and sign)
    bool tooLarge = false;          // the byte count exceeds kEmlxMaxMessageSize
    long byteCount = 0;             // N as the first line gives it (0 when it holds no number)
    // The message bytes actually read: at most N, and fewer when the file
    // ends before its message does (a file cut short).
    std::string message;
    bool isRead = false;  // bit 0 of "flags"
};

// Reads the three parts of a .emlx file. The message is at most the byte
// count, and at most what the file holds (a negative count reads none); the
// property list is everything after it. A byte-count line longer than
// kEmlxCountLineMax leaves the file there (countLineTooLong). A file that
// exists but cannot be opened or read says why (failure).
EmlxFileContents readEmlxFile(const std::string& path);

}  // namespace QuorvelMIMEEngineCommon
