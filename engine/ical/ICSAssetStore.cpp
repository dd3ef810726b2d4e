#include "engine/ical/ICSAssetStore.h"

#include "engine/itemfiles/ItemFiles.h"
#include "engine/model/AssetCodes.h"
#include "util/Utf8.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;

namespace QuorvelMIMEEngineCommon {

ICSAssetStore::ICSAssetStore(const std::string& path, const std::string& calendarDir, const std::wstring& name,
                             bool singleCalendarFile)
    : AssetStoreBase(path, name.empty() ? std::wstring(L"EML Store") : name, StoreKindIcs),
      m_singleCalendarFile(singleCalendarFile),
      m_calendarDir(calendarDir) {}

int32_t ICSAssetStore::populate(const std::shared_ptr<IProgressPresenter>& presenter,
                                const std::shared_ptr<ICancelable>& cancel, const std::shared_ptr<void>& reserved,
                                bool createRoot, bool recurse) {
    if (createRoot) fs::create_directories(fs::path(m_path));
    if (presenter) presenter->setFilePath(utf8ToWide(m_path));

    auto root = std::make_shared<ICSAssetFolder>(m_path, selfLink(), nullptr, m_singleCalendarFile, false);
    root->countItems();
    m_root = root;

    if (recurse) buildIcsFolderTree(m_path, root, presenter, cancel);

    return finishPopulate(cancel, presenter, reserved);
}

void ICSAssetStore::buildIcsFolderTree(const std::string& directory, const std::shared_ptr<AssetFolderBase>& parent,
                                       const std::shared_ptr<IProgressPresenter>& presenter,
                                       const std::shared_ptr<ICancelable>& cancel) {
    buildItemFolderTree(directory, parent, presenter, cancel,
                        [this](const std::string& entry, const std::shared_ptr<AssetFolderBase>& under) {
                            return std::make_shared<ICSAssetFolder>(entry, selfLink(), under, m_singleCalendarFile,
                                                                    false);
                        });
}

void ICSAssetStore::closeStore(const std::shared_ptr<IProgressPresenter>&, const std::shared_ptr<void>&) {}

bool ICSAssetStore::supportsItemType(int32_t type) { return type == FolderTypeCalendar; }

std::shared_ptr<IAssetFolderMutable> ICSAssetStore::getOrCreateRootFolder(int32_t type, bool create) {
    if ((type == FolderTypeCalendar || type == FolderTypeGeneric) && !m_calendarFolder) {
        if (create) {
            fs::create_directories(fs::path(m_calendarDir));
        } else {
            boost::system::error_code ec;
            if (!fs::exists(fs::path(m_calendarDir), ec)) return {};
        }
        auto folder = std::make_shared<ICSAssetFolder>(m_calendarDir, selfLink(), nullptr, m_singleCalendarFile, true);
        folder->countItems();
        if (m_root) m_root->addChildFolder(folder);
        m_calendarFolder = folder;
    }
    return m_calendarFolder;
}

}  // namespace QuorvelMIMEEngineCommon
