#include "platform/filetype/HfsCodes.h"

#include <array>
#include <cstring>

#include <sys/types.h>
#include <sys/xattr.h>

namespace brindlemark::platform {

namespace {

void putBigEndian(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

}  // namespace

bool setHfsTypeAndCreator(const std::string& path, std::uint32_t type, std::uint32_t creator) noexcept {
    std::array<unsigned char, 32> info{};
    // Keep Finder flags and the rest of an existing record; a record of
    // another size is not ours to reinterpret and is replaced.
    const ssize_t got = ::getxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size());
    if (got != static_cast<ssize_t>(info.size())) info.fill(0);
    putBigEndian(info.data(), type);
    putBigEndian(info.data() + 4, creator);
    return ::setxattr(path.c_str(), kFinderInfoAttribute, info.data(), info.size(), 0) == 0;
}

}  // namespace brindlemark::platform
