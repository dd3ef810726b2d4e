#pragma once

#include "engine/mbox/MBOXAssetFolder.h"

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// A mailbox of an Apple Mail mailbox export: the directory M.mbox holding
// the file "mbox", its sub-mailboxes in the directory M beside it. The
// folder's path is M (the directory of its sub-mailboxes); a folder whose
// M.mbox/mbox does not exist is a container without messages, unless the
// store's walk found that file (markMboxFileFound): then it is gone, an error.
class AppleMailArchiveAssetFolder : public MBOXAssetFolder {
public:
    // Reads and writes <path>.mbox/mbox.
    AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                std::weak_ptr<IAssetStoreMutable> store,
                                const std::shared_ptr<AssetFolderBase>& parent);
    // Reads and writes <mailboxDirectory>/mbox: for an export directory whose
    // name differs from <path>.mbox (other case of ".mbox", or another
    // directory of sub-mailboxes).
    AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                std::weak_ptr<IAssetStoreMutable> store, const std::shared_ptr<AssetFolderBase>& parent,
                                const std::string& mailboxDirectory);
    ~AppleMailArchiveAssetFolder() override;

    // The child named (sanitised) name: <path>/<name>.mbox/mbox, made on disk
    // (with this folder's own directory of sub-mailboxes) when missing.
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
};

}  // namespace QuorvelMIMEEngineCommon
