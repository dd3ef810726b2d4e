#pragma once

#include "engine/model/AssetFolderBase.h"

#include <boost/filesystem/operations.hpp>

#include <optional>

namespace QuorvelMIMEEngineCommon {

// A directory whose .vcf files are the folder's contacts. As a target it
// writes each contact into a .vcf file of its own or, merged, every contact
// into one file named after the folder. vCard files get no frame.
class VCFAssetFolder : public AssetFolderBase {
public:
    VCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, int32_t contactOption, bool mergeIntoOneFile,
                   bool appendMode);

    int32_t contactOption() const { return m_contactOption; }
    bool mergeIntoOneFile() const { return m_mergeIntoOneFile; }

    // IAssetFolder
    void countItems() override;
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    void resetEnumeration() override;

    // IAssetFolderMutable
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item,
                           const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger,
                           const std::shared_ptr<ICancelable>& cancel) override;
    // Merged: "<folder name>.vcf"; otherwise "<item name, sanitised>_<itemCount + 1>.vcf".
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    bool isItemFile(const std::string& path) override;

private:
    std::optional<boost::filesystem::directory_iterator> m_cursor;
    int32_t m_contactOption;
    bool m_mergeIntoOneFile;
};

} // namespace QuorvelMIMEEngineCommon
