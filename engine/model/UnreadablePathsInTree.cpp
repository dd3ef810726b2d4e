#include "engine/model/UnreadablePathsInTree.h"

#include <iterator>

namespace QuorvelMIMEEngineCommon {

std::vector<UnreadablePath> unreadablePathsInTree(const std::shared_ptr<IAssetFolder>& folder) {
    std::vector<UnreadablePath> gathered;
    // The folders still to visit, the next one last: a tree as deep as its
    // directories holds no call stack.
    std::vector<std::shared_ptr<IAssetFolder>> pending;
    if (folder) pending.push_back(folder);
    while (!pending.empty()) {
        const std::shared_ptr<IAssetFolder> current = std::move(pending.back());
        pending.pop_back();
        std::vector<UnreadablePath> own = current->unreadablePaths();
        gathered.insert(gathered.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
        const std::vector<std::shared_ptr<IAssetFolder>> children = current->children();
        for (auto child = children.rbegin(); child != children.rend(); ++child) {
            if (*child) pending.push_back(*child);
        }
    }
    return gathered;
}

}  // namespace QuorvelMIMEEngineCommon
