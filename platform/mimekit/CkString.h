// Text of the MIME kit layer: UTF-8 held with its length (a NUL byte inside
// does not cut it), readable as UTF-8 or UTF-16LE.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/mimekit/CkStringArray.h"

class CkString {
public:
    CkString();
    explicit CkString(std::string_view utf8);
    CkString(const CkString&);
    CkString& operator=(const CkString&);
    ~CkString();

    // The text as UTF-8, NUL-terminated, owned by this string and valid until
    // it changes. getAnsi gives the same bytes: the layer speaks UTF-8 only.
    const char* getUtf8() const;
    const char* getAnsi() const;
    // Size of the UTF-8 form in bytes, without the terminator.
    std::size_t getSizeUtf8() const;
    // The text as UTF-16LE code units, NUL-terminated, and its size in bytes
    // (without the terminator).
    const char16_t* getUtf16() const;
    std::size_t getSizeUtf16() const;

    void clear();
    void append(const char* utf8);
    void appendUtf8(const char* utf8);
    // Appends size bytes, NUL bytes included.
    void appendN(const char* bytes, std::size_t size);
    void setString(const char* utf8);

    bool equalsIgnoreCase(const char* text) const;
    // Removes blanks, tabs, CR and LF at both ends.
    void trim();
    // Removes blanks and tabs at both ends.
    void trimSpacesAndTabs();

    // Cuts the text at any of the delimiter characters. With exceptDoubleQuoted
    // a double-quoted run does not cut; with exceptEscaped a character after a
    // backslash does not cut; empty pieces are kept only with keepEmpty.
    std::unique_ptr<CkStringArray> split(const char* delimiters, bool exceptDoubleQuoted, bool exceptEscaped,
                                         bool keepEmpty) const;

    // The bytes as a view, valid until the string changes.
    std::string_view view() const;

private:
    std::string m_utf8;
    mutable std::u16string m_utf16;
    mutable bool m_utf16Valid = false;
};
