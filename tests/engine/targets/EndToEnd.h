#pragma once
// Helpers of the end-to-end export tests: selecting every folder of a loaded
// source, running one export into a format as the application does, and
// reading the exported messages back with Python's email and mailbox modules.

#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "tests/support/MailReadBack.h"

#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace targets_test {

// The shared Python reader of tests/support.
using brindlemark::testsupport::ReadMessage;
using brindlemark::testsupport::sortedSubjects;
inline std::vector<ReadMessage> readBack(const boost::filesystem::path& root) {
    return brindlemark::testsupport::readBackMessages(root);
}

// Every folder of the tree below the root, as the front end ticks them.
void collectFolders(const std::shared_ptr<QuorvelMIMEEngineCommon::IAssetFolder>& folder,
                    std::vector<std::shared_ptr<QuorvelMIMEEngineCommon::IAssetFolder>>& out);

struct ExportRun {
    QuorvelMIMEEngineCommon::ExportSummary summary;
    std::wstring brief;
    std::string detailed;  // the detailed log file, read after the logger closed it
    boost::filesystem::path root;
};

// One export as the front end runs it (runExport of the engine, no merging),
// into the destination, which is made first when missing.
ExportRun runExport(int32_t format, const std::vector<std::shared_ptr<QuorvelMIMEEngineCommon::IAssetFolder>>& folders,
                    const boost::filesystem::path& destination,
                    const std::shared_ptr<QuorvelMIMEEngineCommon::ICancelable>& cancel = nullptr);

// Status completed, the count processed, nothing skipped, and the totals in
// the brief and detailed reports.
void expectCleanTotals(const ExportRun& run, size_t messages);

}  // namespace targets_test
