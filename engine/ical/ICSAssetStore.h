#pragma once

#include "engine/ical/ICSAssetFolder.h"
#include "engine/model/AssetStoreBase.h"

namespace QuorvelMIMEEngineCommon {

// A target store of calendar folders. Its root folder is the store's
// directory; getOrCreateRootFolder makes (once) the calendar folder at
// calendarDir, linked below the root.
class ICSAssetStore : public AssetStoreBase {
public:
    // name empty: "EML Store".
    ICSAssetStore(const std::string& path, const std::string& calendarDir, const std::wstring& name,
                  bool singleCalendarFile);

    int32_t populate(const std::shared_ptr<IProgressPresenter>& presenter, const std::shared_ptr<ICancelable>& cancel,
                     const std::shared_ptr<void>& reserved, bool createRoot, bool recurse) override;
    // Leaves the tree, the calendar folder and the loaded state as they are.
    void closeStore(const std::shared_ptr<IProgressPresenter>& presenter,
                    const std::shared_ptr<void>& reserved) override;
    bool supportsItemType(int32_t type) override;
    // Type 1 or 7: the calendar folder, made when create is set; once it
    // exists every type gets it. Empty otherwise.
    std::shared_ptr<IAssetFolderMutable> getOrCreateRootFolder(int32_t type, bool create) override;

    bool singleCalendarFile() const { return m_singleCalendarFile; }
    const std::string& calendarDir() const { return m_calendarDir; }

private:
    void buildIcsFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                            const std::shared_ptr<IProgressPresenter>& presenter,
                            const std::shared_ptr<ICancelable>& cancel);

    bool m_singleCalendarFile;
    std::shared_ptr<ICSAssetFolder> m_calendarFolder;
    std::string m_calendarDir;
};

}  // namespace QuorvelMIMEEngineCommon
