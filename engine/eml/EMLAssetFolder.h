#pragma once

#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetJobs.h"

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>

namespace QuorvelMIMEEngineCommon {

// A directory of .eml files, one message per file.
class EMLAssetFolder : public AssetFolderBase, public IAssetJobSource {
public:
    // Named after the stem of the path's last element (Inbox.mbox gives Inbox).
    EMLAssetFolder(const std::string& path, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, bool appendMode);
    // Named as given: a child made for a name is found again under that name.
    EMLAssetFolder(const std::string& path, const std::wstring& name, std::weak_ptr<IAssetStoreMutable> store,
                   const std::shared_ptr<AssetFolderBase>& parent, bool appendMode);
    ~EMLAssetFolder() override;

    // Counts the messages that the enumeration yields (see isMessageEntry).
    void countItems() override;
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next message file; its job reads the file.
    AssetJob nextAssetJob() override;
    void resetEnumeration() override;

    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    // Writes the item's MIME bytes into a new file named by itemFileName; an
    // existing file is never replaced (the next free number is taken).
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel) override;
    // Never fills: items are made ahead, each rendered as MIME bytes.
    bool takesItemsMadeAhead() const override { return true; }
    ItemPipeline::Prepared prepareForWriting(const std::shared_ptr<IAsset>& item) const override;
    // <item name>_<itemCount + 1>.eml
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    // The extension is ".eml", without regard to case.
    bool isItemFile(const std::string& path) override;

private:
    bool isMessageEntry(const boost::filesystem::path& entry);

    boost::filesystem::directory_iterator m_cursor;
    bool m_enumerating = false;
};

}  // namespace QuorvelMIMEEngineCommon
