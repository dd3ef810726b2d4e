#pragma once
// The benchmarks' selection of a loaded library: every mail folder, depth
// first in the store's order, as a user ticking every mailbox selects them.

#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"

#include <memory>
#include <vector>

namespace brindlemark::bench {

// Appends every mail folder below folder to out and adds their item counts
// to messages (mbox files, which are not counted ahead, add nothing).
inline void collectMailFolders(const std::shared_ptr<QuorvelMIMEEngineCommon::IAssetFolder>& folder,
                               std::vector<std::shared_ptr<QuorvelMIMEEngineCommon::IAssetFolder>>& out,
                               long long& messages) {
    for (const auto& child : folder->children()) {
        if (child->folderType() == QuorvelMIMEEngineCommon::FolderTypeMail) {
            out.push_back(child);
            messages += child->itemCount() > 0 ? child->itemCount() : 0;  // -1: an mbox file, not counted ahead
        }
        collectMailFolders(child, out, messages);
    }
}

}  // namespace brindlemark::bench
