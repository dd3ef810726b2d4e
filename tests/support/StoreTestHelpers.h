#pragma once

// Small helpers shared by the tests of the stores that walk directories (EML,
// MBOX, mailbox exports): tree shapes, item bytes, copying as the driver does.

#include "engine/model/AssetFolderBase.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "util/Utf8.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace storetest {

using namespace QuorvelMIMEEngineCommon;

struct RecordingLogger : ILogger {
    std::wstring brief;
    std::wstring detailed;
    void logMessage(const std::wstring& text, bool toBrief, bool toDetailed) override {
        if (toBrief) {
            brief += text;
        }
        if (toDetailed) {
            detailed += text;
        }
    }
};

// Cancels at the n-th question (0: at once).
struct CancelAfter : ICancelable {
    explicit CancelAfter(int questions) : remaining(questions) {}
    std::atomic<int> remaining;
    bool isCancelled() override { return remaining-- <= 0; }
};

// The tree below a folder as text: "Name(children...)" with children sorted
// by name, so that directory order does not matter.
inline std::string shape(const std::shared_ptr<IAssetFolder>& folder) {
    std::vector<std::string> parts;
    for (const auto& child : folder->children()) {
        parts.push_back(shape(child));
    }
    std::sort(parts.begin(), parts.end());
    std::string out = wideToUtf8(folder->name()) + "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        out += (i ? "," : "") + parts[i];
    }
    return out + ")";
}

inline std::shared_ptr<IAssetFolder> child(const std::shared_ptr<IAssetFolder>& folder, const std::string& name) {
    for (const auto& c : folder->children()) {
        if (wideToUtf8(c->name()) == name) {
            return c;
        }
    }
    return {};
}

// Every item of the folder as its MIME bytes, from the first item on.
inline std::vector<std::string> mimeOfItems(const std::shared_ptr<IAssetFolder>& folder) {
    std::vector<std::string> out;
    folder->resetEnumeration();
    while (auto result = folder->nextAsset()) {
        auto email = std::dynamic_pointer_cast<IEmailAsset>(result->asset());
        std::ostringstream s;
        if (email) {
            email->writeMime(s);
        }
        out.push_back(s.str());
    }
    folder->resetEnumeration();
    return out;
}

// Copies every item of source into the folder that target maps it to, as
// the export driver does.
inline ExportSummary copyInto(const std::shared_ptr<IAssetStoreMutable>& target,
                              const std::shared_ptr<IAssetFolder>& source,
                              const std::shared_ptr<ILogger>& logger = nullptr) {
    source->resetEnumeration();
    const auto folder = target->folderForSource(source);
    if (!folder) {
        return ExportSummary{ExportFailed, 0, 0, WriteOk};
    }
    return folder->exportAssetsFrom(source, nullptr, logger, nullptr, ExportSummary{});
}

// Every folder of the tree below (and with) folder, depth first.
inline void collect(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out) {
    out.push_back(folder);
    for (const auto& c : folder->children()) {
        collect(c, out);
    }
}

// The folder's names from below its root down to it, joined by "/".
inline std::string relativeName(const std::shared_ptr<IAssetFolder>& folder) {
    std::string out;
    for (auto f = folder; f && f->parent(); f = f->parent()) {
        out = wideToUtf8(f->name()) + (out.empty() ? "" : "/" + out);
    }
    return out;
}

}  // namespace storetest
