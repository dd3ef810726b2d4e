#pragma once
// Completing a partial message: Apple Mail keeps the bodies of large parts
// out of the .emlx file, in a .emlxpart file beside it or decoded under
// Attachments/; the leaf parts that lack their body get it back from there.

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CkMime;

namespace QuorvelMIMEEngineCommon {

// Completes the bodies of a partial message's leaf parts that carry
// "X-Apple-Content-Length": from <directory>/<base>.<part path>.emlxpart
// (the file holds the body in the part's transfer encoding), else from the
// decoded file in <directory>/../Attachments/<base>/<part path>/ (named as the
// part names its file, else the only file there). partPath holds the 0-based
// positions from the top entity down (changed during the call, restored
// before it returns). True when at least one needed part was found nowhere.
bool loadEmlxParts(CkMime& entity, std::vector<int32_t>& partPath, const std::string& base,
                   const boost::filesystem::path& directory);

// True when a line of the message text starts the field
// "X-Apple-Content-Length" (any case): a part of the message lacks its body.
// Read where the message cannot be parsed, so that its parts cannot be
// completed and the message still counts as partial.
bool marksUncompletedParts(std::string_view messageText);

}  // namespace QuorvelMIMEEngineCommon
