#pragma once

#include "engine/model/ExportSummary.h"
#include "engine/model/IAsset.h"
#include "engine/model/IAssetQueryResult.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IProgressPresenter.h"
#include "engine/model/UnreadablePath.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QuorvelMIMEEngineCommon {

class IAssetStore;
class IAssetStoreMutable;
class AssetFolderBase;

// Read view of a folder: a node of a store's tree with its items and children.
class IAssetFolder {
public:
    virtual ~IAssetFolder() = default;

    virtual int32_t folderType() const = 0;  // FolderType
    virtual int64_t itemCount() const = 0;   // -1 when the format cannot count ahead
    virtual std::wstring name() const = 0;
    virtual std::wstring displayPath() const = 0;              // "<store or parent path>\<name>"
    virtual std::string path() const = 0;                      // narrow UTF-8 file-system path
    virtual std::shared_ptr<IAssetFolder> parent() const = 0;  // empty for a root, or when the parent is gone
    virtual std::shared_ptr<IAssetStore> store() const = 0;    // empty when the store is gone
    virtual void countItems() = 0;
    virtual void markTouched() = 0;
    virtual int64_t progressTotal() = 0;
    // The next item, or empty when none is left.
    virtual std::shared_ptr<IAssetQueryResult> nextAsset() = 0;
    // The next nextAsset starts again from the first item.
    virtual void resetEnumeration() = 0;
    // The copy of this folder has ended (at its end, a cancel or an error):
    // what the enumeration holds (an open file, its buffers) is let go. A
    // later nextAsset starts from the first item again. Nothing by default.
    virtual void releaseEnumeration() {}
    // What of this folder's source could not be read when its store was
    // loaded (a directory that could not be listed, an entry whose kind could
    // not be read), in the order met: the mail and the folders behind it are
    // missing from the tree. Empty for a folder read whole (the default).
    virtual std::vector<UnreadablePath> unreadablePaths() const { return {}; }
    virtual std::vector<std::shared_ptr<IAssetFolder>> children() const = 0;
    virtual int64_t childCount() const = 0;
    virtual std::shared_ptr<IAssetFolder> findChild(const std::wstring& name) = 0;
};

// Write view of a folder: child creation, item writing and the copy loop.
class IAssetFolderMutable : public IAssetFolder {
public:
    virtual std::shared_ptr<IAssetStoreMutable> mutableStore() const = 0;
    // A child that receives items of the given type, made (on disk too) when
    // missing; empty when the name is taken by a child of a type that does not
    // fit. The name is in/out: a format that changes the name hands it back.
    virtual std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) = 0;
    virtual bool removeChildFolder(const std::wstring& name) = 0;
    // Copies every item of source into this folder. A source that cannot read
    // its file (SourceReadError) ends the copy with ExportCompletedWithErrors
    // and its message in both logs; any other error leaves the copy as
    // CopyInterruptedError.
    virtual ExportSummary exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                           const std::shared_ptr<IProgressPresenter>& presenter,
                                           const std::shared_ptr<ILogger>& logger,
                                           const std::shared_ptr<ICancelable>& cancel, ExportSummary summary) = 0;
    virtual std::vector<std::shared_ptr<AssetFolderBase>> mutableChildren() const = 0;
    // The first child whose name matches without regard to case, or empty.
    virtual std::shared_ptr<AssetFolderBase> findChildFolder(const std::wstring& name) = 0;
    // Writes one item; a WriteResult.
    virtual int32_t writeAssetFile(const std::shared_ptr<IAsset>& item,
                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                   const std::shared_ptr<ILogger>& logger,
                                   const std::shared_ptr<ICancelable>& cancel) = 0;
    // The file name under which this folder stores the item.
    virtual std::wstring itemFileName(const std::shared_ptr<IAsset>& item) = 0;
    // The file at this path is an item of this folder's format.
    virtual bool isItemFile(const std::string& path) = 0;
};

}  // namespace QuorvelMIMEEngineCommon
