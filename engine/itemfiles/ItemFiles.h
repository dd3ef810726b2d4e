#pragma once

#include "engine/model/AssetFolderBase.h"
#include "engine/model/IAsset.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

using ItemFileTest = std::function<bool(const std::string& path)>;

// The number of entries of the directory whose names do not begin with "."
// and that isItemFile accepts (entries are not tested for being files). An
// error ends the count quietly with what was counted so far.
int64_t countItemFiles(const std::string& directory, const ItemFileTest& isItemFile);

// Moves the cursor (opened on the directory when empty; a directory that
// cannot be opened raises the file-system error) past the next item entry:
// one that exists (following links), whose name does not begin with "." and
// that isItemFile accepts. True when one was found; false at the end of the
// directory, the cursor then emptied, so the next call starts again from the
// first entry. An entry that is gone or cannot be examined (a dangling link)
// is no item and does not end the enumeration of the items after it.
bool nextItemFile(std::optional<boost::filesystem::directory_iterator>& cursor, const std::string& directory,
                  const ItemFileTest& isItemFile);

// The tree walk of the calendar and contacts stores: every directory below
// `directory`, in directory order, becomes a folder made by makeChild (entry
// path, parent), counted, walked in turn and attached to the parent when it
// holds items or child folders. A cancel request stops the walk before the
// next entry; an error ends the walk of that directory quietly (what was
// attached stays) and the walk of the enclosing directory goes on.
using ItemFolderMaker = std::function<std::shared_ptr<AssetFolderBase>(const std::string& entry,
                                                                       const std::shared_ptr<AssetFolderBase>& parent)>;
void buildItemFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                         const std::shared_ptr<IProgressPresenter>& presenter,
                         const std::shared_ptr<ICancelable>& cancel, const ItemFolderMaker& makeChild);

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

}  // namespace QuorvelMIMEEngineCommon
