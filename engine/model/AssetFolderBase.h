#pragma once

#include "engine/model/AssetCodes.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/IAssetStore.h"
#include "engine/model/ItemPipeline.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace QuorvelMIMEEngineCommon {

// State and default operations of every folder. Children are held strongly;
// the parent and the store are weak links, so a closed store's tree is freed
// once nobody else holds a folder of it. An expired link reads as empty.
//
// A folder is always owned by a shared pointer before children are added to
// it or made below it (addChildFolder and child creation need its self link).
class AssetFolderBase : public IAssetFolderMutable, public std::enable_shared_from_this<AssetFolderBase> {
public:
    // name empty: the last element of path. displayPath: parent's displayPath
    // (or, for a folder without parent, the store's name) + "\" + name.
    // Throws std::runtime_error when a folder without parent is made while
    // its store is gone.
    AssetFolderBase(int64_t itemCount, std::wstring name, std::string path, std::weak_ptr<IAssetStoreMutable> store,
                    const std::shared_ptr<AssetFolderBase>& parent, bool appendMode);

    // IAssetFolder
    int32_t folderType() const override;
    int64_t itemCount() const override;
    std::wstring name() const override;
    std::wstring displayPath() const override;
    std::string path() const override;
    std::shared_ptr<IAssetFolder> parent() const override;
    std::shared_ptr<IAssetStore> store() const override;
    void countItems() override;
    void markTouched() override;
    std::vector<std::shared_ptr<IAssetFolder>> children() const override;
    int64_t childCount() const override;
    std::shared_ptr<IAssetFolder> findChild(const std::wstring& name) override;
    std::vector<UnreadablePath> unreadablePaths() const override;

    // A store's load notes what of this folder's source it could not read.
    void noteUnreadable(UnreadablePath unreadable);

    // IAssetFolderMutable
    std::shared_ptr<IAssetStoreMutable> mutableStore() const override;
    // The base makes nothing and returns empty; the formats override it.
    std::shared_ptr<IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    bool removeChildFolder(const std::wstring& name) override;
    // The copy loop: every item of source into this folder.
    ExportSummary exportAssetsFrom(const std::shared_ptr<IAssetFolder>& source,
                                   const std::shared_ptr<IProgressPresenter>& presenter,
                                   const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel,
                                   ExportSummary summary) override;
    std::vector<std::shared_ptr<AssetFolderBase>> mutableChildren() const override;
    std::shared_ptr<AssetFolderBase> findChildFolder(const std::wstring& name) override;
    // The base writes nothing and returns WriteFailed.
    int32_t writeAssetFile(const std::shared_ptr<IAsset>& item, const std::shared_ptr<IProgressPresenter>& presenter,
                           const std::shared_ptr<ILogger>& logger, const std::shared_ptr<ICancelable>& cancel) override;

    // ---- Items made ahead ------------------------------------------------------
    // When the source is an IAssetJobSource, this folder says so, and the
    // export has more than one thread (exportThreadCount), the copy loop makes
    // and prepares items ahead on worker threads and writes them in order:
    // same bytes, log, counts and progress as one thread.

    // This folder takes items made ahead. Only a folder that never fills
    // (never returns WriteTargetFull) may: items made ahead of a full target
    // would be missing from the copy that goes on in the next target. The
    // base says no.
    virtual bool takesItemsMadeAhead() const { return false; }
    // The part of writing an item that can run ahead, on a worker thread:
    // it reads and changes no state of this folder. Returns the item that
    // writeAssetFile will get and the bytes it holds ready. The base hands
    // the item on as it is.
    virtual ItemPipeline::Prepared prepareForWriting(const std::shared_ptr<IAsset>& item) const;

    // Attaches child when it belongs to the same store as this folder (sets
    // its parent link); otherwise does nothing. Throws std::bad_weak_ptr when
    // this folder is not owned by a shared pointer.
    void addChildFolder(const std::shared_ptr<AssetFolderBase>& child);

    // Same length and equal character by character after upper-case mapping
    // (locale-independent). An empty folder pointer matches nothing.
    static bool folderNameEquals(const std::wstring& name, const std::shared_ptr<IAssetFolder>& folder);

    // A child of type childType may receive items of the requested type:
    // childType is 7, or requested is 7 or 8, or both are equal.
    static bool childTypeFits(int32_t childType, int32_t requested);

    bool appendMode() const { return m_appendMode; }
    void setAppendMode(bool appendMode) { m_appendMode = appendMode; }
    bool touched() const { return m_touched; }
    // The store link, to hand on to the children a format folder makes.
    std::weak_ptr<IAssetStoreMutable> storeLink() const { return m_store; }

    // ---- Which source folder a target folder receives ------------------------
    // Two different source folders never share one target folder. Every
    // target folder made (or first found) while mapping a source folder
    // remembers that source folder; while a lookup runs on behalf of another
    // source folder, a child already taken by a different source is not
    // reused: the new child gets the name "<name> (N)", N counting from 1.

    // The source folder this folder was mapped for; empty when none or gone.
    std::shared_ptr<IAssetFolder> mappedSource() const;
    bool isMapped() const { return m_isMapped; }
    // True when this folder was mapped for exactly this source folder.
    bool isMappedFor(const std::shared_ptr<IAssetFolder>& source) const;
    // True when this folder was mapped for a source folder other than source
    // (also when that folder no longer exists).
    bool isMappedForOtherThan(const std::shared_ptr<IAssetFolder>& source) const;
    void setMappedSource(const std::shared_ptr<IAssetFolder>& source);

    // While an object of this class lives, child lookups of target are made
    // on behalf of source (mirrorFolderPath uses it around each level).
    class ChildRequestForSource {
    public:
        ChildRequestForSource(AssetFolderBase& target, const std::shared_ptr<IAssetFolder>& source);
        ~ChildRequestForSource();
        ChildRequestForSource(const ChildRequestForSource&) = delete;
        ChildRequestForSource& operator=(const ChildRequestForSource&) = delete;

    private:
        AssetFolderBase& m_target;
        std::weak_ptr<IAssetFolder> m_previous;
        bool m_hadPrevious;
    };

protected:
    // Makes the child folder object for the final name (creating what the
    // format needs on disk); may return empty. Used by findOrMakeChildFolder.
    using ChildMaker = std::function<std::shared_ptr<AssetFolderBase>(const std::wstring& finalName)>;

    // The shared body of the formats' getOrCreateChildFolder, after the
    // format has shaped the name (sanitised it or not):
    //  1. when the lookup runs on behalf of a source folder, a name taken by a
    //     child mapped for another source becomes "<name> (N)";
    //  2. a child found by findChildFolder is returned when its type fits
    //     (childTypeFits), otherwise empty is returned and nothing is made;
    //  3. otherwise make(name) builds the child, which is attached with
    //     addChildFolder and returned.
    // name is handed back as finally used.
    std::shared_ptr<IAssetFolderMutable> findOrMakeChildFolder(std::wstring& name, int32_t type,
                                                               const ChildMaker& make);

    // The folder's own name (what the base's name() gives).
    std::wstring ownName() const;

    // Changed only by addChildFolder and removeChildFolder, which keep the
    // children's name index with it.
    std::vector<std::shared_ptr<AssetFolderBase>> m_children;
    int32_t m_folderType = FolderTypeGeneric;
    int64_t m_itemCount;
    // The name and the display path, in compact form (util/CompactText.h):
    // they are held by every folder of a tree and read seldom. ownName()
    // gives the name wide.
    std::string m_name;
    std::string m_displayPath;
    std::string m_path;
    std::weak_ptr<IAssetStoreMutable> m_store;
    std::weak_ptr<AssetFolderBase> m_parent;
    bool m_touched = false;
    bool m_appendMode;

private:
    std::wstring uniqueChildNameForPendingSource(const std::wstring& name);

    // ---- Children by name --------------------------------------------------------
    // Each child is listed under its name upper-cased as folderNameEquals
    // compares (upperInvariant), and, when the name it was made under folds
    // to another key, under that one too; each list keeps child order. A
    // child's name and the name it was made under do not change while it is
    // a child, so a lookup costs one hash, whatever the number of siblings.
    // The keys are held in compact form (util/CompactText.h); the functions
    // below take and give them wide.
    using ChildrenByName = std::unordered_map<std::string, std::vector<std::shared_ptr<AssetFolderBase>>>;
    static const std::vector<std::shared_ptr<AssetFolderBase>>& listedUnder(const ChildrenByName& index,
                                                                             const std::wstring& key);
    // The key under which child is listed by the name it was made under, or
    // empty when it is listed by its own name alone.
    static std::wstring requestedNameKey(const AssetFolderBase& child);
    bool isChild(const std::shared_ptr<AssetFolderBase>& child) const;
    void listChild(const std::shared_ptr<AssetFolderBase>& child);
    void unlistChild(const std::shared_ptr<AssetFolderBase>& child);

    // ---- Numbered names --------------------------------------------------------
    // The hints (ChildIndex::numberHints) say where the search for a free
    // "<name> (N)" starts, by the name's key: for every N below it a child
    // listed under "<name> (N)" is mapped, so that N is taken for every source
    // but the ones those children hold, which are found by
    // ChildIndex::byMappedSource. Unlisting a mapped child, or a child that
    // stops being mapped, drops the hints; a folder that shares a child with
    // another folder keeps none (that child reports to one of them).
    bool m_numberHintsOff = false;
    void rememberMapping(const std::shared_ptr<AssetFolderBase>& child);
    void forgetMapping(const std::shared_ptr<AssetFolderBase>& child);

    // The name this folder was made under by findOrMakeChildFolder (a format
    // may name the folder itself differently, e.g. after the directory's stem),
    // in compact form (util/CompactText.h).
    std::string m_requestedName;
    std::weak_ptr<IAssetFolder> m_mappedSource;
    bool m_isMapped = false;
    std::weak_ptr<IAssetFolder> m_pendingSource;
    bool m_hasPendingSource = false;

    // The children's name index, the numbered-name hints and the mapped
    // children by source, made when the folder gets its first child: most
    // folders of a large tree are leaves, and an empty set of these
    // containers alone takes about 200 bytes.
    struct ChildIndex {
        ChildrenByName byName;
        ChildrenByName byRequestedName;
        std::unordered_map<std::string, unsigned long long> numberHints;  // keys in compact form
        std::map<std::weak_ptr<IAssetFolder>, std::vector<std::shared_ptr<AssetFolderBase>>, std::owner_less<>>
            byMappedSource;
    };
    std::unique_ptr<ChildIndex> m_index;
    // What could not be read of this folder's source; made with the first
    // note, as almost every folder has none.
    std::unique_ptr<std::vector<UnreadablePath>> m_unreadable;
    // The index as it stands (an empty one while none was made).
    const ChildIndex& childIndex() const;
    // The index, made when missing.
    ChildIndex& childIndexToChange();
};

}  // namespace QuorvelMIMEEngineCommon
