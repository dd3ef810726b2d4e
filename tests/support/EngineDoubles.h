#pragma once

// Test doubles for the asset model: scripted source folders and stores, a
// recording target folder and store, recording callbacks and a scripted
// output store provider. Nothing here touches the disk.

#include "engine/model/AssetBase.h"
#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/IOutputStoreProvider.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brindlemark::testsupport {

namespace qm = QuorvelMIMEEngineCommon;

// Shared record of calls across several doubles, to check their order.
using Journal = std::vector<std::wstring>;

// An e-mail with fixed texts; writeMime writes `content`.
class ScriptedEmail : public qm::EmailAssetBase {
public:
    explicit ScriptedEmail(std::wstring description, std::wstring name = L"", std::string content = "x",
                           bool hasContent = true);
    bool hasContent() const override { return m_hasContent; }
    bool writeMboxEntry(std::ostream& out) override;
    bool writeMime(std::ostream& out) override;
    bool convertToPstMessage(pst::pst_file*, std::shared_ptr<pst::message>) override { return false; }

    std::string content;

private:
    bool m_hasContent;
};

// A source folder that yields scripted items. Made through ScriptedStore.
class ScriptedFolder : public qm::AssetFolderBase {
public:
    ScriptedFolder(std::wstring name, int32_t type, std::weak_ptr<qm::IAssetStoreMutable> store,
                   const std::shared_ptr<qm::AssetFolderBase>& parent);

    // Adds an item with the given description (and name) and progress size.
    void addItem(std::wstring description, int64_t size = 1, std::wstring name = L"");
    void addItem(std::shared_ptr<qm::IAsset> item, int64_t size = 1);
    // Makes and attaches a child folder.
    std::shared_ptr<ScriptedFolder> addChild(std::wstring name, int32_t type = qm::FolderTypeMail);

    void setItemCount(int64_t count) { m_itemCount = count; }
    void setFolderType(int32_t type) { m_folderType = type; }
    // progressTotal: the sum of the item sizes unless set.
    void setProgressTotal(int64_t total) {
        m_progressTotal = total;
        m_hasProgressTotal = true;
    }
    // nextAsset throws std::runtime_error(text) when asked for the item at this index (0-based).
    void throwAtItem(std::size_t index, std::string text = "scripted read error");

    int64_t progressTotal() override;
    std::shared_ptr<qm::IAssetQueryResult> nextAsset() override;
    void resetEnumeration() override;
    std::wstring itemFileName(const std::shared_ptr<qm::IAsset>& item) override;
    bool isItemFile(const std::string&) override { return false; }

    int nextAssetCalls = 0;
    int resetCalls = 0;

private:
    struct Entry {
        std::shared_ptr<qm::IAsset> item;
        int64_t size;
    };
    std::vector<Entry> m_entries;
    std::size_t m_cursor = 0;
    int64_t m_progressTotal = 0;
    bool m_hasProgressTotal = false;
    std::size_t m_throwAt = SIZE_MAX;
    std::string m_throwText;
};

// A source store whose tree tests build in memory: create(), then root().
class ScriptedStore : public qm::AssetStoreBase {
public:
    static std::shared_ptr<ScriptedStore> create(std::wstring name = L"Source", std::string path = "/source",
                                                 int32_t kind = qm::StoreKindAppleMailLibrary);
    ScriptedStore(std::string path, std::wstring name, int32_t kind);

    // Makes the root folder (a ScriptedFolder of type 7) and marks the store loaded.
    int32_t populate(const std::shared_ptr<qm::IProgressPresenter>&, const std::shared_ptr<qm::ICancelable>&,
                     const std::shared_ptr<void>&, bool, bool) override;
    bool supportsItemType(int32_t) override { return true; }

    std::shared_ptr<ScriptedFolder> root();
};

// A target folder that records what it is given. Children are made in memory
// through findOrMakeChildFolder (names used as given, or sanitised when the
// store says so), so mirrorFolderPath works on it.
class RecordingTargetFolder : public qm::AssetFolderBase {
public:
    RecordingTargetFolder(std::wstring name, std::string path, int32_t type,
                          std::weak_ptr<qm::IAssetStoreMutable> store,
                          const std::shared_ptr<qm::AssetFolderBase>& parent);

    // Write results handed out in order; WriteOk once they are used up.
    std::deque<int32_t> results;
    // writeAssetFile throws std::runtime_error when asked for the item at this index (0-based).
    std::size_t throwAtWrite = SIZE_MAX;
    // Descriptions of the items given to writeAssetFile, in order.
    std::vector<std::wstring> written;
    std::shared_ptr<Journal> journal;

    void setFolderType(int32_t type) { m_folderType = type; }

    std::shared_ptr<qm::IAssetFolderMutable> getOrCreateChildFolder(std::wstring& name, int32_t type) override;
    int32_t writeAssetFile(const std::shared_ptr<qm::IAsset>& item,
                           const std::shared_ptr<qm::IProgressPresenter>& presenter,
                           const std::shared_ptr<qm::ILogger>& logger,
                           const std::shared_ptr<qm::ICancelable>& cancel) override;
    int64_t progressTotal() override { return m_itemCount; }
    std::shared_ptr<qm::IAssetQueryResult> nextAsset() override { return {}; }
    void resetEnumeration() override {}
    std::wstring itemFileName(const std::shared_ptr<qm::IAsset>& item) override;
    bool isItemFile(const std::string&) override { return false; }

    int childRequests = 0;
};

// A target store of RecordingTargetFolders.
class RecordingTargetStore : public qm::AssetStoreBase {
public:
    static std::shared_ptr<RecordingTargetStore> create(std::wstring name = L"Target", std::string path = "/target",
                                                        int32_t kind = qm::StoreKindEml);
    RecordingTargetStore(std::string path, std::wstring name, int32_t kind);

    // Child names go through sanitizeItemName, as the disk formats do.
    bool sanitizeNames = true;

    int32_t populate(const std::shared_ptr<qm::IProgressPresenter>&, const std::shared_ptr<qm::ICancelable>&,
                     const std::shared_ptr<void>&, bool, bool) override;
    bool supportsItemType(int32_t) override { return true; }
    std::shared_ptr<RecordingTargetFolder> root();
};

// Records every presenter call as text, e.g. "setCurrentLabel(Folder: Inbox)".
class RecordingPresenter : public qm::IProgressPresenter {
public:
    std::vector<std::wstring> calls;
    std::shared_ptr<Journal> journal;

    void setCurrentTotal(int64_t total) override;
    void setOverallTotal(int64_t total) override;
    void advance(int64_t units) override;
    void setCurrentLabel(const std::wstring& label) override;
    void setOverallLabel(const std::wstring& label) override;
    void setMessage(const std::wstring& message) override;
    void setFilePath(const std::wstring& path) override;

private:
    void record(std::wstring call);
};

// Records every log text with its channels.
class RecordingLogger : public qm::ILogger {
public:
    struct Entry {
        std::wstring text;
        bool toBrief;
        bool toDetailed;
    };
    std::vector<Entry> entries;
    std::shared_ptr<Journal> journal;

    void logMessage(const std::wstring& text, bool toBrief, bool toDetailed) override;
    // Every text sent to that channel, joined in order.
    std::wstring brief() const;
    std::wstring detailed() const;
};

// A cancel source: cancelled when cancel() was called, or from the given poll
// on (cancelAtPoll(1) answers yes to the first isCancelled).
class RecordingCancel : public qm::ICancelable {
public:
    void cancel() { m_cancelled = true; }
    void cancelAtPoll(int poll) { m_cancelAtPoll = poll; }
    bool isCancelled() override;

    std::atomic<int> polls{0};
    std::shared_ptr<Journal> journal;

private:
    std::atomic<bool> m_cancelled{false};
    int m_cancelAtPoll = 0;
};

// A presenter and a cancel source recording into one journal, to see where a
// walk stops: the cancel source says yes from the Nth directory named
// (setCurrentLabel) on, or from its own Nth poll on. A cancel at a label is
// journaled as "cancel()" right after that label.
class CancelProbe {
public:
    enum Trigger { AtLabel, AtPoll };
    CancelProbe(Trigger trigger, int n);

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<RecordingPresenter> presenter;
    std::shared_ptr<RecordingCancel> cancel = std::make_shared<RecordingCancel>();

    // The texts of the current labels, in order.
    std::vector<std::wstring> labels() const;
    // Labels reported after the cancel took hold (at its label, or at the
    // first poll that said yes); none when it never did.
    std::size_t labelsAfterCancel() const;
    bool cancelTookHold() const;
    // Journal entries that begin with `prefix`.
    std::size_t count(const std::wstring& prefix) const;
};

// A provider that maps through a function; outputRootPath gives `root`.
class ScriptedProvider : public qm::IOutputStoreProvider {
public:
    using Mapper = std::function<std::shared_ptr<qm::IAssetFolderMutable>(const std::shared_ptr<qm::IAssetFolder>&)>;
    ScriptedProvider(Mapper mapper, std::string root = "/export");
    // Maps every source through target->folderForSource.
    static std::shared_ptr<ScriptedProvider> into(const std::shared_ptr<qm::IAssetStoreMutable>& target,
                                                  std::string root = "/export");

    std::shared_ptr<qm::IAssetFolderMutable> targetFolderFor(const std::shared_ptr<qm::IAssetFolder>& source) override;
    std::string outputRootPath() override { return m_root; }

    int calls = 0;

private:
    Mapper m_mapper;
    std::string m_root;
};

}  // namespace brindlemark::testsupport
