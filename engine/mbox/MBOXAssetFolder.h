#pragma once

#include "engine/mbox/MboxFormat.h"
#include "engine/mbox/MboxItemReader.h"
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
    // Points the folder at another mbox file (closes what is open); the new
    // file is not known to have been found (markMboxFileFound).
    void setMboxFilePath(std::string path);
    // The store's walk found the mbox file (a regular file, links followed)
    // when it loaded the folder: the file missing when the messages are read
    // is then an error (SourceReadError), not an empty mailbox.
    void markMboxFileFound() { m_mboxFileFound = true; }

    // IAssetFolder
    void countItems() override;
    // Size of the mbox file in bytes; 0 when it is missing or cannot be read.
    int64_t progressTotal() override;
    // Reading the messages: a file that is missing is an empty mailbox,
    // unless the load found it (markMboxFileFound); a file that exists but
    // cannot be opened or read, and a file found at load and missing now,
    // throw SourceReadError (once, where the reading stopped: "Error while
    // reading file: <path> (<reason>)"). The file is open only while the
    // messages are read: it is closed at its end, at an error and by
    // resetEnumeration and releaseEnumeration (which the export calls after
    // each copy, so also after a cancel or an error).
    std::shared_ptr<IAssetQueryResult> nextAsset() override;
    // The next entry, read from the file; its job reads the entry's header.
    AssetJob nextAssetJob() override;
    // Closes the file; the next call starts again at its beginning.
    void resetEnumeration() override;
    void releaseEnumeration() override;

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

    // The reading (engine/mbox/MboxItemReader.h) and the writer hold a stream
    // only while the file is read or written: a tree of thousands of folders
    // holds no stream objects.
    MboxItemReader m_itemReader;
    std::unique_ptr<std::ofstream> m_writer;
    bool m_mboxFileFound = false;
};

}  // namespace QuorvelMIMEEngineCommon
