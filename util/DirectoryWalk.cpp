#include "util/DirectoryWalk.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace QuorvelMIMEEngineCommon::walk {

namespace fs = boost::filesystem;

bool isHiddenName(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return !name.empty() && name[0] == '.';
}

bool isDirectory(const fs::path& path) {
    boost::system::error_code ec;
    return fs::is_directory(fs::status(path, ec)) && !ec;
}

fs::file_status entryStatus(const fs::directory_entry& entry) {
    // The entry's own kind first: for anything but a link it is its status too.
    if (leadsBackUp(entry)) return fs::file_status(fs::file_not_found);
    boost::system::error_code ec;
    fs::file_status st = entry.status(ec);
    if (ec) return fs::file_status(fs::status_error);
    return st;
}

namespace {

using Identity = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

std::optional<Identity> identityOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// True when the directory at the real path real, or one above it, is target.
bool isOnRealPath(const fs::path& real, const Identity& target) {
    for (fs::path at = real; !at.empty(); at = at.parent_path()) {
        if (identityOf(at) == target) return true;
        if (at == at.root_path() || at.parent_path() == at) break;
    }
    return false;
}

// True when path, element by element, is folder or lies below it.
bool liesWithin(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return true;
}

// True when the directory at path, or one of the directories above it on
// the walked path, is target: the directories its elements name up to the
// start of the walk, then the start's real path. Without a start, the
// elements up to the first "..", then the real path of what that names.
bool isOnWalkedPath(const fs::path& path, const Identity& target) {
    const WalkStart* start = WalkStart::current();
    if (start && !start->real().empty() && liesWithin(path, start->spelled())) {
        for (fs::path at = path; at != start->spelled() && !at.empty(); at = at.parent_path()) {
            if (identityOf(at) == target) return true;
        }
        return isOnRealPath(start->real(), target);
    }
    for (fs::path at = path; !at.empty(); at = at.parent_path()) {
        if (at.filename() == "..") {
            // What lies before ".." is no directory above: from here on, the real path.
            const fs::path real = realPathOf(at);
            return !real.empty() && isOnRealPath(real, target);
        }
        if (identityOf(at) == target) return true;
        if (at == at.root_path() || at.parent_path() == at) break;
    }
    return false;
}

thread_local const WalkStart* t_walkStart = nullptr;

}  // namespace

fs::path realPathOf(const fs::path& path) {
    try {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        return real ? fs::path(real.get()) : fs::path();
    } catch (...) {
        return fs::path();
    }
}

WalkStart::WalkStart(const fs::path& folder) : m_previous(t_walkStart) {
    try {
        m_spelled = fs::path(withoutTrailingSlash(fs::absolute(folder).string()));
        m_real = realPathOf(m_spelled);
    } catch (...) {
        m_spelled.clear();
        m_real.clear();
    }
    t_walkStart = this;
}

WalkStart::~WalkStart() { t_walkStart = m_previous; }

const WalkStart* WalkStart::current() { return t_walkStart; }

bool leadsBackUp(const fs::directory_entry& entry) {
    try {
        boost::system::error_code ec;
        if (!fs::is_symlink(entry.symlink_status(ec)) || ec) return false;
        struct stat target {};
        if (::stat(entry.path().c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) return false;
        const Identity leadsTo{static_cast<std::uint64_t>(target.st_dev), static_cast<std::uint64_t>(target.st_ino)};
        const fs::path holder = fs::absolute(entry.path()).parent_path();
        if (isOnWalkedPath(holder, leadsTo)) return true;
        // The directory's real place: a link on the walked path may have led
        // there, and ".." in the link means the real parent.
        const fs::path real = realPathOf(holder);
        return !real.empty() && real != holder && isOnRealPath(real, leadsTo);
    } catch (...) {
        return false;
    }
}

std::vector<fs::path> listDirectory(const std::string& directory) {
    std::vector<fs::path> entries;
    forEachEntry(directory, [&](const fs::directory_entry& entry) {
        entries.push_back(entry.path());
        return true;
    });
    return entries;
}

std::vector<fs::directory_entry> listEntries(const fs::path& directory, boost::system::error_code& ec) {
    std::vector<fs::directory_entry> entries;
    forEachEntry(
        directory,
        [&](const fs::directory_entry& entry) {
            entries.push_back(entry);
            return true;
        },
        ec);
    return entries;
}

bool VisitedDirectories::enter(const fs::path& directory) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) return true;
    return m_seen.emplace(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)).second;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

}  // namespace QuorvelMIMEEngineCommon::walk
