#include "engine/entourage/MSEAssetFolders.h"

#include "engine/entourage/EntouragePackage.h"
#include "util/NameUtils.h"
#include "util/Utf8.h"
#include "platform/filetype/HfsCodes.h"

#include <boost/filesystem/operations.hpp>

namespace fs = boost::filesystem;
namespace platform = brindlemark::platform;

namespace QuorvelMIMEEngineCommon {

MSEMailAssetFolder::MSEMailAssetFolder(const std::string& directory, const std::wstring& name,
                                       std::weak_ptr<IAssetStoreMutable> store,
                                       const std::shared_ptr<AssetFolderBase>& parent, bool appendMode)
    : MBOXAssetFolder(directory, name, std::move(store), parent, appendMode) {
    const fs::path dir(directory);
    setMboxFilePath((dir / (dir.filename().string() + ".mbox")).string());
}

std::shared_ptr<IAssetFolderMutable> MSEMailAssetFolder::getOrCreateChildFolder(std::wstring& name, int32_t type) {
    name = sanitizeItemName(name);
    keepClearOfOwnMboxFile(name);
    return findOrMakeChildFolder(name, type, [this](const std::wstring& finalName) -> std::shared_ptr<AssetFolderBase> {
        const fs::path dir = fs::path(m_path) / wideToPath(finalName);
        fs::create_directory(dir);  // an existing directory is no error
        return std::make_shared<MSEMailAssetFolder>(dir.string(), std::wstring(), m_store, shared_from_this(), false);
    });
}

void MSEMailAssetFolder::markMailbox() {
    boost::system::error_code ec;
    if (fs::exists(fs::status(mboxFilePath(), ec)))
        platform::setHfsTypeAndCreator(mboxFilePath(), platform::hfsCode("MBOX"), platform::hfsCode("OPIM"));
}

ExportSummary MSEMailAssetFolder::exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                                   const std::shared_ptr<ILogger>& logger,
                                                   const std::shared_ptr<ICancelable>& cancel, ExportSummary summary) {
    ExportSummary result;
    try {
        result = MBOXAssetFolder::exportAssetsFrom(source, presenter, logger, cancel, summary);
    } catch (...) {
        markMailbox();  // what was written before the error is still a mailbox
        throw;
    }
    markMailbox();
    return result;
}

MSEVCFAssetFolder::MSEVCFAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                                     const std::shared_ptr<AssetFolderBase>& parent)
    : VCFAssetFolder(path, std::move(store), parent, 2, false, true) {}

std::wstring MSEVCFAssetFolder::itemFileName(const std::shared_ptr<IAsset>&) {
    return encodeIndexSuffix(kEntourageContactTemplate, m_itemCount);
}

bool MSEVCFAssetFolder::isItemFile(const std::string&) { return true; }

MSEICSAssetFolder::MSEICSAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                                     const std::shared_ptr<AssetFolderBase>& parent)
    : ICSAssetFolder(path, std::move(store), parent, false, true) {}

std::wstring MSEICSAssetFolder::itemFileName(const std::shared_ptr<IAsset>&) {
    return encodeIndexSuffix(kEntourageCalendarTemplate, m_itemCount);
}

bool MSEICSAssetFolder::isItemFile(const std::string&) { return true; }

}  // namespace QuorvelMIMEEngineCommon
