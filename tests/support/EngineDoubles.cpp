/*
 * Implements in-memory doubles for the asset model: scripted source folders hand out a fixed list
 * of items through a cursor, and recording target folders note each write and return queued
 * results. The presenter, logger and cancel source record their calls and, when given a shared
 * journal, append them there so their order across doubles can be checked. CancelProbe wires one
 * presenter and one cancel source to a single journal and reads it back afterwards. Stores must be
 * made with create(), which runs populate so that root() has a folder to return; ScriptedProvider
 * maps each source folder through a function.
 */
#include "tests/support/EngineDoubles.h"

#include "util/NameUtils.h"
#include "util/Utf8.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace brindlemark::testsupport {

ScriptedEmail::ScriptedEmail(std::wstring description, std::wstring name, std::string content_, bool hasContent)
    : content(std::move(content_)), m_hasContent(hasContent) {
    // The base class's members can't be set in a derived initializer list, so description and name
    // are assigned here.
    m_description = std::move(description);
    m_name = std::move(name);
}

bool ScriptedEmail::writeMboxEntry(std::ostream& out) {
    // Writes a fixed mbox separator line before the content and a newline after it, and reports
    // success whatever hasContent says.
    out << "From - Tue Mar 05 14:30:00 2002\n" << content << "\n";
    return true;
}

bool ScriptedEmail::writeMime(std::ostream& out) {
    out << content;
    return true;
}

// ---- ScriptedFolder -----------------------------------------------------------

ScriptedFolder::ScriptedFolder(std::wstring name, int32_t type, std::weak_ptr<qm::IAssetStoreMutable> store,
                               const std::shared_ptr<qm::AssetFolderBase>& parent)
    : AssetFolderBase(0, name, "/source/" + qm::wideToUtf8(name), std::move(store), parent, false) {
    // The path is "/source/" plus the UTF-8 name, whatever the parent: a child L"Inbox" gets
    // "/source/Inbox". The item count starts at 0.
    m_folderType = type;
}

void ScriptedFolder::addItem(std::wstring description, int64_t size, std::wstring name) {
    // Wraps the texts in a ScriptedEmail whose content is the default "x".
    addItem(std::make_shared<ScriptedEmail>(std::move(description), std::move(name)), size);
}

void ScriptedFolder::addItem(std::shared_ptr<qm::IAsset> item, int64_t size) {
    m_entries.push_back({std::move(item), size});
    // Overwrites any earlier setItemCount, so a test that wants another count must call it after
    // its last addItem.
    m_itemCount = static_cast<int64_t>(m_entries.size());
}

std::shared_ptr<ScriptedFolder> ScriptedFolder::addChild(std::wstring name, int32_t type) {
    // shared_from_this requires that this folder is already owned by a shared_ptr, as folders made
    // by populate and addChild are. The child uses this folder's store link.
    auto child = std::make_shared<ScriptedFolder>(std::move(name), type, storeLink(), shared_from_this());
    addChildFolder(child);
    return child;
}

void ScriptedFolder::throwAtItem(std::size_t index, std::string text) {
    // The index is compared with the cursor. The default SIZE_MAX means the folder never throws.
    m_throwAt = index;
    m_throwText = std::move(text);
}

int64_t ScriptedFolder::progressTotal() {
    // A set total wins even when it is 0. Otherwise the sizes are summed: sizes 1, 1 and 5 give 7,
    // and no items give 0.
    if (m_hasProgressTotal) {
        return m_progressTotal;
    }
    int64_t total = 0;
    for (const auto& e : m_entries) {
        total += e.size;
    }
    return total;
}

std::shared_ptr<qm::IAssetQueryResult> ScriptedFolder::nextAsset() {
    ++nextAssetCalls;
    // Checked before the end test, so an index equal to the item count throws instead of ending.
    // The cursor does not advance, so every later call throws again, and the item at that index is
    // never yielded.
    if (m_cursor == m_throwAt) {
        throw std::runtime_error(m_throwText);
    }
    if (m_cursor >= m_entries.size()) {
        // An empty pointer marks the end, and later calls keep returning it.
        return {};
    }
    const Entry& e = m_entries[m_cursor++];
    return std::make_shared<qm::AssetQueryResult>(e.item, e.size);
}

void ScriptedFolder::resetEnumeration() {
    ++resetCalls;
    // Leaves throwAtItem in force, so a new pass throws again at the same index.
    m_cursor = 0;
}

std::wstring ScriptedFolder::itemFileName(const std::shared_ptr<qm::IAsset>& item) {
    return item ? item->name() : std::wstring();
}

// ---- ScriptedStore ------------------------------------------------------------

std::shared_ptr<ScriptedStore> ScriptedStore::create(std::wstring name, std::string path, int32_t kind) {
    auto store = std::make_shared<ScriptedStore>(std::move(path), std::move(name), kind);
    store->populate({}, {}, {}, false, false);
    return store;
}

ScriptedStore::ScriptedStore(std::string path, std::wstring name, int32_t kind)
    : AssetStoreBase(std::move(path), std::move(name), kind) {}

int32_t ScriptedStore::populate(const std::shared_ptr<qm::IProgressPresenter>&, const std::shared_ptr<qm::ICancelable>&,
                                const std::shared_ptr<void>&, bool, bool) {
    // Each call makes a fresh, empty root named "Root" with no parent, dropping any tree built
    // under the old one.
    m_root = std::make_shared<ScriptedFolder>(L"Root", qm::FolderTypeGeneric, selfLink(), nullptr);
    m_isLoaded = true;
    return qm::PopulateOk;
}

std::shared_ptr<ScriptedFolder> ScriptedStore::root() { return std::dynamic_pointer_cast<ScriptedFolder>(m_root); }

// ---- RecordingTargetFolder ------------------------------------------------------

RecordingTargetFolder::RecordingTargetFolder(std::wstring name, std::string path, int32_t type,
                                             std::weak_ptr<qm::IAssetStoreMutable> store,
                                             const std::shared_ptr<qm::AssetFolderBase>& parent)
    : AssetFolderBase(0, std::move(name), std::move(path), std::move(store), parent, false) {
    m_folderType = type;
}

std::shared_ptr<qm::IAssetFolderMutable> RecordingTargetFolder::getOrCreateChildFolder(std::wstring& name,
                                                                                       int32_t type) {
    ++childRequests;
    // The name is taken by reference, so the caller sees the sanitised name. It is also sanitised
    // when the owning store is gone or is not a RecordingTargetStore.
    const auto owner = std::dynamic_pointer_cast<RecordingTargetStore>(mutableStore());
    if (!owner || owner->sanitizeNames) {
        name = qm::sanitizeItemName(name);
    }
    return findOrMakeChildFolder(name, type, [&](const std::wstring& finalName) {
        // A child asked for with the store type becomes generic; other types are kept. Its path
        // extends the parent's: "/target" and L"Inbox" give "/target/Inbox".
        const int32_t childType = (type == qm::FolderTypeStore) ? qm::FolderTypeGeneric : type;
        return std::make_shared<RecordingTargetFolder>(finalName, m_path + "/" + qm::wideToUtf8(finalName), childType,
                                                       storeLink(), shared_from_this());
    });
}

int32_t RecordingTargetFolder::writeAssetFile(const std::shared_ptr<qm::IAsset>& item,
                                              const std::shared_ptr<qm::IProgressPresenter>&,
                                              const std::shared_ptr<qm::ILogger>&,
                                              const std::shared_ptr<qm::ICancelable>&) {
    // Journaled before the throw check, so an attempt that throws still shows in the journal.
    const std::wstring description = item ? item->description() : L"(no item)";
    if (journal) {
        journal->push_back(L"write(" + description + L")");
    }
    // Compares the number of earlier writes with the index. The description is still pushed, so
    // after a throw at index 2, written holds 3 entries; the item count does not grow.
    if (written.size() == throwAtWrite) {
        written.push_back(description);
        throw std::runtime_error("scripted write error");
    }
    written.push_back(description);
    if (results.empty()) {
        ++m_itemCount;
        return qm::WriteOk;
    }
    const int32_t result = results.front();
    results.pop_front();
    // Only WriteOk and WriteTargetFull count the item; any other result is returned without
    // counting. With results {WriteTargetFull, some error}, the first write counts and the second
    // does not.
    if (result == qm::WriteOk || result == qm::WriteTargetFull) {
        ++m_itemCount;
    }
    return result;
}

std::wstring RecordingTargetFolder::itemFileName(const std::shared_ptr<qm::IAsset>& item) {
    // Numbers from the written count: item L"msg" in a folder that has counted two writes gives
    // L"msg_3". A failed write does not advance it, so the next name repeats.
    return (item ? item->name() : std::wstring()) + L"_" + std::to_wstring(m_itemCount + 1);
}

// ---- RecordingTargetStore --------------------------------------------------------

std::shared_ptr<RecordingTargetStore> RecordingTargetStore::create(std::wstring name, std::string path, int32_t kind) {
    auto store = std::make_shared<RecordingTargetStore>(std::move(path), std::move(name), kind);
    store->populate({}, {}, {}, true, false);
    return store;
}

RecordingTargetStore::RecordingTargetStore(std::string path, std::wstring name, int32_t kind)
    : AssetStoreBase(std::move(path), std::move(name), kind) {}

int32_t RecordingTargetStore::populate(const std::shared_ptr<qm::IProgressPresenter>&,
                                       const std::shared_ptr<qm::ICancelable>&, const std::shared_ptr<void>&, bool,
                                       bool) {
    // The root has an empty name and the store's own path, so its children's paths start there,
    // e.g. "/target/Inbox".
    m_root = std::make_shared<RecordingTargetFolder>(L"", m_path, qm::FolderTypeGeneric, selfLink(), nullptr);
    m_isLoaded = true;
    return qm::PopulateOk;
}

std::shared_ptr<RecordingTargetFolder> RecordingTargetStore::root() {
    return std::dynamic_pointer_cast<RecordingTargetFolder>(m_root);
}

// ---- Recording callbacks ------------------------------------------------------

void RecordingPresenter::record(std::wstring call) {
    // The journal is optional; calls always gets the entry.
    if (journal) {
        journal->push_back(call);
    }
    calls.push_back(std::move(call));
}

void RecordingPresenter::setCurrentTotal(int64_t total) { record(L"setCurrentTotal(" + std::to_wstring(total) + L")"); }
void RecordingPresenter::setOverallTotal(int64_t total) { record(L"setOverallTotal(" + std::to_wstring(total) + L")"); }
void RecordingPresenter::advance(int64_t units) { record(L"advance(" + std::to_wstring(units) + L")"); }
void RecordingPresenter::setCurrentLabel(const std::wstring& label) { record(L"setCurrentLabel(" + label + L")"); }
void RecordingPresenter::setOverallLabel(const std::wstring& label) { record(L"setOverallLabel(" + label + L")"); }
void RecordingPresenter::setMessage(const std::wstring& message) { record(L"setMessage(" + message + L")"); }
void RecordingPresenter::setFilePath(const std::wstring& path) { record(L"setFilePath(" + path + L")"); }

void RecordingLogger::logMessage(const std::wstring& text, bool toBrief, bool toDetailed) {
    if (journal) {
        // The prefix marks the channels: "logBD(text)" for both, "logB(text)" or "logD(text)" for
        // one, "log(text)" for neither.
        journal->push_back(std::wstring(L"log") + (toBrief ? L"B" : L"") + (toDetailed ? L"D" : L"") + L"(" + text +
                           L")");
    }
    entries.push_back({text, toBrief, toDetailed});
}

std::wstring RecordingLogger::brief() const {
    std::wstring all;
    for (const auto& e : entries) {
        if (e.toBrief) {
            // Texts are joined with no separator.
            all += e.text;
        }
    }
    return all;
}

std::wstring RecordingLogger::detailed() const {
    std::wstring all;
    for (const auto& e : entries) {
        if (e.toDetailed) {
            all += e.text;
        }
    }
    return all;
}

bool RecordingCancel::isCancelled() {
    // The count goes up first, so the nth call sees poll n. A value of 0 disables the poll
    // trigger. With cancelAtPoll(3), the answers are no, no, yes, and yes from then on.
    const int poll = ++polls;
    const bool answer = m_cancelled || (m_cancelAtPoll > 0 && poll >= m_cancelAtPoll);
    if (journal) {
        journal->push_back(answer ? L"isCancelled(yes)" : L"isCancelled(no)");
    }
    return answer;
}

namespace {

const std::wstring kLabelCall = L"setCurrentLabel(";

// rfind starting at position 0 only matches the prefix at the very start.
bool startsWith(const std::wstring& text, const std::wstring& prefix) { return text.rfind(prefix, 0) == 0; }

// The presenter of a probe that cancels at a label.
class CancellingPresenter : public RecordingPresenter {
public:
    CancellingPresenter(std::shared_ptr<RecordingCancel> cancel, int atLabel)
        : m_cancel(std::move(cancel)), m_atLabel(atLabel) {}

    void setCurrentLabel(const std::wstring& label) override {
        // The label is recorded first, so the journal shows it just before "cancel()". The test
        // uses == and counts from 1, so the cancel fires at most once, and never when atLabel is 0
        // or less. journal must be set, as CancelProbe does.
        RecordingPresenter::setCurrentLabel(label);
        if (++m_labels == m_atLabel) {
            m_cancel->cancel();
            journal->push_back(L"cancel()");
        }
    }

private:
    std::shared_ptr<RecordingCancel> m_cancel;
    int m_atLabel;
    int m_labels = 0;
};

}  // namespace

// Default member initializers have already made journal and cancel when this body runs, so both
// can be handed on here.
CancelProbe::CancelProbe(Trigger trigger, int n) {
    if (trigger == AtLabel) {
        presenter = std::make_shared<CancellingPresenter>(cancel, n);
    } else {
        presenter = std::make_shared<RecordingPresenter>();
        cancel->cancelAtPoll(n);
    }
    presenter->journal = journal;
    cancel->journal = journal;
}

std::vector<std::wstring> CancelProbe::labels() const {
    std::vector<std::wstring> texts;
    for (const std::wstring& entry : *journal) {
        if (startsWith(entry, kLabelCall))
            texts.push_back(entry.substr(kLabelCall.size(), entry.size() - kLabelCall.size() - 1));
    }
    return texts;
}

bool CancelProbe::cancelTookHold() const { return count(L"cancel()") + count(L"isCancelled(yes)") > 0; }

std::size_t CancelProbe::labelsAfterCancel() const {
    std::size_t after = 0;
    bool held = false;
    for (const std::wstring& entry : *journal) {
        // The label that triggers a cancel comes before "cancel()" in the journal, so it is not
        // counted; only later labels are.
        if (entry == L"cancel()" || entry == L"isCancelled(yes)") held = true;
        if (held && startsWith(entry, kLabelCall)) ++after;
    }
    return after;
}

std::size_t CancelProbe::count(const std::wstring& prefix) const {
    return static_cast<std::size_t>(std::count_if(
        journal->begin(), journal->end(), [&](const std::wstring& entry) { return startsWith(entry, prefix); }));
}

ScriptedProvider::ScriptedProvider(Mapper mapper, std::string root)
    : m_mapper(std::move(mapper)), m_root(std::move(root)) {}

std::shared_ptr<ScriptedProvider> ScriptedProvider::into(const std::shared_ptr<qm::IAssetStoreMutable>& target,
                                                         std::string root) {
    // The lambda holds a copy of target, so the provider keeps the target store alive.
    return std::make_shared<ScriptedProvider>(
        [target](const std::shared_ptr<qm::IAssetFolder>& source) { return target->folderForSource(source); },
        std::move(root));
}

std::shared_ptr<qm::IAssetFolderMutable> ScriptedProvider::targetFolderFor(
    const std::shared_ptr<qm::IAssetFolder>& source) {
    ++calls;
    return m_mapper(source);
}

}  // namespace brindlemark::testsupport
