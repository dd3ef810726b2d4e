#pragma once

#include <string>

namespace QuorvelMIMEEngineCommon {

// A path below directory that does not exist yet: directory/name with the
// extension (when not empty) put in place of name's own, then, while that is
// taken by an entry of any kind, directory/"name (N)" + "." + extension, N
// counting from 1. Nothing is created. Throws
// boost::filesystem::filesystem_error when the status of a candidate cannot
// be read for another reason than its absence.
std::string makeUniquePath(const std::string& directory, const std::wstring& name, const std::wstring& extension);

}  // namespace QuorvelMIMEEngineCommon
