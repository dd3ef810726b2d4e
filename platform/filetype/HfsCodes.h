#pragma once

#include <cstdint>
#include <string>

namespace brindlemark::platform {

// A Macintosh HFS type or creator code: four 8-bit characters, the first in
// the most significant byte ('MBOX' is 0x4D424F58).
constexpr std::uint32_t hfsCode(const char (&c)[5]) {
    return (std::uint32_t(std::uint8_t(c[0])) << 24) | (std::uint32_t(std::uint8_t(c[1])) << 16) |
           (std::uint32_t(std::uint8_t(c[2])) << 8) | std::uint32_t(std::uint8_t(c[3]));
}

// Name of the extended attribute that carries a file's Finder information
// (32 bytes: type, creator, Finder flags and further fields) where a Linux
// file system stands in for HFS.
inline constexpr const char* kFinderInfoAttribute = "user.com.apple.FinderInfo";

// Gives the file at `path` the HFS type and creator codes. The codes go into
// the first 8 bytes of the Finder information, big-endian as on HFS; the other
// 24 bytes are kept when the file has Finder information already, and are
// zero otherwise. Returns true when the codes were stored; false when the file
// system keeps no extended attributes, the file is missing, or the attribute
// cannot be written. Never throws.
bool setHfsTypeAndCreator(const std::string& path, std::uint32_t type, std::uint32_t creator) noexcept;

}  // namespace brindlemark::platform
