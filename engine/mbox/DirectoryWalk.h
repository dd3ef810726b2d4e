#pragma once

// Small pieces shared by the tree walks of the EML, MBOX and mailbox-export
// stores. A walk never lets an error out: one entry that cannot be read
// hides nothing else, and a directory reached a second time (a symbolic link
// back up the tree) is not walked again.

#include "engine/model/ICancelable.h"

#include <boost/filesystem/path.hpp>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon::walk {

inline bool cancelled(const std::shared_ptr<ICancelable>& cancel)
{
    return cancel && cancel->isCancelled();
}

// The entry's name begins with ".".
bool isHiddenName(const boost::filesystem::path& entry);

// The entries of a directory, in the order the file system gives them; an
// error while listing ends the list with what was read (none when the
// directory cannot be opened).
std::vector<boost::filesystem::path> listDirectory(const std::string& directory);

// Records a directory as walked (by its canonical path); false when it was
// walked already.
bool firstVisit(const boost::filesystem::path& directory, std::set<std::string>& visited);

// The entry is a directory (following links); false when its status cannot be read.
bool isDirectory(const boost::filesystem::path& entry);

} // namespace QuorvelMIMEEngineCommon::walk

namespace QuorvelMIMEEngineCommon::walk {

// The path without trailing "/" (the root "/" stays), so that its last
// element is the directory's name.
std::string withoutTrailingSlash(std::string path);

} // namespace QuorvelMIMEEngineCommon::walk
