#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

static_assert(sizeof(wchar_t) * CHAR_BIT == 32, "wchar_t must hold a UTF-32 code point");

namespace QuorvelMIMEEngineCommon {

// Conversions between wide strings (one UTF-32 code point per wchar_t) and
// UTF-16LE or UTF-8 bytes, over ICU converters. Malformed input is replaced
// by the converters' substitution character; an ICU failure throws
// std::runtime_error with a fixed text naming the function and the step.

// UTF-16LE code units (whole units only: an odd last byte is ignored).
std::wstring bytes_to_wstring(const void* data, std::size_t lengthInBytes);

template <class ByteIterator>
std::wstring bytes_to_wstring(ByteIterator first, ByteIterator last) {
    std::vector<uint8_t> bytes;
    for (; first != last; ++first) {
        bytes.push_back(static_cast<uint8_t>(*first));
    }
    return bytes_to_wstring(bytes.data(), bytes.size());
}

// The text as UTF-16LE bytes.
std::vector<uint8_t> wstring_to_bytes(const std::wstring& text);

// The text as UTF-8 bytes.
std::string WStringToMultiBytes(const std::wstring& text);

namespace detail {
// The same conversions with the converter names given and, when
// stopOnIllegal is set, ICU's stop callback in place of substitution. They
// exist so that tests reach the error paths; the functions above call them
// with "UTF-32LE" / "UTF-8" and substitution.
std::wstring bytes_to_wstring_using(const char* utf32Converter, bool stopOnIllegal, const void* data,
                                    std::size_t lengthInBytes);
std::vector<uint8_t> wstring_to_bytes_using(const char* utf32Converter, bool stopOnIllegal, const std::wstring& text);
std::string WStringToMultiBytes_using(const char* utf32Converter, const char* utf8Converter, bool stopOnIllegal,
                                      const std::wstring& text);
}  // namespace detail

}  // namespace QuorvelMIMEEngineCommon
