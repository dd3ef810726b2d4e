#pragma once

// The pieces every tree walk of a source is made of. A walk never lets an
// error out: one entry that cannot be read hides nothing else, and a
// directory reached a second time (a symbolic link back up the tree, or to a
// directory walked already) is not walked again. A symbolic link back up the
// tree (leadsBackUp) is passed by wherever it lies, also when what it leads
// to lies above the folder the walk started from and was never entered.
// Nothing here throws.

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace QuorvelMIMEEngineCommon::walk {

// The entry's name begins with ".".
bool isHiddenName(const boost::filesystem::path& entry);

// The path is a directory (symbolic links followed); false when its status
// cannot be read.
bool isDirectory(const boost::filesystem::path& path);

// The status of a directory entry (links followed); status_error when it
// cannot be read, file_not_found for a link back up (leadsBackUp).
boost::filesystem::file_status entryStatus(const boost::filesystem::directory_entry& entry);

// True when the entry is a symbolic link to the directory that holds it or
// to a directory above that one. Above means on the path the entry was
// reached by from the folder the walk started from (links in it followed),
// or on the real path of the folder the walk started from (WalkStart), or on
// the real path of the directory holding the entry (links resolved, so that
// ".." in a linked directory means its real parent). How the start folder's
// path is spelled ("..", ".", a link on the way) changes nothing: a link to
// a directory that the spelling passes through, but that does not hold the
// start folder, leads out to other mail and is followed. Without a
// WalkStart on this thread, the entry's path is taken as the walked path up
// to its first ".." element, and the real path from there. Following such a
// link reads again what holds it, or leaves the walk's folder upwards: it
// leads into a loop. Any other link, and any entry that is no link, gives
// false. It reads the entry's own kind (kept by the entry, and its status
// too for anything but a link, so that a status asked next costs nothing);
// only a link costs more (a status query a directory above it, and the
// resolution of its directory's real path). Never throws.
bool leadsBackUp(const boost::filesystem::directory_entry& entry);

// The real path of path (links and ".." resolved); empty when it cannot be
// resolved. Never throws.
boost::filesystem::path realPathOf(const boost::filesystem::path& path);

// The folder a walk on this thread starts from, for as long as the object
// lives (the walks of a load: the first pass and a store's populate): links
// back up are judged on its real path (leadsBackUp). Starts may nest; the
// innermost counts. Never throws.
class WalkStart {
public:
    explicit WalkStart(const boost::filesystem::path& folder);
    ~WalkStart();
    WalkStart(const WalkStart&) = delete;
    WalkStart& operator=(const WalkStart&) = delete;

    // The start of the walk on this thread; null when none.
    static const WalkStart* current();
    // The folder as spelled, made absolute, without trailing "/".
    const boost::filesystem::path& spelled() const { return m_spelled; }
    // Its real path (links and ".." resolved); empty when it cannot be read.
    const boost::filesystem::path& real() const { return m_real; }

private:
    const WalkStart* m_previous;
    boost::filesystem::path m_spelled;
    boost::filesystem::path m_real;
};

// The entries of a directory, in the order the file system gives them; an
// error while listing ends the list with what was read (none when the
// directory cannot be opened).
std::vector<boost::filesystem::path> listDirectory(const std::string& directory);

// The entries of a directory, in the order the file system gives them, each
// with the kind the listing gave. ec is set to the error that ended the
// listing early (the directory could not be opened, or reading it failed part
// way; what was read is returned), and cleared otherwise.
std::vector<boost::filesystem::directory_entry> listEntries(const boost::filesystem::path& directory,
                                                            boost::system::error_code& ec);

// Calls visit(entry) for each entry of directory, in iterator order, until
// visit returns false. ec is set to the error that ended the listing early
// (the directory could not be opened, or reading it failed part way), and
// cleared when the directory was listed to its end or visit stopped it.
template <class Visit>
void forEachEntry(const boost::filesystem::path& directory, Visit&& visit, boost::system::error_code& ec) {
    ec.clear();
    boost::filesystem::directory_iterator it(directory, ec);
    if (ec) return;
    const boost::filesystem::directory_iterator end;
    while (it != end) {
        if (!visit(*it)) break;
        it.increment(ec);
        if (ec) return;
    }
}

// As above, without the error: false when the directory cannot be opened; an
// error while it is read ends the loop.
template <class Visit>
bool forEachEntry(const boost::filesystem::path& directory, Visit&& visit) {
    boost::system::error_code ec;
    boost::filesystem::directory_iterator it(directory, ec);
    if (ec) return false;
    const boost::filesystem::directory_iterator end;
    while (it != end) {
        if (!visit(*it)) break;
        it.increment(ec);
        if (ec) break;
    }
    return true;
}

// The loop guard of a walk: remembers the directories entered, by device and
// inode, so that a linked directory never leads the walk into a loop or
// twice into the same directory.
class VisitedDirectories {
public:
    // False when the directory was entered before; true otherwise (also when
    // its identity cannot be read: the walk's own error handling takes over).
    bool enter(const boost::filesystem::path& directory);

private:
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_seen;
};

// The path without trailing "/" (the root "/" stays), so that its last
// element is the directory's name.
std::string withoutTrailingSlash(std::string path);

}  // namespace QuorvelMIMEEngineCommon::walk
