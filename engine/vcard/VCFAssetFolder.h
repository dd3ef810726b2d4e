#pragma once

#include "engine/itemfiles/ItemFileFolder.h"

namespace QuorvelMIMEEngineCommon {

// A directory whose .vcf files are the folder's contacts. As a target it
// writes each contact into a .vcf file of its own or, merged, every contact
// into one file named after the folder. vCard files get no frame.
class VCFAssetFolder : public ItemFileFolder {
public:
    VCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, int32_t contactOption, bool mergeIntoOneFile,
                   bool appendMode);

    int32_t contactOption() const { return m_contactOption; }
    bool mergeIntoOneFile() const { return m_mergeIntoOneFile; }

    // IAssetFolderMutable
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel) override;
    // Merged: "<folder name>.vcf"; otherwise "<item name, sanitised>_<itemCount + 1>.vcf".
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;

protected:
    std::shared_ptr<IAsset> makeItem() override;
    std::shared_ptr<AssetFolderBase> makeChildFolder(const std::string& directory) override;

private:
    int32_t m_contactOption;
    bool m_mergeIntoOneFile;
};

}  // namespace QuorvelMIMEEngineCommon
