#pragma once
// Completing a partial message: Apple Mail keeps the bodies of large parts
// out of the .emlx file, in a .emlxpart file beside it or decoded under
// Attachments/; the leaf parts that lack their body get it back from there.

#include "engine/model/UnreadablePath.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CkMime;

namespace QuorvelMIMEEngineCommon {

// Completes the bodies of a partial message's leaf parts that carry
// "X-Apple-Content-Length": from <directory>/<base>.<part number>.emlxpart
// (the file holds the body in the part's transfer encoding), else from the
// decoded file in <directory>/../Attachments/<base>/<part number>/ (named as
// the part names its file, else the only file there). A part number is the
// dotted 1-based positions from the top entity down ("3.2"); the body of a
// single-part message is <base>.emlxpart, or part 1 under Attachments/.
//
// The parts of an attached message (message/rfc822, message/global,
// message/news) that carries no such field itself are completed too. They are
// looked for first under their IMAP numbers (RFC 3501 section 6.4.5): the
// parts of the attached message P are P.1, P.2, ..., and a non-multipart body
// of it is P.1; then under the numbers this completion has always used, where
// an attached message's non-multipart body is P itself. The attached message
// is set again only when one of its parts was completed and the part, written
// with it, reads back with it; otherwise it keeps its bytes.
//
// What is simply not there (no such file or directory, a link to nowhere)
// is looked for no further. What exists but cannot be read (a .emlxpart
// file, a directory on the way to a decoded file or the one that holds it, a
// decoded file) goes to unreadable when one is given, each path once; the
// part is then completed from where else its body lies, or keeps its body.
//
// partPath holds the 0-based positions of entity from the top (empty for a
// whole message); it is left as it was. True when at least one needed part
// was found nowhere (or its completed message could not be carried), so the
// message is uncached.
bool loadEmlxParts(CkMime& entity, std::vector<int32_t>& partPath, const std::string& base,
                   const boost::filesystem::path& directory, std::vector<UnreadableItemPath>* unreadable = nullptr);

// True when a line of the message text starts the field
// "X-Apple-Content-Length" (any case): a part of the message lacks its body.
// Read where the message cannot be parsed, so that its parts cannot be
// completed and the message still counts as partial.
bool marksUncompletedParts(std::string_view messageText);

}  // namespace QuorvelMIMEEngineCommon
