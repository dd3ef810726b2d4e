#pragma once

#include "engine/mbox/MboxFormat.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetJobs.h"

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// A mail folder whose messages live in one mbox file. As a source it reads
// the file message by message; as a target it appends every copied e-mail
// as one entry. The folder's path is its directory; its mbox file is
// <directory>/<name>.mbox unless a subclass or a store walk sets another.
class MBOXAssetFolder : public AssetFolderBase, public IAssetJobSource {
public:
    // name empty: the last element of directory.
    MBOXAssetFolder(const std::string& directory, const std::wstring& name, std::weak_ptr<IAssetStoreMutable> store,
                    const std::shared_ptr<AssetFolderBase>& parent, bool appendMode);
    ~MBOXAssetFolder() override;

    const std::string& mboxFilePath() const { return m_mboxFilePath; }
    // Points the folder at another mbox file (closes what is open).
    void setMboxFilePath(std::string path);

    // IAssetFolder
    void countItems() override;
    // Size of the mbox file in bytes; 0 when it is missing or cannot be read.
    int64_t progressTotal() override;
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next entry, read from the file; its job reads the entry's header.
    AssetJob nextAssetJob() override;
    void resetEnumeration() override;

    // IAssetFolderMutable
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    ExportSummary exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                   const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                   ExportSummary summary) override;
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel) override;
    // Never fills: items are made ahead, each rendered as an mbox entry.
    bool takesItemsMadeAhead() const override { return true; }
    ItemPipeline::Prepared prepareForWriting(const std::shared_ptr<IAsset>& item) const override;
    // An mbox folder has no item files: throws std::runtime_error("Not implemented.").
    std::wstring itemFileName(const std::shared_ptr<IAsset>& item) override;
    // The path's extension is ".mbox", without regard to case.
    bool isItemFile(const std::string& path) override;

protected:
    // A child named like this folder's own mbox file ("Work.mbox" below Work)
    // would want that file as its directory: such a name gets " (1)". Case is
    // ignored, as on the Mac file systems the output is meant for.
    void keepClearOfOwnMboxFile(std::wstring& childName) const;

    std::string m_mboxFilePath;

private:
    bool openForAppending();
    void closeWriter();

    MboxReader m_reader;
    std::vector<char> m_messageBuffer;
    std::ofstream m_writer;
};

}  // namespace QuorvelMIMEEngineCommon
