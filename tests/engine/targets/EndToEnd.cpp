#include "tests/engine/targets/EndToEnd.h"

#include "engine/export/ExportRun.h"
#include "util/Utf8.h"
#include "tests/engine/targets/TargetTestDoubles.h"
#include "tests/support/ExternalTools.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <sstream>

namespace fs = boost::filesystem;
namespace ts = brindlemark::testsupport;

namespace targets_test {

// Every folder of the tree below the root, as the front end ticks them.
void collectFolders(const std::shared_ptr<IAssetFolder>& folder, std::vector<std::shared_ptr<IAssetFolder>>& out) {
    for (const auto& child : folder->children()) {
        out.push_back(child);
        collectFolders(child, out);
    }
}

ExportRun runExport(int32_t format, const std::vector<std::shared_ptr<IAssetFolder>>& folders,
                    const fs::path& destination, const std::shared_ptr<ICancelable>& cancel) {
    fs::create_directories(destination);
    ExportRunSettings settings;
    settings.destination = destination.string();
    settings.targetFormat = format;
    const ExportRunResult result =
        QuorvelMIMEEngineCommon::runExport(settings, folders, std::make_shared<ts::RecordingPresenter>(), cancel);
    EXPECT_TRUE(result.logOpened) << wideToUtf8(result.briefText);
    ExportRun run;
    run.summary = result.summary;
    run.brief = result.briefText;
    run.root = result.root;
    run.detailed = readFile(result.logPath);
    return run;
}

void expectCleanTotals(const ExportRun& run, size_t messages) {
    EXPECT_EQ(run.summary.status, ExportCompleted);
    EXPECT_EQ(run.summary.processedCount, static_cast<int64_t>(messages));
    EXPECT_EQ(run.summary.skippedCount, 0);
    const std::wstring total = L"Total Number Of Items processed: " + std::to_wstring(messages);
    EXPECT_NE(run.brief.find(total), std::wstring::npos) << wideToUtf8(run.brief);
    EXPECT_NE(run.brief.find(L"\r\nOperation completed successfully."), std::wstring::npos);
    EXPECT_NE(run.detailed.find(wideToUtf8(total)), std::string::npos);
    EXPECT_NE(run.detailed.find("\r\nOutput Saved in: " + run.root.string()), std::string::npos);
    EXPECT_EQ(run.detailed.find("ERROR"), std::string::npos);
}

}  // namespace targets_test
