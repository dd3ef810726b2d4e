#include "engine/itemfiles/ItemFileFolder.h"

#include "engine/itemfiles/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

ItemFileFolder::ItemFileFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                               const std::shared_ptr<AssetFolderBase>& parent, bool appendMode, int32_t itemType,
                               std::wstring extension)
    : AssetFolderBase(0, directoryStemName(path), path, std::move(store), parent, appendMode),
      m_itemType(itemType),
      m_extension(std::move(extension)) {
    m_folderType = FolderTypeGeneric;
}

void ItemFileFolder::countItems() {
    m_itemCount += countItemFiles(m_path, [this](const std::string& path) { return isItemFile(path); });
    takeItemTypeWhenFilled();
}

int64_t ItemFileFolder::progressTotal() { return m_itemCount; }

std::shared_ptr<IAssetQueryResult> ItemFileFolder::nextAsset() {
    if (!nextItemFile(m_cursor, m_path, [this](const std::string& path) { return isItemFile(path); })) return {};
    return std::make_shared<AssetQueryResult>(makeItem(), 1);
}

void ItemFileFolder::resetEnumeration() { m_cursor.reset(); }

std::shared_ptr<IAssetFolderMutable> ItemFileFolder::getOrCreateChildFolder(std::wstring& name, int32_t type) {
    name = sanitizeItemName(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        const fs::path dir = fs::path(m_path) / wideToPath(finalName);
        boost::system::error_code ec;
        if (!fs::exists(dir, ec)) fs::create_directory(dir);
        return makeChildFolder(dir.string());
    });
}

bool ItemFileFolder::isItemFile(const std::string& path) { return hasItemExtension(path, m_extension); }

std::wstring ItemFileFolder::numberedFileName(const std::shared_ptr<IAsset>& item) const {
    return numberedItemFileName(item, m_itemCount + 1, m_extension);
}

void ItemFileFolder::takeItemTypeWhenFilled() {
    if (m_itemCount > 0) m_folderType = m_itemType;
}

}  // namespace QuorvelMIMEEngineCommon
