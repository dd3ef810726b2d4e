#pragma once

#include "engine/model/AssetFolderBase.h"

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <optional>
#include <string>

namespace QuorvelMIMEEngineCommon {

// A directory whose files of one extension are the folder's items, one item
// per file (calendar events, contacts). It counts and enumerates those files,
// names itself after the directory's stem and makes its child folders as
// subdirectories; the derived folder says which item a file is, how a child
// folder of its kind is made and how an item is written.
//
// The folder starts as a generic folder (type 7) and takes its item type once
// it holds an item.
class ItemFileFolder : public AssetFolderBase {
public:
    // IAssetFolder
    void countItems() override;
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    void resetEnumeration() override;

    // IAssetFolderMutable
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    bool isItemFile(const std::string& path) override;

protected:
    // itemType: the folder type it takes once it holds an item; extension:
    // ".ics", ".vcf", compared without regard to case.
    ItemFileFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, bool appendMode, int32_t itemType,
                   std::wstring extension);

    // The item an enumerated file stands for.
    virtual std::shared_ptr<IAsset> makeItem() = 0;
    // A child folder of the same kind over the directory (which exists).
    virtual std::shared_ptr<AssetFolderBase> makeChildFolder(const std::string& directory) = 0;

    // "<item name, sanitised>_<itemCount + 1><extension>".
    std::wstring numberedFileName(const std::shared_ptr<IAsset>& item) const;
    // The item type once the folder holds an item.
    void takeItemTypeWhenFilled();

private:
    std::optional<boost::filesystem::directory_iterator> m_cursor;
    int32_t m_itemType;
    std::wstring m_extension;
};

}  // namespace QuorvelMIMEEngineCommon
