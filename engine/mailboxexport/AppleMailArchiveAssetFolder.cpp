#include "engine/mailboxexport/AppleMailArchiveAssetFolder.h"

#include "util/NameUtils.h"
#include "util/Utf8.h"

#include <boost/filesystem.hpp>

#include <fstream>
#include <utility>

namespace QuorvelMIMEEngineCommon {

namespace fs = boost::filesystem;

AppleMailArchiveAssetFolder::AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                                         std::weak_ptr<IAssetStoreMutable> store,
                                                         const std::shared_ptr<AssetFolderBase>& parent)
    : AppleMailArchiveAssetFolder(path, name, std::move(store), parent, path + ".mbox") {}

AppleMailArchiveAssetFolder::AppleMailArchiveAssetFolder(const std::string& path, const std::wstring& name,
                                                         std::weak_ptr<IAssetStoreMutable> store,
                                                         const std::shared_ptr<AssetFolderBase>& parent,
                                                         const std::string& mailboxDirectory)
    : MBOXAssetFolder(path, name, std::move(store), parent, false) {
    setMboxFilePath((fs::path(mailboxDirectory) / "mbox").string());
}

AppleMailArchiveAssetFolder::~AppleMailArchiveAssetFolder() = default;

std::shared_ptr<IAssetFolderMutable> AppleMailArchiveAssetFolder::getOrCreateChildFolder(std::wstring& name,
                                                                                         int32_t type) {
    name = sanitizeItemName(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        boost::system::error_code ec;
        if (parent() && !fs::exists(m_path, ec)) {
            fs::create_directories(m_path);  // this folder's directory of sub-mailboxes
        }
        const fs::path child = fs::path(m_path) / wideToPath(finalName);
        const fs::path mailbox = child.string() + ".mbox";
        if (!fs::exists(mailbox, ec)) {
            fs::create_directory(mailbox);
        }
        // An empty "mbox" file makes the export complete even before a message arrives.
        std::ofstream touch((mailbox / "mbox").string(), std::ios::out | std::ios::binary | std::ios::app);
        touch.close();
        // Named as asked (not after the stem): "Work.2019" is read back from
        // Work.2019.mbox under that same name.
        return std::make_shared<AppleMailArchiveAssetFolder>(child.string(), finalName, storeLink(),
                                                             shared_from_this());
    });
}

}  // namespace QuorvelMIMEEngineCommon
