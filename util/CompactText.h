#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace QuorvelMIMEEngineCommon {

// Wide text kept compactly in memory, for text that is held long and read
// seldom (paths and report lines of every folder of a large tree).
//
// Each wchar_t is stored as its code unit value (unsigned) in groups of 7
// bits, lowest first; every byte but the last of a unit has its top bit set.
// An ASCII character takes one byte. Every value comes back exactly as it
// was stored, whether or not it is a valid character (a lone surrogate, a
// value above U+10FFFF): unlike UTF-8, which has no form for those, nothing
// is replaced. The bytes are an in-memory form only, never written out.
namespace compacttext {

using CodeUnit = std::make_unsigned_t<wchar_t>;

// The most bytes one unit takes.
inline constexpr std::size_t kMaxUnitBytes = (sizeof(CodeUnit) * 8 + 6) / 7;

// Appends the compact form of one unit.
void appendUnit(std::string& bytes, wchar_t unit);

// Appends the compact form of text.
void append(std::string& bytes, std::wstring_view text);

// The compact form of text.
std::string fromWide(std::wstring_view text);

// Reads compact bytes back, possibly in pieces (a unit may be split between
// two pieces): every completed unit is appended to out.
class Reader {
public:
    void read(std::string_view bytes, std::wstring& out);

private:
    CodeUnit m_value = 0;
    unsigned m_shift = 0;
};

// The number of units the bytes hold.
std::size_t unitCount(std::string_view bytes);

// The wide text the compact bytes hold.
std::wstring toWide(std::string_view bytes);

}  // namespace compacttext

}  // namespace QuorvelMIMEEngineCommon
