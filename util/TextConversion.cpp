#include "util/TextConversion.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/utypes.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <stdexcept>

namespace QuorvelMIMEEngineCommon {

namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

ConverterPtr makeConverter(const char* name, bool stopOnIllegal, const char* openError) {
    UErrorCode status = U_ZERO_ERROR;
    ConverterPtr converter(ucnv_open(name, &status));
    if (U_FAILURE(status) || !converter) {
        throw std::runtime_error(openError);
    }
    if (stopOnIllegal) {
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(openError);
        }
    }
    return converter;
}

// Opening a converter costs more than most conversions (every log line of an
// export converts), so each thread keeps the ones it opened; a converter is
// reset before each use, since a failed conversion may leave state in it.
UConverter* openConverter(const char* name, bool stopOnIllegal, const char* openError) {
    thread_local std::map<std::pair<std::string, bool>, ConverterPtr> opened;
    ConverterPtr& converter = opened[{name, stopOnIllegal}];
    if (!converter) {
        converter = makeConverter(name, stopOnIllegal, openError);
    }
    ucnv_reset(converter.get());
    return converter.get();
}

// One ucnv_fromUnicode call over all of units, flushing; targetBytes is the
// size of the output buffer.
std::string fromUnicode(UConverter* converter, const std::u16string& units, std::size_t targetBytes,
                        const char* convertError) {
    std::string out(targetBytes, '\0');
    if (units.empty()) {
        return {};
    }
    char* target = out.data();
    const UChar* source = units.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter, &target, out.data() + out.size(), &source, source + units.size(), nullptr, true,
                     &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(convertError);
    }
    out.resize(static_cast<std::size_t>(target - out.data()));
    return out;
}

std::u16string unitsFromLittleEndian(const uint8_t* bytes, std::size_t length) {
    std::u16string units;
    units.reserve(length / 2);
    for (std::size_t i = 0; i + 1 < length; i += 2) {
        units.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return units;
}

const char* const kBytesToWstringOpen = "bytes_to_wstring: Invalid target converter.";
const char* const kBytesToWstringConvert = "bytes_to_wstring :  ucnv_fromUChars failed.";
const char* const kWstringToBytesOpen = "wstring_to_bytes: Invalid unicode converter.";
const char* const kWstringToBytesConvert = "wstring_to_bytes: ucnv_toUnicode failed.";
const char* const kMultiBytesOpen = "WStringToMultiBytes: Invalid target converter.";
const char* const kMultiBytesConvert = "WStringToMultiBytes :  ucnv_fromUChars failed.";

}  // namespace

namespace detail {

std::wstring bytes_to_wstring_using(const char* utf32Converter, bool stopOnIllegal, const void* data,
                                    std::size_t lengthInBytes) {
    const std::u16string units = unitsFromLittleEndian(static_cast<const uint8_t*>(data), data ? lengthInBytes : 0);
    UConverter* const converter = openConverter(utf32Converter, stopOnIllegal, kBytesToWstringOpen);
    const std::string utf32 = fromUnicode(converter, units, 4 * lengthInBytes, kBytesToWstringConvert);

    std::wstring result;
    result.reserve(utf32.size() / 4);
    for (std::size_t i = 0; i + 3 < utf32.size(); i += 4) {
        const auto byte = [&](std::size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(utf32[i + k])); };
        result.push_back(static_cast<wchar_t>(byte(0) | (byte(1) << 8) | (byte(2) << 16) | (byte(3) << 24)));
    }
    return result;
}

std::vector<uint8_t> wstring_to_bytes_using(const char* utf32Converter, bool stopOnIllegal, const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    UConverter* const converter = openConverter(utf32Converter, stopOnIllegal, kWstringToBytesOpen);

    std::string source;
    source.reserve(4 * text.size());
    for (wchar_t c : text) {
        const auto v = static_cast<uint32_t>(c);
        source.push_back(static_cast<char>(v & 0xFF));
        source.push_back(static_cast<char>((v >> 8) & 0xFF));
        source.push_back(static_cast<char>((v >> 16) & 0xFF));
        source.push_back(static_cast<char>((v >> 24) & 0xFF));
    }

    std::u16string units(2 * text.size(), u'\0');
    UChar* target = units.data();
    const char* src = source.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter, &target, units.data() + units.size(), &src, source.data() + source.size(), nullptr,
                   true, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(kWstringToBytesConvert);
    }
    const std::size_t written = static_cast<std::size_t>(target - units.data());

    std::vector<uint8_t> bytes;
    bytes.reserve(2 * written);
    for (std::size_t i = 0; i < written; ++i) {
        bytes.push_back(static_cast<uint8_t>(units[i] & 0xFF));
        bytes.push_back(static_cast<uint8_t>(units[i] >> 8));
    }
    return bytes;
}

std::string WStringToMultiBytes_using(const char* utf32Converter, const char* utf8Converter, bool stopOnIllegal,
                                      const std::wstring& text) {
    const std::vector<uint8_t> bytes = wstring_to_bytes_using(utf32Converter, stopOnIllegal, text);
    UConverter* const converter = openConverter(utf8Converter, stopOnIllegal, kMultiBytesOpen);
    const std::u16string units = unitsFromLittleEndian(bytes.data(), bytes.size());
    return fromUnicode(converter, units, 4 * bytes.size(), kMultiBytesConvert);
}

}  // namespace detail

std::wstring bytes_to_wstring(const void* data, std::size_t lengthInBytes) {
    return detail::bytes_to_wstring_using("UTF-32LE", false, data, lengthInBytes);
}

std::vector<uint8_t> wstring_to_bytes(const std::wstring& text) {
    return detail::wstring_to_bytes_using("UTF-32LE", false, text);
}

std::string WStringToMultiBytes(const std::wstring& text) {
    return detail::WStringToMultiBytes_using("UTF-32LE", "UTF-8", false, text);
}

}  // namespace QuorvelMIMEEngineCommon
