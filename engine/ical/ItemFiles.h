#pragma once

#include "engine/model/IAsset.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// Helpers shared by the folders that keep one file per item (calendar events,
// contacts).

// The folder name a directory gives: the last element without its last
// extension ("." and ".." unchanged); empty when that leaves nothing, so the
// folder base falls back to the whole last element.
std::wstring directoryStemName(const std::string& directory);

// The extension of the path's last element, from its last "." on (empty when
// there is none), equals `extension` (".ics", ".vcf") without regard to case.
bool hasItemExtension(const std::string& path, const std::wstring& extension);

// "<item name>_<number><extension>" (item may be empty: no name). The name
// comes from the source and passes through sanitizeItemName, so that it can
// neither lead out of the folder ("/", "..") nor make a hidden file.
std::wstring numberedItemFileName(const std::shared_ptr<IAsset>& item, int64_t number, const std::wstring& extension);

// directory/fileName when nothing exists there yet; otherwise the first free
// "stem (N)" + extension, N counting from 1. Keeps an item file from being
// written into another item's file. Throws boost::filesystem::filesystem_error
// when the status of a candidate cannot be read for another reason than its
// absence.
boost::filesystem::path freeItemFilePath(const boost::filesystem::path& directory, const std::wstring& fileName);

} // namespace QuorvelMIMEEngineCommon
