#pragma once
// What of a loaded source could not be read, gathered from its whole tree:
// what a front end tells the user after a load (each folder keeps its own,
// IAssetFolder::unreadablePaths).

#include "engine/model/IAssetFolder.h"
#include "engine/model/UnreadablePath.h"

#include <memory>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// Every unreadable path noted on folder and the folders below it, in tree
// order: a folder's own notes, in the order met, then those of each child in
// turn, depth first. Empty for an empty folder pointer. Nothing is thrown but
// what the folders throw.
std::vector<UnreadablePath> unreadablePathsInTree(const std::shared_ptr<IAssetFolder>& folder);

}  // namespace QuorvelMIMEEngineCommon
