#pragma once

#include <string>
#include <vector>

namespace brindlemark::platform {

// Environment variable that names the one directory to take resources from,
// in place of the installed and build-tree locations (tests set it).
inline constexpr const char* kResourcesDirVariable = "BRINDLEMARK_RESOURCES_DIR";

// The directories searched for resources, in order. When the environment
// variable above is set and not empty, it is the only one. Otherwise: the
// directory "resources" beside the running program, then
// "../share/brindlemark/resources" from the program's directory, then the
// source tree's "resources" directory of the build that made the program.
std::vector<std::string> resourceSearchDirectories();

// Full path of the resource file `name` with the extension `type` ("xml",
// "plist"; empty for a file without extension) in the first search directory
// that holds it as a regular file, or an empty string when none does.
std::string pathForResource(const std::string& name, const std::string& type);

}  // namespace brindlemark::platform
