// Byte strings for the tests of the message layer and the name-to-id map,
// written out the way the PST format stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pst_test {

// An ASCII text as UTF-16LE.
inline std::vector<std::uint8_t> u16le(const std::string& ascii) {
    std::vector<std::uint8_t> out;
    for (const char c : ascii) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(0);
    }
    return out;
}

// The low width bytes of a value, little-endian.
inline std::vector<std::uint8_t> le(std::uint64_t value, std::size_t width) {
    std::vector<std::uint8_t> out(width);
    for (std::size_t i = 0; i < width; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return out;
}

}  // namespace pst_test
